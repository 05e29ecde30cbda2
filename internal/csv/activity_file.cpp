#include "internal/csv/activity_file.h"

#include "internal/model/symbol.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <expected>
#include <span>

#include "internal/csv/table.h"
#include "internal/csv/text_encoding.h"
#include "internal/currency/currency_codes.h"
#include "internal/model/type_label.h"
#include "internal/platform/number_format.h"
#include "internal/platform/value_text.h"

namespace csv {

namespace {

// The fields a row needs, in the order in which a row's empty cells are reported: the
// transaction form's.
constexpr Field kRequiredOrder[] = {Field::Type, Field::Stock, Field::Amount, Field::Price,
                                    Field::Date};
// A header line with more columns than this is no transaction file a mapping step could show.
constexpr std::size_t kMaxColumns = 100;
// The rows the guess of a column looks at.
constexpr std::size_t kGuessRows = 200;

bool isFormulaStart(char c) {
    return c == '=' || c == '+' || c == '-' || c == '@' || c == '\t' || c == '\r';
}

// A spreadsheet would run the text as a formula, also after blanks in front (some trim them
// before they look) and after any apostrophes: so that taking one apostrophe off gives back
// exactly what was written, a text that already begins with apostrophes or blanks before such a
// character gets one more.
bool needsGuard(std::string_view s) {
    std::size_t i = s.find_first_not_of(" '");
    return i != std::string_view::npos && isFormulaStart(s[i]);
}

std::string guarded(std::string_view s) {
    std::string out;
    out.reserve(s.size() + 1);
    if (needsGuard(s)) out.push_back('\'');
    out.append(s);
    return out;
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// The value of a cell in a message: short, and only as much as helps to find it.
std::string shown(std::string_view value) {
    constexpr std::size_t kShown = 40;
    if (value.size() <= kShown) return std::string(value);
    std::size_t cut = kShown;
    while (cut > 0 && (static_cast<unsigned char>(value[cut]) & 0xC0) == 0x80) --cut;
    return std::string(value.substr(0, cut)) + "…";
}

// Our own files: their dividend rows carry the money received in the amount column as it was
// stored, whatever the price column holds.
constexpr std::string_view kOwnHeaderLines[] = {
    "date|type|stock|amount|price|currency|fee|taxes|note",
    "date|type|stock|amount|price|currency|note",
    "datum|typ|wertpapier|anzahl|preis|währung|gebühr|steuern|notiz",
    "datum|typ|wertpapier|anzahl|preis|währung|notiz",
};

// Layouts known by their header line that the names alone do not read right.
struct KnownLayout {
    std::string_view name;
    std::span<const std::string_view> headers;  // folded; all present
    DateOrder dateOrder;
};
constexpr std::string_view kUsHistory[] = {"rundate", "action", "symbol", "quantity"};
constexpr std::string_view kUsActivity[] = {"tradedate", "action", "symbol", "quantity"};
constexpr KnownLayout kKnownLayouts[] = {
    {"US-Depotverlauf (Run Date, Action)", kUsHistory, DateOrder::MonthFirst},
    {"US-Kontoauszug (Trade Date, Action)", kUsActivity, DateOrder::MonthFirst},
};

std::string separatorName(char c) {
    return c == ';' ? "Semikolon („;“)" : "Komma („,“)";
}

// Most rows of a single cell that holds the other separator: the header and the rows were
// written with different separators.
std::optional<std::string> separatorMismatch(const Table& table, char separator) {
    if (table.records.size() < 2 || table.records.front().cells.size() < 2) return std::nullopt;
    const char other = separator == ';' ? ',' : ';';
    std::size_t single = 0, firstLine = 0;
    for (std::size_t r = 1; r < table.records.size(); ++r) {
        const auto& cells = table.records[r].cells;
        if (cells.size() == 1 && cells[0].find(other) != std::string::npos) {
            if (single++ == 0) firstLine = table.records[r].line;
        }
    }
    if (single * 2 <= table.records.size() - 1) return std::nullopt;
    return fmt::format(
        "Die Kopfzeile ist durch {} getrennt, die Zeilen darunter durch {} (zum Beispiel Zeile "
        "{}). Bitte verwenden Sie in der ganzen Datei dasselbe Trennzeichen.",
        separatorName(separator), separatorName(other), firstLine);
}

// A cell as written, without the guard (see needsGuard); it lives as long as the record.
std::string_view cellOf(const Record& record, const std::optional<std::size_t>& i) {
    if (!i || *i >= record.cells.size()) return {};
    std::string_view s = record.cells[*i];
    if (!s.empty() && s.front() == '\'' && needsGuard(s.substr(1))) s.remove_prefix(1);
    return s;
}

bool isNumberField(Field f) {
    return f == Field::Amount || f == Field::Price || f == Field::Total || f == Field::Fee ||
           f == Field::Taxes;
}

// How well a column's values fit a field: a symbol has no blanks, a date reads as one, a number
// as one; a type word of a transaction counts twice, one of a cash movement once (a column of
// "Cash" and "Margin" is the account's kind, not the transaction's).
std::size_t fitOf(Field f, std::string_view v) {
    if (v.empty()) return 0;
    switch (f) {
        case Field::Date:
            return readDate(v, DateOrder::DayFirst) || readDate(v, DateOrder::MonthFirst) ? 1 : 0;
        case Field::Type: {
            auto t = typeOfWord(v);
            return !t ? 0 : t->empty() ? 1 : 2;
        }
        case Field::Stock:
            return v.size() <= 20 && v.find(' ') == std::string_view::npos ? 1 : 0;
        case Field::Currency:
            return currencyCodeOf(v) ? 1 : 0;
        default:
            if (isNumberField(f)) return readAmount(v, DecimalStyle::Point) ? 1 : 0;
            return 1;
    }
}

// A type column whose header no name matched, told by its values: the column whose words are
// most often known ones; else the one of a few distinct words that are neither numbers nor dates
// (the leftmost of the fewest), so that the mapping step lists its words at once instead of
// after a first round.
std::optional<std::size_t> typeColumnByValues(const Table& table, const std::vector<bool>& taken) {
    const std::size_t rows = std::min(table.records.size(), kGuessRows + 1);
    std::optional<std::size_t> known, few;
    std::size_t knownFit = 0, fewDistinct = 0;
    for (std::size_t c = 0; c < taken.size(); ++c) {
        if (taken[c]) continue;
        std::size_t fit = 0;
        std::vector<std::string> distinct;
        bool words = true;
        for (std::size_t r = 1; r < rows; ++r) {
            std::string_view v = cellOf(table.records[r], c);
            if (v.empty()) continue;
            fit += fitOf(Field::Type, v);
            if (!words) continue;
            if (readAmount(v, DecimalStyle::Point) || readDate(v, DateOrder::DayFirst) ||
                readDate(v, DateOrder::MonthFirst)) {
                words = false;
            } else if (std::find(distinct.begin(), distinct.end(), foldedKey(v)) ==
                       distinct.end()) {
                distinct.push_back(foldedKey(v));
                if (distinct.size() > kMaxTypeWords) words = false;
            }
        }
        if (fit > knownFit) {
            known = c;
            knownFit = fit;
        }
        if (words && distinct.size() >= 2 && (!few || distinct.size() < fewDistinct)) {
            few = c;
            fewDistinct = distinct.size();
        }
    }
    return known ? known : few;
}

ColumnMapping guessMapping(const Table& table) {
    ColumnMapping m;
    const auto& headers = table.records.front().cells;
    std::vector<bool> taken(headers.size(), false);
    const std::size_t rows = std::min(table.records.size(), kGuessRows + 1);
    for (Field f : kFields) {
        std::optional<std::size_t> best;
        std::size_t bestFit = 0, bestRank = 0;
        for (std::size_t c = 0; c < headers.size(); ++c) {
            if (taken[c]) continue;
            auto rank = headerRank(headers[c], f);
            if (!rank) continue;
            std::size_t fit = 0;
            for (std::size_t r = 1; r < rows; ++r) fit += fitOf(f, cellOf(table.records[r], c));
            // The type and the symbol are told by their values (a column "Type" may hold the
            // account's kind, a column "Wertpapier" names); other columns by their names, as
            // long as their values fit at all.
            const bool byValues = f == Field::Type || f == Field::Stock;
            const auto key = [&](std::size_t fitOf, std::size_t rankOf) {
                return byValues ? std::pair{fitOf, ~rankOf}
                                : std::pair{fitOf > 0 ? 1ul : 0ul, ~rankOf};
            };
            if (!best || key(fit, *rank) > key(bestFit, bestRank)) {
                best = c;
                bestFit = fit;
                bestRank = *rank;
            }
        }
        // A column of names is no symbol column when the file has ISINs to find them by.
        if (f == Field::Stock && best && bestFit == 0 && rows > 1) {
            bool hasIsin = false;
            for (std::size_t c = 0; c < headers.size(); ++c)
                if (c != *best && headerRank(headers[c], Field::Isin)) hasIsin = true;
            if (hasIsin) best.reset();
        }
        if (best) {
            m.column(f) = best;
            taken[*best] = true;
        }
    }
    if (!m.column(Field::Type)) m.column(Field::Type) = typeColumnByValues(table, taken);
    return m;
}

std::string headerLineOf(const std::vector<std::string>& headers) {
    constexpr std::size_t kMaxKey = 1024;
    std::string out;
    for (std::size_t i = 0; i < headers.size(); ++i) {
        if (i > 0) out.push_back('|');
        out += foldedKey(headers[i]);
    }
    if (out.size() > kMaxKey) out.resize(kMaxKey);
    return out;
}

bool hasAll(const std::vector<std::string>& folded, std::span<const std::string_view> names) {
    return std::all_of(names.begin(), names.end(), [&](std::string_view n) {
        return std::find(folded.begin(), folded.end(), n) != folded.end();
    });
}

bool isCashType(std::string_view type) {
    return type == "DIVIDEND" || type == "FEE" || type == "TAX";
}

struct FileStyle {
    DecimalStyle decimals = DecimalStyle::Point;
    DateOrder dateOrder = DateOrder::Unknown;
    bool ownFile = false;
    std::array<std::string, kFieldCount> headerCurrency;  // named by a column's header
};

class RowReader {
  public:
    RowReader(const ColumnMapping& mapping, const std::vector<std::string>& headers,
              const FileStyle& style)
        : m_(mapping), headers_(headers), style_(style) {}

    ImportLine read(const Record& record) const {
        ImportLine out;
        out.line = record.line;
        const RowCells cells = cellsOf(record);
        std::optional<std::string> type;
        if (!cells[Field::Type].empty()) {
            type = m_.typeOf(cells[Field::Type]);
            if (type && type->empty()) {
                out.skipped = true;
                return out;
            }
        }
        if (auto f = emptyRequiredField(cells, type && isCashType(*type))) {
            out.error = fmt::format(
                "Alle Pflichtfelder müssen ausgefüllt werden (Spalte „{}“ ist leer)", name(*f));
            return out;
        }
        auto row = readRow(cells, std::move(type));
        if (row)
            out.row = std::move(*row);
        else
            out.error = std::move(row.error());
        return out;
    }

  private:
    // The cells a row's fields are read from, as written (without the guard).
    struct RowCells {
        std::array<std::string_view, kFieldCount> text;
        std::string_view operator[](Field f) const { return text[static_cast<std::size_t>(f)]; }
    };

    RowCells cellsOf(const Record& record) const {
        RowCells cells;
        for (Field f : kFields)
            cells.text[static_cast<std::size_t>(f)] = cellOf(record, m_.column(f));
        return cells;
    }

    // The first required field, in the order of kRequiredOrder, that the row leaves empty. A
    // dividend, fee or tax may give its money as a total instead of an amount and a price.
    static std::optional<Field> emptyRequiredField(const RowCells& cells, bool cash) {
        for (Field f : kRequiredOrder) {
            bool empty = false;
            switch (f) {
                case Field::Type:
                    empty = cells[Field::Type].empty();
                    break;
                case Field::Stock:
                    empty = cells[Field::Stock].empty() && cells[Field::Isin].empty();
                    break;
                case Field::Amount:
                    empty = cells[Field::Amount].empty() && !(cash && !cells[Field::Total].empty());
                    break;
                case Field::Price:
                    empty = cells[Field::Price].empty() && cells[Field::Total].empty() && !cash;
                    break;
                default:
                    empty = cells[Field::Date].empty();
                    break;
            }
            if (empty) return f;
        }
        return std::nullopt;
    }

    // The row's values, or the message of the first cell that does not read, in the order in
    // which the transaction form checks its fields.
    std::expected<ImportRow, std::string> readRow(const RowCells& cells,
                                                  std::optional<std::string> type) const {
        ImportRow row;
        std::string valueCurrency, error;
        auto number = [&](Field f, std::string_view message, double& into) {
            const std::string_view text = cells[f];
            if (text.empty()) return true;
            auto v = readAmount(text, style_.decimals);
            if (v) {
                into = v->value;
                if (valueCurrency.empty()) valueCurrency = v->currency;
                return true;
            }
            error = fmt::format("{} (Spalte „{}“: „{}“)", message, name(f), shown(text));
            return false;
        };
        double total = 0;
        if (!number(Field::Amount, "Ungültiger Betrag", row.amount) ||
            !number(Field::Price, "Ungültiger Preis", row.price) ||
            !number(Field::Total, "Ungültiger Gesamtbetrag", total))
            return std::unexpected(std::move(error));
        auto date = readDate(cells[Field::Date], style_.dateOrder);
        auto midnight = date ? platform::midnightUTC(*date) : std::nullopt;
        if (!midnight)
            return std::unexpected(fmt::format("Ungültiges Datum (Spalte „{}“: „{}“)",
                                               name(Field::Date), shown(cells[Field::Date])));
        row.date = *midnight;
        if (!type)
            return std::unexpected(fmt::format(
                "Ungültiger Typ (Spalte „{}“: „{}“); erlaubt sind Kauf, Verkauf und Dividende",
                name(Field::Type), shown(cells[Field::Type])));
        row.type = std::move(*type);
        if (!number(Field::Fee, "Ungültige Gebühr", row.fee) ||
            !number(Field::Taxes, "Ungültige Steuern", row.taxes))
            return std::unexpected(std::move(error));
        auto currency = currencyOf(cells[Field::Currency], valueCurrency);
        if (!currency) return std::unexpected(std::move(currency.error()));
        row.currency = std::move(*currency);
        if (!shapeRow(row, error, cells[Field::Amount].empty(), cells[Field::Price].empty(),
                      cells[Field::Total].empty(), total))
            return std::unexpected(std::move(error));
        row.stock = model::normalizedSymbol(cells[Field::Stock]);
        row.isin = std::string(cells[Field::Isin]);
        row.note = std::string(cells[Field::Note]);
        return row;
    }

    // The row's currency: its currency cell, else the currency a number named beside its digits,
    // else the one the header of the price, total or amount column names (or none).
    std::expected<std::string, std::string> currencyOf(std::string_view currencyText,
                                                       const std::string& valueCurrency) const {
        if (!currencyText.empty()) {
            auto code = currencyCodeOf(currencyText);
            if (!code)
                return std::unexpected(fmt::format(
                    "Ungültige Währung (Spalte „{}“: „{}“); erwartet wird ein Code wie EUR oder "
                    "USD",
                    name(Field::Currency), shown(currencyText)));
            return std::move(*code);
        }
        if (!valueCurrency.empty()) return valueCurrency;
        for (Field f : {Field::Price, Field::Total, Field::Amount})
            if (!style_.headerCurrency[static_cast<int>(f)].empty())
                return style_.headerCurrency[static_cast<int>(f)];
        return std::string();
    }

    // Brokers write what moved: a sale as a negative number of shares, a total instead of a
    // price, a dividend as shares times the amount per share. The row is brought to what is
    // stored: shares and price of a trade, the money of a dividend, fee or tax.
    bool shapeRow(ImportRow& row, std::string& error, bool noAmount, bool noPrice, bool noTotal,
                  double total) const {
        if (!style_.ownFile) {
            row.fee = std::abs(row.fee);
            row.taxes = std::abs(row.taxes);
        }
        // A sale is never a negative number of shares: it would add them. A purchase of a
        // negative number is a broker's sale; in our own file it is what the form stored.
        if (row.type == "BUY" && row.amount < 0 && !style_.ownFile) row.type = "SELL";
        if (row.type == "SELL") row.amount = std::abs(row.amount);
        total = std::abs(total);
        if (isCashType(row.type)) {
            // Shares times the amount per share is in the price's currency, which a total in
            // the account's currency may not be.
            if (row.type == "DIVIDEND" && !style_.ownFile && !noPrice && row.price != 0 &&
                !noAmount)
                row.amount = std::abs(row.amount * row.price);
            else if (!noTotal)
                row.amount = total;
            if (!style_.ownFile) row.amount = std::abs(row.amount);
            return true;
        }
        if (noPrice) {
            if (row.amount == 0) {
                error = fmt::format(
                    "Aus dem Gesamtbetrag lässt sich ohne Anzahl kein Preis berechnen (Spalte "
                    "„{}“ ist 0)",
                    name(Field::Amount));
                return false;
            }
            const double costs = m_.totalIncludesCosts ? row.fee + row.taxes : 0;
            row.price = (row.type == "SELL" ? total + costs : total - costs) / row.amount;
        }
        return true;
    }

    std::string_view name(Field f) const {
        const auto& c = m_.column(f);
        if (f == Field::Stock && (!c || headers_[*c].empty()) && m_.column(Field::Isin))
            return fieldLabel(f);
        if (f == Field::Price && !c && m_.column(Field::Total)) return name(Field::Total);
        return c && !headers_[*c].empty() ? std::string_view(headers_[*c]) : fieldLabel(f);
    }

    const ColumnMapping& m_;
    const std::vector<std::string>& headers_;
    const FileStyle& style_;
};

// Whether a semicolon file writes its numbers in the German style: a comma in any number cell.
bool usesDecimalComma(const Table& table, const ColumnMapping& m) {
    for (std::size_t r = 1; r < table.records.size(); ++r)
        for (Field f : kFields) {
            if (!isNumberField(f)) continue;
            const auto& i = m.column(f);
            if (i && *i < table.records[r].cells.size() &&
                table.records[r].cells[*i].find(',') != std::string::npos)
                return true;
        }
    return false;
}

// The order of day and month: what the mapping says, else the header, a known layout or the
// dates themselves prove; Unknown when slashed dates leave it open.
DateOrder dateOrderOf(const Table& table, const ColumnMapping& m, DateOrder layoutOrder,
                      bool& unknown) {
    unknown = false;
    if (m.dateOrder != DateOrder::Unknown) return m.dateOrder;
    const auto& c = m.column(Field::Date);
    if (!c) return DateOrder::Unknown;
    if (auto o = dateOrderOfHeader(table.records.front().cells[*c]); o != DateOrder::Unknown)
        return o;
    if (layoutOrder != DateOrder::Unknown) return layoutOrder;
    bool dayFirst = false, monthFirst = false, open = false;
    for (std::size_t r = 1; r < table.records.size(); ++r) {
        std::string_view v = cellOf(table.records[r], c);
        switch (csv::dateOrderOf(v)) {
            case DateOrder::DayFirst:
                dayFirst = true;
                break;
            case DateOrder::MonthFirst:
                monthFirst = true;
                break;
            default:
                if (!open && !readDate(v, DateOrder::Unknown) && readDate(v, DateOrder::DayFirst))
                    open = true;
        }
    }
    if (dayFirst != monthFirst) return dayFirst ? DateOrder::DayFirst : DateOrder::MonthFirst;
    unknown = open || (dayFirst && monthFirst);
    return DateOrder::Unknown;
}

std::unexpected<platform::Error> emptyFile() {
    return platform::fail(platform::ErrorKind::InvalidInput, "Die Datei ist leer.");
}

// The records of the file's text, header first, or why the text is no transaction file at all.
platform::Result<Table> readRecords(std::string_view text, char separator) {
    auto table = readTable(text, separator, kMaxRows + 1);
    if (!table) return std::unexpected(table.error());
    // A text of separators only ("," or ";;\n,") has no record once its empty rows are left out:
    // there is no header to read, just as in a file without any text.
    if (table->records.empty()) return emptyFile();
    if (table->truncated)
        return platform::fail(
            platform::ErrorKind::InvalidInput,
            "Die Datei hat mehr als 10.000 Zeilen. Bitte teilen Sie sie in kleinere Dateien auf.");
    if (table->records.front().cells.size() > kMaxColumns)
        return platform::fail(
            platform::ErrorKind::InvalidInput,
            fmt::format(
                "Die Kopfzeile hat mehr als {} Spalten. Bitte exportieren Sie nur die Spalten der "
                "Transaktionen.",
                kMaxColumns));
    if (table->records.size() == 1)
        return platform::fail(platform::ErrorKind::InvalidInput,
                              "Die Datei enthält nur die Kopfzeile und keine Transaktionen.");
    if (auto mismatch = separatorMismatch(*table, separator))
        return platform::fail(platform::ErrorKind::InvalidInput, *mismatch);
    return table;
}

// What the mapping step shows of the file: its header, the first rows, the mapping in use.
void describeFile(ImportFile& file, const Table& table, const ColumnMapping* chosen) {
    file.headers = table.records.front().cells;
    file.headerLine = headerLineOf(file.headers);
    for (std::size_t r = 1; r < table.records.size() && file.samples.size() < 3; ++r) {
        std::vector<std::string> cells;
        for (const auto& c : table.records[r].cells) cells.push_back(shown(c));
        file.samples.push_back(std::move(cells));
    }
    file.mapping = chosen ? *chosen : guessMapping(table);
}

// How the file writes its values, from its header line (our own export, a known layout, currencies
// in headers) and its cells (decimal commas, the order of day and month).
FileStyle styleOf(ImportFile& file, const Table& table, char separator) {
    const ColumnMapping& m = file.mapping;
    FileStyle style;
    style.ownFile = std::find(std::begin(kOwnHeaderLines), std::end(kOwnHeaderLines),
                              file.headerLine) != std::end(kOwnHeaderLines);
    DateOrder layoutOrder = DateOrder::Unknown;
    if (style.ownFile) file.layout = "Export dieses Programms";
    std::vector<std::string> folded;
    for (const auto& h : file.headers) folded.push_back(foldedKey(h));
    for (const auto& layout : kKnownLayouts)
        if (hasAll(folded, layout.headers)) {
            file.layout = layout.name;
            layoutOrder = layout.dateOrder;
            break;
        }
    for (Field f : kFields)
        if (const auto& c = m.column(f))
            style.headerCurrency[static_cast<int>(f)] = currencyOfHeader(file.headers[*c]);
    style.decimals =
        separator == ';' && usesDecimalComma(table, m) ? DecimalStyle::Comma : DecimalStyle::Point;
    style.dateOrder = dateOrderOf(table, m, layoutOrder, file.dateOrderUnknown);
    return style;
}

// The required fields the mapping gives no column, in the order of Field.
std::vector<Field> missingFields(const ColumnMapping& m) {
    std::vector<Field> missing;
    for (Field f : {Field::Date, Field::Type, Field::Amount})
        if (!m.column(f)) missing.push_back(f);
    if (!m.column(Field::Stock) && !m.column(Field::Isin)) missing.push_back(Field::Stock);
    if (!m.column(Field::Price) && !m.column(Field::Total)) missing.push_back(Field::Price);
    std::sort(missing.begin(), missing.end());
    return missing;
}

// The distinct words of the type column (by their folded key), each with its rows and what the
// mapping reads it as; at most kMaxTypeWords of them.
void countTypeWords(ImportFile& file, const Table& table) {
    const auto& c = file.mapping.column(Field::Type);
    if (!c) return;
    std::vector<std::string> keys;
    for (std::size_t r = 1; r < table.records.size(); ++r) {
        std::string_view word = cellOf(table.records[r], c);
        // A word too long for any mapping is no type word: its row is a bad row.
        if (word.empty() || word.size() > kMaxTypeWordBytes) continue;
        std::string key = foldedKey(word);
        auto at = std::find(keys.begin(), keys.end(), key);
        if (at != keys.end()) {
            ++file.typeWords[at - keys.begin()].rows;
            continue;
        }
        if (keys.size() == kMaxTypeWords) {
            file.tooManyTypeWords = true;
            continue;
        }
        keys.push_back(key);
        file.typeWords.push_back({std::string(word), file.mapping.typeOf(word), 1});
    }
}

void readLines(ImportFile& file, const Table& table, const FileStyle& style) {
    file.hasCurrencyColumn = file.mapping.column(Field::Currency).has_value();
    RowReader reader(file.mapping, file.headers, style);
    file.lines.reserve(table.records.size() - 1);
    for (std::size_t r = 1; r < table.records.size(); ++r) {
        ImportLine line = reader.read(table.records[r]);
        if (line.skipped) ++file.skippedRows;
        if (line.row && (line.row->fee != 0 || line.row->taxes != 0)) file.hasFeeOrTaxes = true;
        file.lines.push_back(std::move(line));
    }
}

}  // namespace

bool ImportFile::hasUnknownTypeWords() const {
    return std::any_of(typeWords.begin(), typeWords.end(),
                       [](const TypeWord& w) { return !w.type; });
}

// A few rows of an unknown word are slips, shown as bad rows; a file that mostly speaks words
// the program does not know needs them explained.
bool ImportFile::needsMapping() const {
    if (!missing.empty() || dateOrderUnknown) return true;
    std::size_t unknown = 0, all = 0;
    for (const auto& w : typeWords) {
        all += w.rows;
        if (!w.type) unknown += w.rows;
    }
    return unknown * 2 > all;
}

platform::Result<ImportFile> readActivityFile(std::string_view bytes, const ColumnMapping* chosen) {
    auto decoded = decodeText(bytes);
    if (!decoded)
        return platform::fail(
            platform::ErrorKind::InvalidInput,
            "Die Datei ist keine Textdatei in UTF-8. Bitte speichern Sie die Tabelle als "
            "CSV (UTF-8).");
    std::string_view text = decoded->text;
    if (text.find_first_not_of(" \t\r\n") == std::string_view::npos) return emptyFile();
    auto separator = detectSeparator(text);
    if (!separator)
        return platform::fail(
            platform::ErrorKind::InvalidInput,
            "Die Kopfzeile enthält kein Trennzeichen: Die Spalten müssen durch Komma oder "
            "Semikolon getrennt sein.");
    auto table = readRecords(text, *separator);
    if (!table) return std::unexpected(table.error());

    ImportFile file;
    file.text = std::move(decoded->text);
    describeFile(file, *table, chosen);
    const FileStyle style = styleOf(file, *table, *separator);
    file.missing = missingFields(file.mapping);
    countTypeWords(file, *table);
    if (!file.missing.empty()) return file;
    readLines(file, *table, style);
    return file;
}

std::string writeActivityFile(std::vector<model::Activity> activities, bool withFeeAndTaxes) {
    std::stable_sort(activities.begin(), activities.end(), [](const auto& a, const auto& b) {
        if (a.Date.unixNanos != b.Date.unixNanos) return a.Date.unixNanos < b.Date.unixNanos;
        return a.ID < b.ID;
    });
    std::string out;
    out.reserve(64 + activities.size() * 64);
    if (withFeeAndTaxes) {
        constexpr std::string_view header[] = {"date",     "type", "stock", "amount", "price",
                                               "currency", "fee",  "taxes", "note"};
        appendRecord(out, header);
    } else {
        constexpr std::string_view header[] = {"date",  "type",     "stock", "amount",
                                               "price", "currency", "note"};
        appendRecord(out, header);
    }
    for (const auto& a : activities) {
        std::string cells[] = {platform::dateText(a.Date),
                               guarded(a.Type),
                               guarded(a.Stock),
                               platform::defaultNumberText(a.Amount),
                               platform::defaultNumberText(a.Price),
                               guarded(a.Currency),
                               platform::defaultNumberText(a.Fee),
                               platform::defaultNumberText(a.Taxes),
                               guarded(a.Note)};
        std::vector<std::string_view> row(std::begin(cells), std::end(cells));
        if (!withFeeAndTaxes) row.erase(row.begin() + 6, row.begin() + 8);
        appendRecord(out, row);
    }
    return out;
}

std::string writeGermanActivityFile(std::vector<model::Activity> activities, bool withFeeAndTaxes) {
    std::stable_sort(activities.begin(), activities.end(), [](const auto& a, const auto& b) {
        if (a.Date.unixNanos != b.Date.unixNanos) return a.Date.unixNanos < b.Date.unixNanos;
        return a.ID < b.ID;
    });
    // The shortest text that reads back exactly, with a decimal comma.
    auto number = [](double v) {
        std::string t = platform::defaultNumberText(v);
        std::replace(t.begin(), t.end(), '.', ',');
        return t;
    };
    std::string out = "\xEF\xBB\xBF";
    out.reserve(64 + activities.size() * 64);
    if (withFeeAndTaxes) {
        constexpr std::string_view header[] = {"Datum",   "Typ",    "Wertpapier", "Anzahl", "Preis",
                                               "Währung", "Gebühr", "Steuern",    "Notiz"};
        appendRecord(out, header, ';');
    } else {
        constexpr std::string_view header[] = {"Datum", "Typ",     "Wertpapier", "Anzahl",
                                               "Preis", "Währung", "Notiz"};
        appendRecord(out, header, ';');
    }
    for (const auto& a : activities) {
        std::string cells[] = {platform::germanDate(a.Date),
                               guarded(model::typeLabel(a.Type)),
                               guarded(a.Stock),
                               number(a.Amount),
                               number(a.Price),
                               guarded(a.Currency),
                               number(a.Fee),
                               number(a.Taxes),
                               guarded(a.Note)};
        std::vector<std::string_view> row(std::begin(cells), std::end(cells));
        if (!withFeeAndTaxes) row.erase(row.begin() + 6, row.begin() + 8);
        appendRecord(out, row, ';');
    }
    return out;
}

std::string exportFileName(std::string_view portfolioName, const platform::Time& date) {
    constexpr std::size_t kMaxNameBytes = 60;
    static constexpr std::pair<std::string_view, std::string_view> kSpelt[] = {
        {"ä", "ae"}, {"ö", "oe"}, {"ü", "ue"}, {"Ä", "Ae"}, {"Ö", "Oe"}, {"Ü", "Ue"}, {"ß", "ss"}};
    std::string name;
    for (std::size_t i = 0; i < portfolioName.size() && name.size() < kMaxNameBytes;) {
        char c = portfolioName[i];
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || isDigit(c) || c == '-' ||
            c == '_') {
            name.push_back(c);
            ++i;
            continue;
        }
        bool spelt = false;
        for (auto [from, to] : kSpelt)
            if (portfolioName.substr(i).starts_with(from)) {
                name.append(to);
                i += from.size();
                spelt = true;
                break;
            }
        if (spelt) continue;
        if (!name.empty() && name.back() != '_') name.push_back('_');
        ++i;
    }
    while (!name.empty() && name.back() == '_') name.pop_back();
    if (name.empty()) name = "Portfolio";
    return name + "-" + platform::dateText(date) + ".csv";
}

std::string writeCurrencyList(const std::vector<CarriedCurrency>& currencies) {
    std::string out;
    for (const auto& c : currencies) {
        std::string_view row[] = {c.stock, c.currency, "1"};
        appendRecord(out, std::span(row, c.estimated ? 3 : 2));
    }
    return out;
}

std::vector<CarriedCurrency> readCurrencyList(std::string_view text) {
    std::vector<CarriedCurrency> out;
    auto table = readTable(text, ',', kMaxRows);
    if (!table) return out;
    for (auto& record : table->records) {
        auto& cells = record.cells;
        if ((cells.size() == 2 || cells.size() == 3) && !cells[0].empty() &&
            util::isKnownCurrency(cells[1]))
            out.push_back(
                {std::move(cells[0]), std::move(cells[1]), cells.size() == 3 && cells[2] == "1"});
    }
    return out;
}

}  // namespace csv
