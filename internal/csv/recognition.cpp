#include "internal/csv/recognition.h"

#include <algorithm>
#include <span>
#include <vector>

#include "internal/currency/currency_codes.h"
#include "internal/platform/value_text.h"

namespace csv {

namespace {

struct FieldNames {
    std::string_view key;
    std::string_view label;
    // Folded header names, best first. A name may serve two fields ("amount" is our own name
    // for the share count and many brokers' name for the total): the field listed first takes
    // it when both look for a column.
    std::span<const std::string_view> synonyms;
};

constexpr std::string_view kDate[] = {"datum",
                                      "date",
                                      "buchungstag",
                                      "handelstag",
                                      "rundate",
                                      "tradedate",
                                      "transactiondate",
                                      "schlusstag",
                                      "ausführungsdatum",
                                      "ausführungstag",
                                      "executiondate",
                                      "buchungsdatum",
                                      "orderdate",
                                      "datetime",
                                      "timestamp",
                                      "time",
                                      "zeit",
                                      "valuta",
                                      "valutadatum",
                                      "settlementdate"};
constexpr std::string_view kType[] = {
    "typ",          "type",    "transaktionstyp", "transactiontype", "buchungsart", "art",
    "action",       "aktion",  "transaktion",     "transaction",     "category",    "kategorie",
    "activitytype", "vorgang", "umsatzart",       "geschäftsart",    "ordertyp",    "side"};
constexpr std::string_view kStock[] = {"wertpapier",     "symbol",          "ticker",
                                       "stock",          "tickersymbol",    "kürzel",
                                       "securitysymbol", "instrumentsymbol"};
constexpr std::string_view kIsin[] = {"isin", "wkn", "isinwkn", "wknisin"};
constexpr std::string_view kAmount[] = {"anzahl",     "stück",          "stk",    "stückzahl",
                                        "nominal",    "nominalstk",     "shares", "quantity",
                                        "noofshares", "numberofshares", "qty",    "units",
                                        "anteile",    "menge",          "amount"};
constexpr std::string_view kPrice[] = {
    "preis",        "kurs",          "price",      "pricepershare",
    "priceshare",   "unitprice",     "shareprice", "ausführungskurs",
    "kursprostück", "preisprostück", "stückpreis", "executionprice"};
constexpr std::string_view kTotal[] = {
    "total",     "gesamtbetrag", "gesamt",     "betrag", "summe", "kurswert", "totalamount",
    "netamount", "nettobetrag",  "gesamtwert", "value",  "wert",  "amount"};
constexpr std::string_view kCurrency[] = {"währung",       "currency",        "assetcurrency",
                                          "ccy",           "currencycode",    "handelswährung",
                                          "kurswährung",   "preiswährung",    "buchungswährung",
                                          "pricecurrency", "tradingcurrency", "devise"};
constexpr std::string_view kFee[] = {
    "gebühr",           "gebühren", "provision",          "fee",    "fees",        "commission",
    "commissions",      "kosten",   "transaktionskosten", "spesen", "ordergebühr", "fremdspesen",
    "transactioncosts", "frais"};
constexpr std::string_view kTaxes[] = {
    "steuern", "steuer", "taxes", "tax", "quellensteuer", "withholdingtax", "kapitalertragsteuer"};
constexpr std::string_view kNote[] = {"notiz",        "note",       "notes",    "bemerkung",
                                      "kommentar",    "comment",    "comments", "memo",
                                      "beschreibung", "description"};

constexpr FieldNames kFieldNames[kFieldCount] = {
    {"date", "Datum", kDate},          {"type", "Typ", kType},
    {"stock", "Wertpapier", kStock},   {"isin", "ISIN/WKN", kIsin},
    {"amount", "Anzahl", kAmount},     {"price", "Preis", kPrice},
    {"total", "Gesamtbetrag", kTotal}, {"currency", "Währung", kCurrency},
    {"fee", "Gebühr", kFee},           {"taxes", "Steuern", kTaxes},
    {"note", "Notiz", kNote},
};

const FieldNames& namesOf(Field f) {
    return kFieldNames[static_cast<std::size_t>(f)];
}

bool isAsciiDigit(char c) {
    return c >= '0' && c <= '9';
}

bool isAsciiLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Blanks as files write them: space, tab, and the no-break and thin spaces of formatted numbers.
std::size_t blankAt(std::string_view s, std::size_t i) {
    if (s[i] == ' ' || s[i] == '\t') return 1;
    if (s.substr(i, 2) == "\xC2\xA0") return 2;
    if (s.substr(i, 3) == "\xE2\x80\xAF" || s.substr(i, 3) == "\xE2\x80\x89") return 3;
    return 0;
}

std::string_view trimBlanks(std::string_view s) {
    while (!s.empty()) {
        std::size_t n = blankAt(s, 0);
        if (n == 0) break;
        s.remove_prefix(n);
    }
    while (!s.empty()) {
        bool trimmed = false;
        for (std::size_t n : {1u, 2u, 3u})
            if (s.size() >= n && blankAt(s, s.size() - n) == n) {
                s.remove_suffix(n);
                trimmed = true;
                break;
            }
        if (!trimmed) break;
    }
    return s;
}

std::optional<std::size_t> rankIn(std::string_view folded, Field f) {
    const auto& names = namesOf(f).synonyms;
    for (std::size_t r = 0; r < names.size(); ++r)
        if (names[r] == folded) return r;
    return std::nullopt;
}

// The header without a bracketed part at its end: "Price / share (USD)" gives "Price / share".
std::string_view withoutBracketedEnd(std::string_view header, std::string_view* inside) {
    header = trimBlanks(header);
    if (header.empty()) return header;
    char close = header.back();
    char open = close == ')' ? '(' : close == ']' ? '[' : 0;
    if (!open) return header;
    std::size_t at = header.rfind(open);
    if (at == std::string_view::npos || at == 0) return header;
    if (inside) *inside = header.substr(at + 1, header.size() - at - 2);
    return header.substr(0, at);
}

// "Total EUR" and "Kurs in EUR": the name before a currency code at the end.
std::string_view withoutCurrencyWord(std::string_view header, std::string_view* code) {
    header = trimBlanks(header);
    std::size_t blank = header.find_last_of(' ');
    if (blank == std::string_view::npos) return header;
    std::string_view last = header.substr(blank + 1);
    if (last.size() != 3 || !std::all_of(last.begin(), last.end(), isAsciiLetter) ||
        !std::all_of(last.begin(), last.end(), [](char c) { return c >= 'A' && c <= 'Z'; }))
        return header;
    if (code) *code = last;
    std::string_view rest = trimBlanks(header.substr(0, blank));
    if (rest.ends_with(" in")) rest.remove_suffix(3);
    return rest;
}

// A run of 1 to `maxDigits` digits as a number; -1 when it is none.
int numberOf(std::string_view t, std::size_t minDigits, std::size_t maxDigits) {
    if (t.size() < minDigits || t.size() > maxDigits) return -1;
    int v = 0;
    for (char c : t) {
        if (!isAsciiDigit(c)) return -1;
        v = v * 10 + (c - '0');
    }
    return v;
}

// The date part of a cell with a time of day after it: "2024-02-01T10:15:00Z" and
// "01.02.2024 10:15" give their first word. The rest must begin like a time (a digit).
std::string_view datePart(std::string_view cell) {
    cell = trimBlanks(cell);
    std::size_t cut = cell.find_first_of("T ");
    // "1 Feb 2024" and "Feb 1, 2024" hold blanks of their own; their month is read below.
    if (cut == std::string_view::npos) return cell;
    std::string_view rest = trimBlanks(cell.substr(cut + 1));
    if (rest.empty() || !isAsciiDigit(rest[0])) return cell;
    std::size_t colon = rest.find(':');
    if (colon == std::string_view::npos || colon > 2) return cell;
    return cell.substr(0, cut);
}

int monthOfName(std::string_view word) {
    std::string folded = foldedKey(word);
    if (folded.size() < 3) return 0;
    static constexpr std::pair<std::string_view, int> kMonths[] = {
        {"jan", 1},  {"feb", 2},  {"mar", 3},  {"mär", 3}, {"apr", 4}, {"may", 5},
        {"mai", 5},  {"jun", 6},  {"jul", 7},  {"aug", 8}, {"sep", 9}, {"oct", 10},
        {"okt", 10}, {"nov", 11}, {"dec", 12}, {"dez", 12}};
    for (auto [name, month] : kMonths)
        if (folded.starts_with(name)) return month;
    return 0;
}

std::optional<platform::CivilDate> validCivil(int year, int month, int day) {
    if (year < 0 || month < 0 || day < 0) return std::nullopt;
    if (year < 100) year += 2000;
    platform::CivilDate d{year, month, day};
    if (!platform::validDate(d)) return std::nullopt;
    return d;
}

// "1 Feb 2024", "01-Feb-2024", "Feb 1, 2024", "1. Februar 2024".
std::optional<platform::CivilDate> readNamedMonthDate(std::string_view cell) {
    std::vector<std::string_view> words;
    std::size_t i = 0;
    while (i < cell.size()) {
        while (i < cell.size() && (cell[i] == ' ' || cell[i] == '-' || cell[i] == '.' ||
                                   cell[i] == ',' || cell[i] == '/'))
            ++i;
        std::size_t start = i;
        while (i < cell.size() && cell[i] != ' ' && cell[i] != '-' && cell[i] != '.' &&
               cell[i] != ',' && cell[i] != '/')
            ++i;
        if (i > start) words.push_back(cell.substr(start, i - start));
    }
    if (words.size() != 3) return std::nullopt;
    int month = 0;
    std::size_t monthAt = 3;
    for (std::size_t w = 0; w < 3; ++w)
        if (!isAsciiDigit(words[w][0]) && (month = monthOfName(words[w])) != 0) {
            monthAt = w;
            break;
        }
    if (monthAt == 3 || monthAt == 2) return std::nullopt;
    std::string_view dayText = monthAt == 0 ? words[1] : words[0];
    return validCivil(numberOf(words[2], 2, 4), month, numberOf(dayText, 1, 2));
}

// Cuts the currency named at either end of a number cell; false when a second one is found.
bool cutCurrency(std::string_view& s, std::string& currency) {
    static constexpr std::pair<std::string_view, std::string_view> kSigns[] = {
        {"US$", "USD"},      {"$", "USD"},   {"\xE2\x82\xAC", "EUR"},
        {"\xC2\xA3", "GBP"}, {"CHF", "CHF"}, {"Fr.", "CHF"}};
    auto take = [&](std::string_view code) {
        if (!currency.empty() && currency != code) return false;
        currency = std::string(code);
        return true;
    };
    for (auto [sign, code] : kSigns) {
        if (s.starts_with(sign)) {
            s.remove_prefix(sign.size());
            return take(code);
        }
        if (s.ends_with(sign)) {
            s.remove_suffix(sign.size());
            return take(code);
        }
    }
    auto isCode = [](std::string_view t) {
        return t.size() == 3 && std::all_of(t.begin(), t.end(), isAsciiLetter);
    };
    if (s.size() > 3 && isCode(s.substr(0, 3)) && !isAsciiLetter(s[3])) {
        auto code = currencyCodeOf(s.substr(0, 3));
        s.remove_prefix(3);
        return code && take(*code);
    }
    if (s.size() > 3 && isCode(s.substr(s.size() - 3)) && !isAsciiLetter(s[s.size() - 4])) {
        auto code = currencyCodeOf(s.substr(s.size() - 3));
        s.remove_suffix(3);
        return code && take(*code);
    }
    return true;
}

// Digits grouped by `group` in threes ("1,234,567"); the digits alone, or nothing when the
// groups are not threes.
std::optional<std::string> ungrouped(std::string_view whole, char group) {
    std::string out;
    std::size_t first = whole.find(group);
    if (first == std::string_view::npos) return std::string(whole);
    if (first == 0 || first > 3 || (whole.size() - first) % 4 != 0) return std::nullopt;
    for (std::size_t k = 0; k < whole.size(); ++k) {
        const bool groupStart = k >= first && (k - first) % 4 == 0;
        if (groupStart ? whole[k] != group : !isAsciiDigit(whole[k])) return std::nullopt;
        if (!groupStart) out.push_back(whole[k]);
    }
    return out;
}

// The digits of a number without signs and currency: decimals after `decimal`, thousands
// grouped by `group`.
std::optional<double> plainNumber(std::string_view s, char decimal, char group) {
    std::size_t at = s.find(decimal);
    std::string_view whole = s.substr(0, at);
    auto digits = ungrouped(whole, group);
    if (!digits || digits->empty()) return std::nullopt;
    std::string text = std::move(*digits);
    if (at != std::string_view::npos) {
        std::string_view decimals = s.substr(at + 1);
        if (decimals.empty() || !std::all_of(decimals.begin(), decimals.end(), isAsciiDigit))
            return std::nullopt;
        text.push_back('.');
        text.append(decimals);
    }
    if (!std::all_of(text.begin(), text.end(), [](char c) { return isAsciiDigit(c) || c == '.'; }))
        return std::nullopt;
    return platform::parseDecimal(text);
}

// What the forms and our own files write, exponent included, and nearly every cell of a German
// file (digits with decimals after one comma), read at once: what the general reading in
// readAmount makes of them, without its work. Nothing for any other cell.
std::optional<double> readPlainNumber(std::string_view s, DecimalStyle style) {
    if (style == DecimalStyle::Point) return platform::parseDecimal(s);
    if (s.size() < 64 && isAsciiDigit(s.front()) && isAsciiDigit(s.back())) {
        char pointed[64];
        bool plain = true, comma = false;
        for (std::size_t i = 0; i < s.size() && plain; ++i) {
            pointed[i] = s[i];
            if (s[i] == ',' && !comma) {
                comma = true;
                pointed[i] = '.';
            } else {
                plain = isAsciiDigit(s[i]);
            }
        }
        if (plain)
            if (auto v = platform::parseDecimal(std::string_view(pointed, s.size()))) return v;
    }
    // Our German file writes the rare exponent as well, after a decimal comma ("1,5e-07").
    if (s.find_first_of("eE") != std::string_view::npos) {
        std::string pointed(s);
        std::replace(pointed.begin(), pointed.end(), ',', '.');
        return platform::parseDecimal(pointed);
    }
    return std::nullopt;
}

// Takes the signs, parentheses and currencies around the digits off `s`, in any order; false
// when something else stands there or two currencies differ.
bool cutSignsAndCurrency(std::string_view& s, bool& negative, std::string& currency) {
    for (int guard = 0; guard < 8 && !s.empty(); ++guard) {
        s = trimBlanks(s);
        std::size_t before = s.size();
        if (s.starts_with('-') || s.starts_with('+')) {
            negative ^= s[0] == '-';
            s.remove_prefix(1);
        } else if (s.starts_with("\xE2\x88\x92")) {
            negative = !negative;
            s.remove_prefix(3);
        } else if (s.ends_with('-') && s.size() > 1) {
            negative = !negative;
            s.remove_suffix(1);
        } else if (s.starts_with('(') && s.ends_with(')')) {
            negative = !negative;
            s = s.substr(1, s.size() - 2);
        } else if (!cutCurrency(s, currency)) {
            return false;
        }
        if (s.size() == before) break;
    }
    s = trimBlanks(s);
    return true;
}

// The digits and separators of a number: apostrophes and blanks group thousands in Swiss and
// French numbers; they never separate decimals.
std::string withoutGroupingMarks(std::string_view s) {
    std::string core;
    for (std::size_t i = 0; i < s.size();) {
        if (s[i] == '\'') {
            ++i;
        } else if (s.substr(i, 3) == "\xE2\x80\x99") {
            i += 3;
        } else if (std::size_t n = blankAt(s, i)) {
            i += n;
        } else {
            core.push_back(s[i++]);
        }
    }
    return core;
}

// Digits with points and commas: a cell holding both decides by itself (the later one separates
// the decimals); a single kind of separator is read in the file's style first.
std::optional<double> readSeparatedDigits(std::string_view core, DecimalStyle style) {
    const std::size_t point = core.rfind('.'), comma = core.rfind(',');
    std::optional<double> v;
    if (point != std::string::npos && comma != std::string::npos) {
        v = point > comma ? plainNumber(core, '.', ',') : plainNumber(core, ',', '.');
    } else if (comma != std::string::npos) {
        // A comma alone: decimals in the comma style; thousands otherwise, unless the digits
        // after it are no group of three ("1,5").
        v = style == DecimalStyle::Comma ? plainNumber(core, ',', '.')
                                         : plainNumber(core, '.', ',');
        if (!v) v = plainNumber(core, ',', '.');
    } else if (point != std::string::npos) {
        v = style == DecimalStyle::Point ? plainNumber(core, '.', ',')
                                         : plainNumber(core, ',', '.');
        if (!v) v = plainNumber(core, '.', ',');
    } else {
        v = plainNumber(core, '.', ',');
    }
    return v;
}

}  // namespace

std::string_view fieldLabel(Field f) {
    return namesOf(f).label;
}

std::string_view fieldKey(Field f) {
    return namesOf(f).key;
}

std::optional<Field> fieldOfKey(std::string_view key) {
    for (Field f : kFields)
        if (fieldKey(f) == key) return f;
    return std::nullopt;
}

std::string foldedKey(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto u = static_cast<unsigned char>(text[i]);
        if (u < 0x80) {
            if (isAsciiDigit(text[i]) || (text[i] >= 'a' && text[i] <= 'z')) out.push_back(text[i]);
            if (text[i] >= 'A' && text[i] <= 'Z') out.push_back(static_cast<char>(text[i] + 32));
            continue;
        }
        // Latin-1 letters are kept (capitals lowered); the signs and punctuation of U+0080 to
        // U+00BF and of U+2000 to U+20CF (dashes, quotes, the euro sign) go like ASCII's.
        std::size_t len = u >= 0xF0 ? 4 : u >= 0xE0 ? 3 : u >= 0xC0 ? 2 : 1;
        std::string_view seq = text.substr(i, len);
        i += seq.size() - 1;
        if (u == 0xC2 ||
            (u == 0xE2 && seq.size() == 3 && static_cast<unsigned char>(seq[1]) <= 0x82))
            continue;
        if (u == 0xC3 && seq.size() == 2) {
            auto second = static_cast<unsigned char>(seq[1]);
            if (second == 0x97 || second == 0xB7) continue;  // × and ÷
            if (second >= 0x80 && second <= 0x9E && second != 0x9F) second += 0x20;
            out.push_back(static_cast<char>(u));
            out.push_back(static_cast<char>(second));
            continue;
        }
        out.append(seq);
    }
    return out;
}

std::optional<std::size_t> headerRank(std::string_view header, Field f) {
    if (auto r = rankIn(foldedKey(header), f)) return r;
    std::string_view inside;
    std::string_view name = withoutBracketedEnd(header, &inside);
    if (name.size() != trimBlanks(header).size())
        if (auto r = rankIn(foldedKey(name), f)) return r;
    std::string_view code;
    name = withoutCurrencyWord(header, &code);
    if (!code.empty() && currencyCodeOf(code))
        if (auto r = rankIn(foldedKey(name), f)) return r;
    return std::nullopt;
}

std::string currencyOfHeader(std::string_view header) {
    std::string_view inside;
    if (withoutBracketedEnd(header, &inside).size() != trimBlanks(header).size())
        if (auto code = currencyCodeOf(inside)) return *code;
    std::string_view code;
    withoutCurrencyWord(header, &code);
    if (!code.empty())
        if (auto c = currencyCodeOf(code)) return *c;
    return {};
}

// The words a file writes in its type column, folded, and the type each names ("" for a cash
// movement, which is no transaction of a stock).
constexpr std::pair<std::string_view, std::string_view> kTypeWords[] = {
    {"kauf", "BUY"},
    {"buy", "BUY"},
    {"kaufen", "BUY"},
    {"marketbuy", "BUY"},
    {"limitbuy", "BUY"},
    {"stopbuy", "BUY"},
    {"sparplan", "BUY"},
    {"sparplanausführung", "BUY"},
    {"savingsplan", "BUY"},
    {"reinvestshares", "BUY"},
    {"reinvestment", "BUY"},
    {"reinvest", "BUY"},
    {"dividendreinvestment", "BUY"},
    {"purchase", "BUY"},
    {"bought", "BUY"},
    {"achat", "BUY"},
    {"verkauf", "SELL"},
    {"sell", "SELL"},
    {"verkaufen", "SELL"},
    {"marketsell", "SELL"},
    {"limitsell", "SELL"},
    {"stopsell", "SELL"},
    {"sale", "SELL"},
    {"sold", "SELL"},
    {"vente", "SELL"},
    {"dividende", "DIVIDEND"},
    {"dividend", "DIVIDEND"},
    {"dividends", "DIVIDEND"},
    {"dividendreceived", "DIVIDEND"},
    {"cashdividend", "DIVIDEND"},
    {"dividendenzahlung", "DIVIDEND"},
    {"ausschüttung", "DIVIDEND"},
    {"ertragsausschüttung", "DIVIDEND"},
    {"ertrag", "DIVIDEND"},
    {"distribution", "DIVIDEND"},
    {"fee", "FEE"},
    {"fees", "FEE"},
    {"gebühr", "FEE"},
    {"gebühren", "FEE"},
    {"depotgebühr", "FEE"},
    {"frais", "FEE"},
    {"tax", "TAX"},
    {"taxes", "TAX"},
    {"steuer", "TAX"},
    {"steuern", "TAX"},
    {"quellensteuer", "TAX"},
    {"withholdingtax", "TAX"},
    {"vorabpauschale", "TAX"},
    // A split entered by hand: the amount holds the new shares, the price the old ones.
    {"split", "SPLIT"},
    {"aktiensplit", "SPLIT"},
    // Cash movements: no transaction of a stock.
    {"deposit", ""},
    {"einzahlung", ""},
    {"einlage", ""},
    {"entnahme", ""},
    {"withdrawal", ""},
    {"auszahlung", ""},
    {"interest", ""},
    {"zinsen", ""},
    {"zinsgutschrift", ""},
    {"transfer", ""},
    {"übertrag", ""},
    {"überweisung", ""},
    {"cash", ""},
    {"cashin", ""},
    {"cashout", ""},
    {"cashdeposit", ""},
    {"cashwithdrawal", ""},
    {"cashtopup", ""},
    {"gutschrift", ""},
    {"lastschrift", ""},
    {"kartenzahlung", ""},
    {"cardpayment", ""},
    {"dépôt", ""},
    {"retrait", ""},
};
// Statement lines that describe the row in words: "YOU BOUGHT APPLE INC (AAPL) (Cash)".
constexpr std::pair<std::string_view, std::string_view> kTypeBeginnings[] = {
    {"youbought", "BUY"},    {"yousold", "SELL"},
    {"reinvestment", "BUY"}, {"dividendreceived", "DIVIDEND"},
    {"interestearned", ""},  {"electronicfunds", ""},
    {"dividend", "DIVIDEND"}};

std::optional<std::string> typeOfWord(std::string_view word) {
    std::string folded = foldedKey(word);
    if (folded.empty()) return std::nullopt;
    for (auto [w, type] : kTypeWords)
        if (folded == w) return std::string(type);
    for (auto [w, type] : kTypeBeginnings)
        if (folded.starts_with(w)) return std::string(type);
    return std::nullopt;
}

DateOrder dateOrderOf(std::string_view cell) {
    std::string_view d = datePart(cell);
    std::size_t s1 = d.find_first_of("/-");
    if (s1 == std::string_view::npos || s1 == 4) return DateOrder::Unknown;
    std::size_t s2 = d.find(d[s1], s1 + 1);
    if (s2 == std::string_view::npos) return DateOrder::Unknown;
    int a = numberOf(d.substr(0, s1), 1, 2), b = numberOf(d.substr(s1 + 1, s2 - s1 - 1), 1, 2);
    if (a < 0 || b < 0) return DateOrder::Unknown;
    if (a > 12 && b <= 12) return DateOrder::DayFirst;
    if (b > 12 && a <= 12) return DateOrder::MonthFirst;
    return DateOrder::Unknown;
}

DateOrder dateOrderOfHeader(std::string_view header) {
    std::string folded = foldedKey(header);
    if (folded.find("mmdd") != std::string::npos) return DateOrder::MonthFirst;
    if (folded.find("ddmm") != std::string::npos || folded.find("ttmm") != std::string::npos)
        return DateOrder::DayFirst;
    return DateOrder::Unknown;
}

std::optional<platform::CivilDate> readDate(std::string_view cell, DateOrder order) {
    std::string_view d = datePart(cell);
    if (d.empty()) return std::nullopt;
    if (d.size() == 10 && d[4] == '-' && d[7] == '-') return platform::parseDateText(d);
    // dd.mm.yyyy, yyyy/mm/dd, and slashed or hyphenated dates with the year last.
    for (char sep : {'.', '/', '-'}) {
        std::size_t s1 = d.find(sep);
        if (s1 == std::string_view::npos) continue;
        std::size_t s2 = d.find(sep, s1 + 1);
        if (s2 == std::string_view::npos) continue;
        std::string_view p1 = d.substr(0, s1), p2 = d.substr(s1 + 1, s2 - s1 - 1),
                         p3 = d.substr(s2 + 1);
        if (!std::all_of(p2.begin(), p2.end(), isAsciiDigit) || p2.empty()) break;
        if (sep == '.')
            return validCivil(numberOf(p3, 2, 4), numberOf(p2, 1, 2), numberOf(p1, 1, 2));
        if (p1.size() == 4)
            return validCivil(numberOf(p1, 4, 4), numberOf(p2, 1, 2), numberOf(p3, 1, 2));
        DateOrder o = order;
        if (o == DateOrder::Unknown) o = dateOrderOf(d);
        if (o == DateOrder::Unknown) return std::nullopt;
        int a = numberOf(p1, 1, 2), b = numberOf(p2, 1, 2);
        return o == DateOrder::DayFirst ? validCivil(numberOf(p3, 2, 4), b, a)
                                        : validCivil(numberOf(p3, 2, 4), a, b);
    }
    return readNamedMonthDate(trimBlanks(cell));
}

std::optional<std::string> currencyCodeOf(std::string_view cell) {
    cell = trimBlanks(cell);
    if (cell == "$" || cell == "US$") return "USD";
    if (cell == "\xE2\x82\xAC") return "EUR";
    if (cell == "\xC2\xA3") return "GBP";
    if (cell.size() != 3 || !std::all_of(cell.begin(), cell.end(), isAsciiLetter))
        return std::nullopt;
    std::string folded = foldedKey(cell);
    if (folded == "gbx") return "GBp";
    // Only codes that exist: each stored code is asked of the rate services on every view.
    if (!util::isKnownCurrency(cell)) return std::nullopt;
    return std::string(cell);
}

std::optional<Amount> readAmount(std::string_view cell, DecimalStyle style) {
    std::string_view s = trimBlanks(cell);
    if (s.empty()) return std::nullopt;
    if (auto v = readPlainNumber(s, style)) return Amount{*v, {}};
    Amount out;
    bool negative = false;
    if (!cutSignsAndCurrency(s, negative, out.currency)) return std::nullopt;
    if (s.empty() || !isAsciiDigit(s.front()) || !isAsciiDigit(s.back())) {
        // "0,5" and ".5" begin with a separator only in the second case, which no file writes.
        return std::nullopt;
    }
    auto v = readSeparatedDigits(withoutGroupingMarks(s), style);
    if (!v) return std::nullopt;
    out.value = negative ? -*v : *v;
    return out;
}

}  // namespace csv
