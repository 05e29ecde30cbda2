// Reading brokers' and trackers' files as they come: header synonyms, values with currency signs
// and thousands separators, dates with times and in either order, encodings, the mapping's text
// form, and the fixture layouts in tests/fixtures/import read without any choice of the user.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "internal/csv/activity_file.h"
#include "internal/csv/column_mapping.h"
#include "internal/csv/recognition.h"
#include "internal/csv/text_encoding.h"
#include "internal/platform/time.h"

namespace {

using csv::DateOrder;
using csv::DecimalStyle;
using csv::Field;

// Reads in binary mode so that byte order marks, encodings and line ends reach the reader as they
// are in the file. A missing file gives an empty text, which is reported here under its name; the
// test then goes on with that text.
std::string fixture(const std::string& name) {
    std::ifstream in(std::string(QUILLMERE_SOURCE_DIR) + "/tests/fixtures/import/" + name,
                     std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    EXPECT_FALSE(s.str().empty()) << name;
    return s.str();
}

// Asks for the header's rank in each field and takes the field with the lowest. On equal ranks the
// earlier one in kFields stays, because only a strictly lower rank replaces it. A header that no
// field knows gives no value.
std::optional<Field> bestField(std::string_view header) {
    std::optional<Field> best;
    std::size_t bestRank = 0;
    for (Field f : csv::kFields)
        if (auto r = csv::headerRank(header, f); r && (!best || *r < bestRank)) {
            best = f;
            bestRank = *r;
        }
    return best;
}

TEST(ImportRecognition, HeaderSynonymsWhateverTheirCaseBlanksAndPunctuation) {
    // The last two contain words close to known ones, a security's name and a rate, but must match
    // no field, or their columns would be read as something else.
    const std::pair<const char*, std::optional<Field>> cases[] = {
        {"Buchungstag", Field::Date},
        {"Run Date", Field::Date},
        {"TIME", Field::Date},
        {"Art", Field::Type},
        {"activityType", Field::Type},
        {"Transaktion", Field::Type},
        {"Ticker", Field::Stock},
        {"WKN", Field::Isin},
        {"Nominal (Stk.)", Field::Amount},
        {"No. of shares", Field::Amount},
        {"Number of Shares", Field::Amount},
        {"Stück", Field::Amount},
        {"STÜCK", Field::Amount},
        {"Price / share", Field::Price},
        {"unit_price", Field::Price},
        {"Price ($)", Field::Price},
        {"Gebühren", Field::Fee},
        {"Commission", Field::Fee},
        {"Tax", Field::Taxes},
        {"Asset Currency", Field::Currency},
        {"Währung", Field::Currency},
        {"Gesamtbetrag", Field::Total},
        {"Total EUR", Field::Total},
        {"Wertpapiername", std::nullopt},
        {"Exchange rate", std::nullopt},
    };
    for (const auto& [header, field] : cases) EXPECT_EQ(bestField(header), field) << header;
    // A header can also name the currency of its column, by sign or by code. Without either the
    // answer is an empty text, not an error.
    EXPECT_EQ(csv::currencyOfHeader("Price ($)"), "USD");
    EXPECT_EQ(csv::currencyOfHeader("Betrag (€)"), "EUR");
    EXPECT_EQ(csv::currencyOfHeader("Total EUR"), "EUR");
    EXPECT_EQ(csv::currencyOfHeader("Price / share"), "");
}

// The style is the file's usual decimal sign and settles only cells that can be read both ways:
// "1,234" is 1234 with Point but 1.234 with Comma. Where the cell itself shows its decimal sign,
// as "420,10 €" or "0.5" do, the style is overruled.
TEST(ImportRecognition, NumbersAsBrokersWriteThem) {
    struct Case {
        const char* cell;
        DecimalStyle style;
        // No value means the cell must be refused; the currency beside it is then not compared.
        std::optional<double> value;
        const char* currency;
    };
    // A negative number may have its sign in front, before or after the currency, behind the
    // digits, as a typographic minus or as parentheses. Two different currencies in one cell are
    // refused. The literal with the no-break space is split because its hex escape would otherwise
    // take in the digits that follow.
    const Case cases[] = {
        {"$420.10", DecimalStyle::Point, 420.10, "USD"},
        {"420,10 €", DecimalStyle::Point, 420.10, "EUR"},
        {"420,10 €", DecimalStyle::Comma, 420.10, "EUR"},
        {"1,259.59", DecimalStyle::Point, 1259.59, ""},
        {"1.259,59", DecimalStyle::Point, 1259.59, ""},
        {"1,234", DecimalStyle::Point, 1234, ""},
        {"1,234", DecimalStyle::Comma, 1.234, ""},
        {"1.234", DecimalStyle::Comma, 1234, ""},
        {"0.5", DecimalStyle::Comma, 0.5, ""},
        {"-$1,259.59", DecimalStyle::Point, -1259.59, "USD"},
        {"$-5", DecimalStyle::Point, -5, "USD"},
        {"(12.50)", DecimalStyle::Point, -12.5, ""},
        {"12,50-", DecimalStyle::Comma, -12.5, ""},
        {"−3,5", DecimalStyle::Comma, -3.5, ""},
        {"1'004.00", DecimalStyle::Point, 1004, ""},
        {"CHF 1'250.50", DecimalStyle::Point, 1250.5, "CHF"},
        {"EUR 1.234,56", DecimalStyle::Comma, 1234.56, "EUR"},
        {"1\xC2\xA0"
         "234,56 EUR",
         DecimalStyle::Comma, 1234.56, "EUR"},
        {"12.5 GBX", DecimalStyle::Point, 12.5, "GBp"},
        {"1e+06", DecimalStyle::Point, 1e6, ""},
        {"1,5e-07", DecimalStyle::Comma, 1.5e-07, ""},
        {"1.2.3", DecimalStyle::Point, std::nullopt, ""},
        {"12,3.4", DecimalStyle::Point, std::nullopt, ""},
        {"$5 €", DecimalStyle::Point, std::nullopt, ""},
        {"zehn", DecimalStyle::Point, std::nullopt, ""},
        {"1e5", DecimalStyle::Comma, 1e5, ""},
        {"inf", DecimalStyle::Point, std::nullopt, ""},
        // The plain cells of a German file.
        {"12,34", DecimalStyle::Comma, 12.34, ""},
        {" 0012,5 ", DecimalStyle::Comma, 12.5, ""},
        {"7", DecimalStyle::Comma, 7, ""},
        {",5", DecimalStyle::Comma, std::nullopt, ""},
        {"5,", DecimalStyle::Comma, std::nullopt, ""},
        {"1,2,3", DecimalStyle::Comma, std::nullopt, ""},
        {"1,2e3", DecimalStyle::Comma, 1200, ""},
        // Beyond the doubles: an underflow is a tiny number, an overflow none.
        {"+1.5", DecimalStyle::Point, 1.5, ""},
        {"4.9e-324", DecimalStyle::Point, 5e-324, ""},
        {"1e-400", DecimalStyle::Point, 0, ""},
        {"1e400", DecimalStyle::Point, std::nullopt, ""},
    };
    for (const auto& c : cases) {
        auto v = csv::readAmount(c.cell, c.style);
        // Compares first whether there is a value at all, so that neither side is dereferenced
        // when empty. A mismatch ends the test here, with the cell in the message.
        ASSERT_EQ(v.has_value(), c.value.has_value()) << c.cell;
        if (!v) continue;
        EXPECT_DOUBLE_EQ(v->value, *c.value) << c.cell;
        EXPECT_EQ(v->currency, c.currency) << c.cell;
    }
}

// The time of day and its offset are dropped without shifting the day: 23:59:59 at +01:00 stays on
// 1 February. Slashed dates need an order only if both numbers could be a month, so 02/01/2024 is
// refused without one, while 02/13/2024 explains itself. Days missing from the calendar, such as
// 30 February, are refused in every notation tried here.
TEST(ImportRecognition, DatesWithTimesAndInEitherOrder) {
    struct Case {
        const char* cell;
        DateOrder order;
        std::optional<platform::CivilDate> date;
    };
    const platform::CivilDate feb1{2024, 2, 1};
    const Case cases[] = {
        {"2024-02-01", DateOrder::Unknown, feb1},
        {"2024-02-01T10:15:00Z", DateOrder::Unknown, feb1},
        {"2024-02-01T23:59:59.123+01:00", DateOrder::Unknown, feb1},
        {"2024-02-01 10:15:31", DateOrder::Unknown, feb1},
        {"01.02.2024", DateOrder::Unknown, feb1},
        {"01.02.2024 10:15", DateOrder::Unknown, feb1},
        {"1.2.24", DateOrder::Unknown, feb1},
        {"2024/02/01", DateOrder::Unknown, feb1},
        {"02/01/2024", DateOrder::MonthFirst, feb1},
        {"02/01/2024", DateOrder::DayFirst, platform::CivilDate{2024, 1, 2}},
        {"02/01/2024", DateOrder::Unknown, std::nullopt},
        {"02/13/2024", DateOrder::Unknown, platform::CivilDate{2024, 2, 13}},
        {"13/02/2024", DateOrder::Unknown, platform::CivilDate{2024, 2, 13}},
        {"02-01-2024", DateOrder::MonthFirst, feb1},
        {"Feb 1, 2024", DateOrder::Unknown, feb1},
        {"01-Feb-2024", DateOrder::Unknown, feb1},
        {"1. Februar 2024", DateOrder::Unknown, feb1},
        {"31.02.2024", DateOrder::Unknown, std::nullopt},
        {"2024-02-30T10:00:00", DateOrder::Unknown, std::nullopt},
        {"02/30/2024", DateOrder::MonthFirst, std::nullopt},
        {"gestern", DateOrder::Unknown, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(csv::readDate(c.cell, c.order), c.date) << c.cell;
    // Placeholders in a header settle the order for its column, in English as well as in German
    // letters.
    EXPECT_EQ(csv::dateOrderOfHeader("Date (MM/DD/YYYY)"), DateOrder::MonthFirst);
    EXPECT_EQ(csv::dateOrderOfHeader("Datum (TT.MM.JJJJ)"), DateOrder::DayFirst);
}

// There are three outcomes: an activity type, an empty text for a word that is known but stands
// for none of the types, such as a deposit, and no value for an unknown word. The last two must
// stay apart, since only an unknown word leaves a question open.
TEST(ImportRecognition, TypeWords) {
    // One keyword is not enough to decide: "Dividend (Ordinary)" is a dividend, but "Dividend
    // Reinvestment" is a purchase. A sentence such as the one with "YOU BOUGHT" is searched for
    // its telling word.
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"Market buy", "BUY"},
        {"Kauf", "BUY"},
        {"Sparplan", "BUY"},
        {"Reinvest Shares", "BUY"},
        {"YOU BOUGHT APPLE INC (AAPL) (Cash)", "BUY"},
        {"Achat", "BUY"},
        {"Market sell", "SELL"},
        {"Dividend", "DIVIDEND"},
        {"Dividend (Ordinary)", "DIVIDEND"},
        {"Ausschüttung", "DIVIDEND"},
        {"Dividend Reinvestment", "BUY"},
        {"Quellensteuer", "TAX"},
        {"Deposit", ""},
        {"Zinsen", ""},
        {"Tausch", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [word, type] : cases) EXPECT_EQ(csv::typeOfWord(word), type) << word;
}

// The result is UTF-8 without a byte order mark, whatever came in. UTF-16 is accepted only with
// its mark. Without one, the bytes are taken as UTF-8 if they are valid, otherwise as
// Windows-1252, and text that fits none of these or holds a control character is refused.
TEST(ImportRecognition, Encodings) {
    using csv::TextEncoding;
    struct Case {
        const char* name;
        std::string bytes;
        std::optional<std::string> text;
        // For refused input this is only a filler; the loop leaves before comparing it.
        TextEncoding encoding;
    };
    // Texts with zero bytes are built with an explicit length, as the string would otherwise end
    // at the first zero. The UTF-16 LE case has 14 bytes, and its last four are the surrogate pair
    // D83D DE00, one emoji. Literals are split after a hex escape where the next letter, such as
    // the c of "ck", would count as a hex digit.
    const Case cases[] = {
        {"UTF-8", "Stück;€", "Stück;€", TextEncoding::Utf8},
        {"UTF-8 with its mark", "\xEF\xBB\xBFStück", "Stück", TextEncoding::Utf8},
        {"UTF-16 LE", std::string("\xFF\xFES\0\xFC\0\r\0\n\0\x3D\xD8\x00\xDE", 14), "Sü\r\n😀",
         TextEncoding::Utf16LE},
        {"UTF-16 BE", std::string("\xFE\xFF\0S\0\xFC", 6), "Sü", TextEncoding::Utf16BE},
        {"Windows-1252",
         "St\xFC"
         "ck;\x80;\x84x\x93",
         "Stück;€;„x“", TextEncoding::Windows1252},
        {"lone UTF-16 half", std::string("\xFF\xFE\x3D\xD8", 4), std::nullopt, TextEncoding::Utf8},
        {"odd UTF-16 length", std::string("\xFF\xFES\0x", 5), std::nullopt, TextEncoding::Utf8},
        {"byte undefined in Windows-1252",
         "St\x81"
         "ck",
         std::nullopt, TextEncoding::Utf8},
        {"UTF-16 without its mark", std::string("S\0t\0", 4), std::nullopt, TextEncoding::Utf8},
        {"control character",
         "a\x01"
         "b",
         std::nullopt, TextEncoding::Utf8},
    };
    for (const auto& c : cases) {
        auto d = csv::decodeText(c.bytes);
        // A refusal must be a missing result, not an empty or partly decoded text.
        ASSERT_EQ(d.has_value(), c.text.has_value()) << c.name;
        if (!d) continue;
        EXPECT_EQ(d->text, *c.text) << c.name;
        EXPECT_EQ(d->encoding, c.encoding) << c.name;
    }
}

TEST(ImportRecognition, MappingTextReadsBackAndRefusesWhatIsNoMapping) {
    csv::ColumnMapping m;
    // Columns count from 0, so the 7 used for the total below needs a file of at least eight
    // columns.
    m.column(Field::Date) = 3;
    m.column(Field::Type) = 0;
    m.column(Field::Total) = 7;
    // The comma and the quotes are also signs of the text form, so they have to be quoted there to
    // come back unchanged.
    m.setType("Compra, \"nueva\"", "BUY");
    // An empty type is a choice in its own right, that the word stands for no activity, and must
    // survive the round trip as well.
    m.setType("Depósito", "");
    m.dateOrder = DateOrder::MonthFirst;
    m.totalIncludesCosts = false;
    const std::string text = csv::mappingText(m);
    EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos) << text;
    // The second argument is the file's number of columns. With 8 the highest column, 7, is valid;
    // with 7 the whole mapping is refused further down instead of losing that one entry.
    EXPECT_EQ(csv::mappingFromText(text, 8), m);
    // Words are compared without case and punctuation, so this finds the entry written as Compra,
    // "nueva".
    EXPECT_EQ(m.typeOf("COMPRA NUEVA"), "BUY");
    EXPECT_EQ(m.typeOf("Kauf"), "BUY");  // words not listed are read as always
    EXPECT_FALSE(csv::mappingFromText(text, 7)) << "a column beyond the file's";
    // In order: no text, an entry without its column, an unknown field, a column that is no
    // number, an unknown activity type and an unknown kind of entry.
    for (const char* bad : {"", "c,date", "c,nofield,1", "c,date,x", "t,word,BOUGHT", "z,1"})
        EXPECT_FALSE(csv::mappingFromText(bad, 8)) << bad;
    // Every row's word is looked up in the mapping a form sent back: its size is bounded.
    csv::ColumnMapping many;
    // Counts up to and including the limit, which makes one word too many. The words differ,
    // because setting the same word again would not prove the count.
    for (std::size_t i = 0; i <= csv::kMaxTypeWords; ++i)
        many.setType("w" + std::to_string(i), "BUY");
    EXPECT_FALSE(csv::mappingFromText(csv::mappingText(many), 8));
    // Exactly the limit is still accepted, so the refusal above came from the count and from
    // nothing else.
    many.types.pop_back();
    EXPECT_TRUE(csv::mappingFromText(csv::mappingText(many), 8));
    csv::ColumnMapping longWord;
    // The length is limited in bytes, not in characters, and this word exceeds it by a single
    // byte.
    longWord.setType(std::string(csv::kMaxTypeWordBytes + 1, 'x'), "BUY");
    EXPECT_FALSE(csv::mappingFromText(csv::mappingText(longWord), 8));
}

// What a layout gives: the rows in order, skipped ones left out.
struct Expected {
    const char* type;
    const char* stock;
    // For a purchase or a sale the amount is the number of shares. For a dividend it is the money
    // paid, and the price is the amount per share, or 0 where the file does not tell it.
    double amount, price;
    const char* currency;
    double fee, taxes;
    platform::CivilDate date;
};

// Compares the rows that were read, one by one, with a layout's table, and the skipped rows by
// their number only. The name goes into each message because many layouts pass through here.
void expectRows(const std::string& name, const csv::ImportFile& file,
                const std::vector<Expected>& rows, std::size_t skipped) {
    std::vector<csv::ImportRow> got;
    for (const auto& line : file.lines) {
        // A line must be either read or skipped on purpose. One that is neither carries an error,
        // which is printed with its line number, and the loop goes on so that one run shows all of
        // them.
        EXPECT_TRUE(line.row || line.skipped)
            << name << " line " << line.line << ": " << line.error;
        if (line.row) got.push_back(*line.row);
    }
    EXPECT_EQ(file.skippedRows, skipped) << name;
    // Protects the access by index below. It leaves only this helper, so the caller still checks
    // its remaining layouts.
    ASSERT_EQ(got.size(), rows.size()) << name;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto& e = rows[i];
        const auto& r = got[i];
        const std::string where = name + " row " + std::to_string(i + 1);
        EXPECT_EQ(r.type, e.type) << where;
        EXPECT_EQ(r.stock, e.stock) << where;
        // Numbers are compared with a tiny tolerance, as they may be the result of a calculation
        // on the file's values.
        EXPECT_NEAR(r.amount, e.amount, 1e-9) << where;
        EXPECT_NEAR(r.price, e.price, 1e-9) << where;
        EXPECT_EQ(r.currency, e.currency) << where;
        EXPECT_NEAR(r.fee, e.fee, 1e-9) << where;
        EXPECT_NEAR(r.taxes, e.taxes, 1e-9) << where;
        // A row's date is the midnight in UTC that begins its calendar day, so a time of day must
        // not remain in it.
        EXPECT_EQ(r.date, platform::midnightUTC(e.date).value()) << where;
    }
}

TEST(ImportRecognition, FixtureLayoutsReadWithoutAnyChoice) {
    struct Layout {
        const char* file;
        std::vector<Expected> rows;
        std::size_t skipped;
    };
    // Dividends show the money rule well: the 30 francs in ch_broker.csv at 3 per share are the
    // payment on the 10 shares bought before. The number after each table is the count of rows the
    // reader sets aside.
    const Layout layouts[] = {
        {"de_broker.csv",
         {{"BUY", "SAP", 10, 140.5, "EUR", 4.95, 0, {2024, 1, 2}},
          {"BUY", "SAP", 0.357, 140, "EUR", 0, 0, {2024, 3, 15}},
          {"DIVIDEND", "SAP", 22, 2.2, "EUR", 0, 0.58, {2024, 5, 10}},
          {"SELL", "SAP", 5, 180, "EUR", 4.95, 12.1, {2024, 7, 1}}},
         0},
        {"uk_broker.csv",
         {{"BUY", "AAPL", 2.5, 185.2, "USD", 0, 0, {2024, 1, 2}},
          {"DIVIDEND", "AAPL", 0.6, 0.24, "USD", 0, 0, {2024, 2, 15}},
          {"SELL", "AAPL", 1, 180, "USD", 0, 0, {2024, 3, 1}}},
         1},
        {"us_broker_history.csv",
         {{"BUY", "AAPL", 10, 185.2, "USD", 0, 0, {2024, 1, 2}},
          {"DIVIDEND", "AAPL", 2.4, 0, "USD", 0, 0, {2024, 2, 15}},
          {"BUY", "AAPL", 0.013, 184.6, "USD", 0, 0, {2024, 2, 15}},
          {"SELL", "AVGO", 1, 1259.59, "USD", 0.02, 0, {2024, 3, 1}}},
         1},
        {"ch_broker.csv",
         {{"BUY", "NESN", 10, 99.5, "CHF", 9, 0, {2024, 1, 2}},
          {"DIVIDEND", "NESN", 30, 3, "CHF", 0, 0, {2024, 4, 25}},
          {"SELL", "NESN", 4, 1012.25, "CHF", 9, 0, {2024, 9, 2}}},
         0},
        {"de_tracker.csv",
         {{"BUY", "SAP", 10, 140.5, "EUR", 4.95, 0, {2024, 1, 2}},
          {"SELL", "SAP", 5, 180, "EUR", 4.95, 0, {2024, 7, 1}}},
         2},
        {"tracker_template.csv",
         {{"BUY", "MSFT", 5, 370, "USD", 1, 0, {2024, 1, 2}},
          {"DIVIDEND", "MSFT", 3.75, 0.75, "USD", 0, 0, {2024, 3, 14}},
          {"SELL", "MSFT", 2, 415.1, "USD", 1, 0, {2024, 6, 3}}},
         0},
        {"us_tracker.csv",
         {{"BUY", "MSFT", 2, 370, "USD", 0, 0, {2023, 12, 15}},
          {"DIVIDEND", "AAPL", 2.4, 0.24, "USD", 0, 0, {2024, 2, 1}},
          {"SELL", "MSFT", 2, 420.1, "USD", 1, 0, {2024, 3, 1}}},
         0},
        // Named by ISIN only: read, and left to the quote service's search for their symbols.
        {"de_bank_isin.csv",
         {{"BUY", "", 5, 170.2, "EUR", 0, 0, {2024, 1, 2}},
          {"BUY", "", 2, 138, "EUR", 0, 0, {2024, 1, 3}}},
         0},
    };
    for (const auto& l : layouts) {
        auto file = csv::readActivityFile(fixture(l.file));
        // A file that cannot be read at all ends the test with the reader's own message, since
        // there would be no lines to compare.
        ASSERT_TRUE(file) << l.file << ": " << file.error().message;
        // The point of this test: the columns, the words and the date order are all settled from
        // the file alone.
        EXPECT_FALSE(file->needsMapping()) << l.file;
        expectRows(l.file, *file, l.rows, l.skipped);
    }
}

// Walks through the steps of a user's choice: first no mapping, then the columns without the
// words, then both. Each step reads the same text afresh, and only the last one gives rows.
TEST(ImportRecognition, AFileOfUnknownNamesNeedsTheMappingAndReadsWithIt) {
    const std::string text = fixture("foreign_words.csv");
    auto guessed = csv::readActivityFile(text);
    ASSERT_TRUE(guessed) << guessed.error().message;
    EXPECT_TRUE(guessed->needsMapping());
    // Type is not among the missing fields, because its column was found by what stands in it and
    // not by its header.
    EXPECT_EQ(guessed->missing,
              (std::vector{Field::Date, Field::Stock, Field::Amount, Field::Price}));
    // While a needed column is unknown, no row is read, so there are no half-filled lines.
    EXPECT_TRUE(guessed->lines.empty());
    // The type column is told by its few words, which are listed at once.
    EXPECT_EQ(guessed->mapping.column(Field::Type), 1u);
    ASSERT_EQ(guessed->typeWords.size(), 2u);
    EXPECT_EQ(guessed->typeWords[1].word, "Venta");
    // The headers and sample rows come along even though the file could not be read, so that
    // columns can be chosen from them.
    EXPECT_EQ(guessed->headers.size(), 5u);
    ASSERT_EQ(guessed->samples.size(), 2u);

    csv::ColumnMapping m;
    // Assigns the columns in the order they have in the file: date 0, type 1, stock 2, amount 3
    // and price 4.
    for (Field f : {Field::Date, Field::Type, Field::Stock, Field::Amount, Field::Price})
        m.column(f) = static_cast<std::size_t>(f == Field::Date     ? 0
                                               : f == Field::Type   ? 1
                                               : f == Field::Stock  ? 2
                                               : f == Field::Amount ? 3
                                                                    : 4);
    // Knowing the columns does not suffice: a type word without a meaning still holds the file
    // back, and it is listed without a type.
    auto unknownWords = csv::readActivityFile(text, &m);
    ASSERT_TRUE(unknownWords);
    EXPECT_TRUE(unknownWords->needsMapping()) << "Compra and Venta are no known words";
    ASSERT_EQ(unknownWords->typeWords.size(), 2u);
    EXPECT_EQ(unknownWords->typeWords[0].word, "Compra");
    EXPECT_FALSE(unknownWords->typeWords[0].type);

    m.setType("Compra", "BUY");
    m.setType("Venta", "SELL");
    // Columns and words are now complete. The mapping leaves the date order open, so it has to
    // come from the dates themselves.
    auto mapped = csv::readActivityFile(text, &m);
    ASSERT_TRUE(mapped);
    EXPECT_FALSE(mapped->needsMapping());
    // 15/02 proves the order of day and month for every row.
    expectRows("foreign_words.csv", *mapped,
               {{"BUY", "SAN.MC", 100, 3.85, "", 0, 0, {2024, 1, 2}},
                {"SELL", "SAN.MC", 40, 4.1, "", 0, 0, {2024, 2, 15}}},
               0);
}

// Both numbers of 02/01/2024 could be the month and there is no other row to decide it. The
// headers are all known, so the order is the only thing left to ask for.
TEST(ImportRecognition, SlashedDatesWithoutProofAskForTheOrder) {
    const std::string text = "Date,Type,Symbol,Shares,Price\n02/01/2024,Buy,X,1,2\n";
    auto open = csv::readActivityFile(text);
    ASSERT_TRUE(open);
    EXPECT_TRUE(open->dateOrderUnknown);
    EXPECT_TRUE(open->needsMapping());
    // Starts from the mapping the reader guessed and adds just the missing order, so the
    // recognised columns need not be chosen again.
    csv::ColumnMapping m = open->mapping;
    m.dateOrder = DateOrder::DayFirst;
    auto chosen = csv::readActivityFile(text, &m);
    ASSERT_TRUE(chosen);
    EXPECT_FALSE(chosen->needsMapping());
    ASSERT_TRUE(chosen->lines.at(0).row);
    // With the day first this is 2 January; the other order would have given 1 February.
    EXPECT_EQ(chosen->lines[0].row->date, platform::midnightUTC({2024, 1, 2}).value());
}

// The faults of the first reader, each as the file that showed it.
TEST(ImportRecognition, FaultsOfTheFirstReader) {
    // A dividend of shares times the amount per share was stored as a dividend of the shares.
    auto dividend =
        csv::readActivityFile("Date,Type,Symbol,Shares,Price\n2024-02-01,Dividend,AAPL,10,0.24\n");
    ASSERT_TRUE(dividend);
    ASSERT_TRUE(dividend->lines.at(0).row);
    // 10 shares times 0.24 are 2.4, the money received, which is what a dividend's amount has to
    // hold.
    EXPECT_DOUBLE_EQ(dividend->lines[0].row->amount, 2.4);
    // Our own file keeps the money it wrote, whatever the price column says.
    auto own = csv::readActivityFile(
        "date,type,stock,amount,price,currency,note\r\n2024-02-01,DIVIDEND,AAPL,3.5,0.24,USD,\r\n");
    ASSERT_TRUE(own);
    // The header of our own format tells that the amount is money already. Multiplying again would
    // turn 3.5 into 0.84.
    EXPECT_DOUBLE_EQ(own->lines.at(0).row->amount, 3.5);

    // A sale of a negative number of shares added them.
    auto sale = csv::readActivityFile(
        "date,type,stock,amount,price,currency,note\r\n2024-02-01,SELL,AAPL,-0.002,190,USD,\r\n");
    ASSERT_TRUE(sale);
    EXPECT_EQ(sale->lines.at(0).row->type, "SELL");
    // The type alone says in which direction shares move, so the amount is stored without its
    // sign. Dropping a sign is exact, which allows the comparison without a tolerance.
    EXPECT_EQ(sale->lines.at(0).row->amount, 0.002);

    // A header separated by semicolons over rows separated by commas: every row was "type empty".
    auto mixed = csv::readActivityFile(
        "Datum;Typ;Wertpapier;Anzahl;Preis\n2024-02-01,Kauf,X,1,2\n"
        "2024-02-02,Kauf,X,1,2\n");
    // The file is refused as a whole with one message that names both separators, instead of an
    // error for each row.
    ASSERT_FALSE(mixed);
    EXPECT_EQ(mixed.error().message,
              "Die Kopfzeile ist durch Semikolon („;“) getrennt, die Zeilen darunter durch Komma "
              "(„,“) (zum Beispiel Zeile 2). Bitte verwenden Sie in der ganzen Datei dasselbe "
              "Trennzeichen.");
}

// Writes three activities in the German form and reads them back without a mapping. The values are
// chosen to be awkward for a separated file, and each one has to return exactly.
TEST(ImportRecognition, GermanExportReadsBackToTheSameValues) {
    std::vector<model::Activity> activities(3);
    const char* types[] = {"BUY", "DIVIDEND", "SELL"};
    for (std::size_t i = 0; i < 3; ++i) {
        auto& a = activities[i];
        a.ID = i + 1;
        a.Date = platform::midnightUTC({2024, 1, static_cast<int>(i + 1)}).value();
        a.Type = types[i];
        // A text that begins like a spreadsheet formula. Whatever the writer does with it, the
        // reader must give back the original.
        a.Stock = i == 2 ? "=SUM(A1)" : "SAP";
        // The dividend's 3.5 is money and must not be multiplied by the price of 0.24 on the way
        // back, though the headers are German here.
        a.Amount = i == 1 ? 3.5 : 1234.5;
        // So small a price is written with an exponent, as 1e-07, and must be read back from that
        // form.
        a.Price = i == 1 ? 0.24 : 1e-7;
        a.Currency = "EUR";
        a.Fee = 4.95;
        // The semicolon is the file's separator and the quotes are its quoting sign, so the note
        // is intact only if both are escaped.
        a.Note = "Notiz; mit \"Zeichen\"";
    }
    const std::string text = csv::writeGermanActivityFile(activities, true);
    // Fixes the form for German spreadsheets: a UTF-8 mark, German headers and type words, dates
    // with dots, and a decimal comma without thousands separators. The taxes were not set above
    // and are written as 0.
    EXPECT_TRUE(
        text.starts_with("\xEF\xBB\xBF"
                         "Datum;Typ;Wertpapier;Anzahl;Preis;Währung;Gebühr;"
                         "Steuern;Notiz\r\n01.01.2024;Kauf;SAP;1234,5;1e-07;EUR;4,95;0;"))
        << text;
    auto file = csv::readActivityFile(text);
    ASSERT_TRUE(file) << file.error().message;
    // No line may be lost or added, because the loop pairs lines and activities by index.
    ASSERT_EQ(file->lines.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        ASSERT_TRUE(file->lines[i].row) << file->lines[i].error;
        const auto& r = *file->lines[i].row;
        const auto& a = activities[i];
        EXPECT_EQ(r.type, a.Type);
        EXPECT_EQ(r.stock, a.Stock);
        // Compared exactly and not within a tolerance: the text must hold enough digits to give
        // the same double again.
        EXPECT_EQ(r.amount, a.Amount);
        EXPECT_EQ(r.price, a.Price);
        EXPECT_EQ(r.fee, a.Fee);
        EXPECT_EQ(r.note, a.Note);
        EXPECT_EQ(r.date, a.Date);
    }
}

}  // namespace
