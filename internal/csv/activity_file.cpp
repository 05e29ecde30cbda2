#include "internal/csv/activity_file.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>

#include "internal/csv/table.h"
#include "internal/platform/number_format.h"
#include "internal/platform/utf8.h"
#include "internal/platform/value_text.h"

namespace csv {

namespace {

enum Column { Date, Type, Stock, Amount, Price, Currency, Fee, Taxes, Note, kColumns };

struct ColumnNames {
    const char* german;                     // how messages name the column when the file does not
    std::array<std::string_view, 5> names;  // lower case; empty entries unused
};

// The header names each column is found by (compared after lowering the letter case).
constexpr std::array<ColumnNames, kColumns> kColumnNames = {{
    {"Datum", {"datum", "date"}},
    {"Typ", {"typ", "type"}},
    {"Wertpapier", {"wertpapier", "symbol", "ticker", "stock"}},
    {"Anzahl", {"anzahl", "stück", "shares", "quantity", "amount"}},
    {"Preis", {"preis", "kurs", "price"}},
    {"Währung", {"währung", "currency"}},
    {"Gebühr", {"gebühr", "fee"}},
    {"Steuern", {"steuern", "taxes", "tax"}},
    {"Notiz", {"notiz", "note"}},
}};

constexpr std::array<Column, 5> kRequired = {Date, Type, Stock, Amount, Price};
// The order in which a row's empty required cells are reported: the transaction form's.
constexpr std::array<Column, 5> kRequiredOrder = {Type, Stock, Amount, Price, Date};

// Lower case for the header names: ASCII letters and the German capitals with umlauts.
std::string foldCase(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        if (c >= 'A' && c <= 'Z') {
            out.push_back(static_cast<char>(c - 'A' + 'a'));
        } else if (c == '\xC3' && i + 1 < s.size() &&
                   (s[i + 1] == '\x84' || s[i + 1] == '\x96' || s[i + 1] == '\x9C')) {
            out.push_back(c);
            out.push_back(static_cast<char>(s[++i] + 0x20));  // Ä Ö Ü to ä ö ü
        } else {
            out.push_back(c);
        }
    }
    return out;
}

std::optional<Column> columnOf(std::string_view header) {
    std::string folded = foldCase(header);
    for (int c = 0; c < kColumns; ++c)
        for (std::string_view name : kColumnNames[c].names)
            if (!name.empty() && folded == name) return static_cast<Column>(c);
    return std::nullopt;
}

bool isFormulaStart(char c) {
    return c == '=' || c == '+' || c == '-' || c == '@' || c == '\t' || c == '\r';
}

// A spreadsheet would run the text as a formula, also after any apostrophes in front: so that
// taking one apostrophe off gives back exactly what was written, a text that already begins with
// apostrophes before such a character gets one more.
bool needsGuard(std::string_view s) {
    std::size_t i = s.find_first_not_of('\'');
    return i != std::string_view::npos && isFormulaStart(s[i]);
}

std::string guarded(std::string_view s) {
    std::string out;
    out.reserve(s.size() + 1);
    if (needsGuard(s)) out.push_back('\'');
    out.append(s);
    return out;
}

std::string unguarded(std::string s) {
    if (!s.empty() && s.front() == '\'' && needsGuard(std::string_view(s).substr(1))) s.erase(0, 1);
    return s;
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// "1.234,56", "1234,56" or "-0,5": points between groups of three digits, a comma before the
// decimals; read as the forms read "1234.56".
std::optional<double> parseGermanNumber(std::string_view s) {
    std::string plain;
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) plain.push_back(s[i++]);
    std::size_t comma = s.find(',', i);
    std::string_view whole = s.substr(i, comma == std::string_view::npos ? s.npos : comma - i);
    if (whole.find('.') != std::string_view::npos) {
        // Grouped: 1 to 3 digits, then ".ddd" groups.
        std::size_t first = whole.find('.');
        if (first == 0 || first > 3 || (whole.size() - first) % 4 != 0) return std::nullopt;
        for (std::size_t k = 0; k < whole.size(); ++k) {
            const bool groupStart = k >= first && (k - first) % 4 == 0;
            if (groupStart ? whole[k] != '.' : !isDigit(whole[k])) return std::nullopt;
            if (!groupStart) plain.push_back(whole[k]);
        }
    } else {
        plain.append(whole);
    }
    if (comma != std::string_view::npos) {
        plain.push_back('.');
        std::string_view decimals = s.substr(comma + 1);
        if (decimals.empty() || !std::all_of(decimals.begin(), decimals.end(), isDigit))
            return std::nullopt;
        plain.append(decimals);
    }
    // Only digits, one sign and one point may remain: no exponent in this style.
    if (plain.find_first_of("eE") != std::string::npos) return std::nullopt;
    return platform::parseDecimal(plain);
}

std::optional<platform::Time> parseFileDate(std::string_view s) {
    if (auto iso = platform::parseDateText(s)) return platform::midnightUTC(*iso);
    // dd.mm.yyyy; a day or month of one digit is taken as well.
    std::size_t dot1 = s.find('.');
    std::size_t dot2 = dot1 == std::string_view::npos ? dot1 : s.find('.', dot1 + 1);
    if (dot2 == std::string_view::npos) return std::nullopt;
    std::string_view d = s.substr(0, dot1), m = s.substr(dot1 + 1, dot2 - dot1 - 1),
                     y = s.substr(dot2 + 1);
    auto number = [](std::string_view t, std::size_t minLen, std::size_t maxLen) -> int {
        if (t.size() < minLen || t.size() > maxLen) return -1;
        int v = 0;
        for (char c : t) {
            if (!isDigit(c)) return -1;
            v = v * 10 + (c - '0');
        }
        return v;
    };
    platform::CivilDate date{number(y, 4, 4), number(m, 1, 2), number(d, 1, 2)};
    if (date.year < 0 || date.month < 0 || date.day < 0) return std::nullopt;
    return platform::midnightUTC(date);
}

std::optional<std::string> parseType(std::string_view s) {
    std::string folded = foldCase(s);
    if (folded == "kauf" || folded == "buy") return "BUY";
    if (folded == "verkauf" || folded == "sell") return "SELL";
    if (folded == "dividende" || folded == "dividend") return "DIVIDEND";
    // The two kinds the forms do not offer, so that every exported file reads back.
    if (folded == "fee") return "FEE";
    if (folded == "tax") return "TAX";
    return std::nullopt;
}

// The value of a cell in a message: short, and only as much as helps to find it.
std::string shown(std::string_view value) {
    constexpr std::size_t kShown = 40;
    if (value.size() <= kShown) return std::string(value);
    std::size_t cut = kShown;
    while (cut > 0 && (static_cast<unsigned char>(value[cut]) & 0xC0) == 0x80) --cut;
    return std::string(value.substr(0, cut)) + "…";
}

bool isControlText(std::string_view text) {
    return std::any_of(text.begin(), text.end(), [](char c) {
        auto u = static_cast<unsigned char>(c);
        return u < 0x20 && c != '\t' && c != '\r' && c != '\n';
    });
}

struct Layout {
    std::array<std::optional<std::size_t>, kColumns> index;  // cell of each column
    std::array<std::string, kColumns> header;                // its name as the file writes it
};

class RowReader {
  public:
    RowReader(const Layout& layout, bool germanNumbers)
        : layout_(layout), germanNumbers_(germanNumbers) {}

    ImportLine read(const Record& record) const {
        ImportLine out;
        out.line = record.line;
        auto cell = [&](Column c) -> std::string {
            const auto& i = layout_.index[c];
            if (!i || *i >= record.cells.size()) return {};
            return unguarded(record.cells[*i]);
        };
        for (Column c : kRequiredOrder)
            if (cell(c).empty()) {
                out.error = fmt::format(
                    "Alle Pflichtfelder müssen ausgefüllt werden (Spalte „{}“ ist leer)", name(c));
                return out;
            }
        ImportRow row;
        auto number = [&](Column c, std::string_view message, double& into) {
            std::string text = cell(c);
            if (text.empty() && c != Amount && c != Price) return true;  // fee, taxes: 0
            auto v = germanNumbers_ ? parseGermanNumber(text) : platform::parseDecimal(text);
            if (v) {
                into = *v;
                return true;
            }
            out.error = fmt::format("{} (Spalte „{}“: „{}“)", message, name(c), shown(text));
            return false;
        };
        if (!number(Amount, "Ungültiger Betrag", row.amount)) return out;
        if (!number(Price, "Ungültiger Preis", row.price)) return out;
        std::string dateText = cell(Date);
        auto date = parseFileDate(dateText);
        if (!date) {
            out.error =
                fmt::format("Ungültiges Datum (Spalte „{}“: „{}“)", name(Date), shown(dateText));
            return out;
        }
        row.date = *date;
        std::string typeText = cell(Type);
        auto type = parseType(typeText);
        if (!type) {
            out.error = fmt::format(
                "Ungültiger Typ (Spalte „{}“: „{}“); erlaubt sind Kauf, Verkauf und Dividende",
                name(Type), shown(typeText));
            return out;
        }
        row.type = std::move(*type);
        if (!number(Fee, "Ungültige Gebühr", row.fee)) return out;
        if (!number(Taxes, "Ungültige Steuern", row.taxes)) return out;
        row.currency = cell(Currency);
        if (!row.currency.empty() && !isCurrencyCode(row.currency)) {
            out.error = fmt::format(
                "Ungültige Währung (Spalte „{}“: „{}“); erwartet wird ein Code wie EUR oder USD",
                name(Currency), shown(row.currency));
            return out;
        }
        row.stock = cell(Stock);
        row.note = cell(Note);
        out.row = std::move(row);
        return out;
    }

  private:
    std::string_view name(Column c) const {
        return layout_.header[c].empty() ? std::string_view(kColumnNames[c].german)
                                         : std::string_view(layout_.header[c]);
    }

    const Layout& layout_;
    bool germanNumbers_;
};

// Whether a semicolon file writes its numbers in the German style: a comma in any number cell.
bool usesDecimalComma(const Table& table, const Layout& layout) {
    for (std::size_t r = 1; r < table.records.size(); ++r)
        for (Column c : {Amount, Price, Fee, Taxes}) {
            const auto& i = layout.index[c];
            if (i && *i < table.records[r].cells.size() &&
                table.records[r].cells[*i].find(',') != std::string::npos)
                return true;
        }
    return false;
}

}  // namespace

bool isCurrencyCode(std::string_view text) {
    return text.size() == 3 && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
           });
}

platform::Result<ImportFile> readActivityFile(std::string_view text) {
    const auto empty = [] { return platform::fail("Die Datei ist leer."); };
    text = withoutByteOrderMark(text);
    if (text.find_first_not_of(" \t\r\n") == std::string_view::npos) return empty();
    if (!platform::isValidUtf8(text) || isControlText(text))
        return platform::fail(
            "Die Datei ist keine Textdatei in UTF-8. Bitte speichern Sie die Tabelle als "
            "CSV (UTF-8).");
    auto separator = detectSeparator(text);
    if (!separator)
        return platform::fail(
            "Die Kopfzeile enthält kein Trennzeichen: Die Spalten müssen durch Komma oder "
            "Semikolon getrennt sein.");
    auto table = readTable(text, *separator, kMaxRows + 1);
    if (!table) return std::unexpected(table.error());
    // A text of separators only ("," or ";;\n,") has no record once its empty rows are left out:
    // there is no header to read, just as in a file without any text.
    if (table->records.empty()) return empty();
    if (table->truncated)
        return platform::fail(
            "Die Datei hat mehr als 10.000 Zeilen. Bitte teilen Sie sie in kleinere Dateien auf.");

    Layout layout;
    const Record& header = table->records.front();
    for (std::size_t i = 0; i < header.cells.size(); ++i)
        if (auto c = columnOf(header.cells[i]); c && !layout.index[*c]) {
            layout.index[*c] = i;
            layout.header[*c] = header.cells[i];
        }
    std::vector<std::string> missing;
    for (Column c : kRequired)
        if (!layout.index[c]) missing.emplace_back(kColumnNames[c].german);
    if (!missing.empty())
        return platform::fail(fmt::format(
            "{} {}. Die erste Zeile muss die Spaltennamen enthalten: Datum, Typ, Wertpapier, "
            "Anzahl und Preis (oder Date, Type, Symbol, Shares, Price).",
            missing.size() == 1 ? "Es fehlt die Spalte" : "Es fehlen die Spalten",
            fmt::join(missing, ", ")));
    if (table->records.size() == 1)
        return platform::fail("Die Datei enthält nur die Kopfzeile und keine Transaktionen.");

    RowReader reader(layout, *separator == ';' && usesDecimalComma(*table, layout));
    ImportFile file;
    file.hasCurrencyColumn = layout.index[Currency].has_value();
    file.lines.reserve(table->records.size() - 1);
    for (std::size_t r = 1; r < table->records.size(); ++r) {
        ImportLine line = reader.read(table->records[r]);
        if (line.row && (line.row->fee != 0 || line.row->taxes != 0)) file.hasFeeOrTaxes = true;
        file.lines.push_back(std::move(line));
    }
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

std::string writeCurrencyList(const std::vector<std::pair<std::string, std::string>>& currencies) {
    std::string out;
    for (const auto& [stock, currency] : currencies) {
        std::string_view row[] = {stock, currency};
        appendRecord(out, row);
    }
    return out;
}

std::vector<std::pair<std::string, std::string>> readCurrencyList(std::string_view text) {
    std::vector<std::pair<std::string, std::string>> out;
    auto table = readTable(text, ',', kMaxRows);
    if (!table) return out;
    for (auto& record : table->records)
        if (record.cells.size() == 2 && !record.cells[0].empty() && isCurrencyCode(record.cells[1]))
            out.emplace_back(std::move(record.cells[0]), std::move(record.cells[1]));
    return out;
}

}  // namespace csv
