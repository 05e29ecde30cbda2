// The transaction file below the handlers: reading separated text, the columns, numbers and
// dates it accepts, the whole-file refusals, and writing that reads back to the same values.
#include <gtest/gtest.h>

#include "internal/model/symbol.h"

#include <string>
#include <vector>

#include "internal/csv/activity_file.h"
#include "internal/csv/table.h"
#include "internal/platform/time.h"

namespace {

using Cells = std::vector<std::string>;

// Uses EXPECT because ASSERT returns without a value and cannot stand in a function that returns
// one. A failed read is recorded and gives an empty list, so the caller's comparison still runs.
std::vector<Cells> cellsOf(std::string_view text, char separator) {
    auto table = csv::readTable(text, separator, 100);
    EXPECT_TRUE(table) << (table ? "" : table.error().message);
    std::vector<Cells> out;
    if (table)
        for (const auto& r : table->records) out.push_back(r.cells);
    return out;
}

TEST(CsvTable, QuotingLineEndsAndBlanks) {
    struct Case {
        const char* name;
        std::string text;
        char separator;
        std::vector<Cells> cells;
    };
    // A row is empty when no cell holds anything: ";;" and the line of two blanks vanish, while
    // ",,x" keeps its two empty cells so that x stays in the third column. A quote opens a quoted
    // cell only at its start, blanks aside, so the one in 5" Zoll is plain text. Line ends inside
    // quotes are kept as written.
    const Case cases[] = {
        {"crlf", "a,b\r\nc,d\r\n", ',', {{"a", "b"}, {"c", "d"}}},
        {"lf and no final line end", "a,b\nc,d", ',', {{"a", "b"}, {"c", "d"}}},
        {"lone cr", "a,b\rc,d\r", ',', {{"a", "b"}, {"c", "d"}}},
        {"quoted separator, quote and line break",
         "\"x,y\",\"say \"\"hi\"\"\",\"two\r\nlines\"\n",
         ',',
         {{"x,y", "say \"hi\"", "two\r\nlines"}}},
        {"blanks around unquoted cells go, quoted ones stay",
         "  a , \" b \" ,c\t\n",
         ',',
         {{"a", " b ", "c"}}},
        {"empty lines and rows of empty cells are skipped",
         "a;b\n\n;;\n  \nc;d\n",
         ';',
         {{"a", "b"}, {"c", "d"}}},
        {"empty cells keep their place", "a,,c\n,,x\n", ',', {{"a", "", "c"}, {"", "", "x"}}},
        {"quote inside an unquoted cell is text", "5\" Zoll,b\n", ',', {{"5\" Zoll", "b"}}},
        {"the other separator is text", "1,5;2\n", ';', {{"1,5", "2"}}},
    };
    for (const auto& c : cases) EXPECT_EQ(cellsOf(c.text, c.separator), c.cells) << c.name;
}

TEST(CsvTable, LinesCountedAcrossQuotedBreaksAndUnclosedQuotes) {
    auto table = csv::readTable("h\n\"a\nb\"\n\nz\n", ',', 100);
    ASSERT_TRUE(table);
    ASSERT_EQ(table->records.size(), 3u);
    EXPECT_EQ(table->records[1].line, 2u);
    EXPECT_EQ(table->records[2].line, 5u);

    auto unclosed = csv::readTable("h\nok\n\"never closed\nmore\n", ',', 100);
    ASSERT_FALSE(unclosed);
    EXPECT_EQ(unclosed.error().message, "Zeile 3: Ein Anführungszeichen wird nicht geschlossen");

    // Going over the limit is no error here: the first two records come back and the flag says
    // that more followed.
    auto limited = csv::readTable("a\nb\nc\n", ',', 2);
    ASSERT_TRUE(limited);
    EXPECT_EQ(limited->records.size(), 2u);
    EXPECT_TRUE(limited->truncated);
}

TEST(CsvTable, SeparatorOfTheHeaderRow) {
    // Only the first row that is not empty decides. It has two semicolons against one comma, and
    // the four commas of the row below do not count.
    EXPECT_EQ(csv::detectSeparator("\n\nDatum;Typ;Notiz, frei\n1,2,3,4,5\n"), ';');
    EXPECT_EQ(csv::detectSeparator("date,type,\"a;b;c\"\n"), ',');
    EXPECT_EQ(csv::detectSeparator("Datum\tTyp\tPreis\n"), std::nullopt);
}

TEST(CsvTable, WrittenRecordsReadBack) {
    const Cells cells = {"plain",  "with,comma", "with \"quote\"", "two\r\nlines",
                         " blank", "",           "ümlaut"};
    std::vector<std::string_view> views(cells.begin(), cells.end());
    std::string out;
    csv::appendRecord(out, views);
    // The cell " blank" is quoted although it holds no special character, since the reader trims
    // unquoted cells and would lose the blank. The empty cell needs no quotes.
    EXPECT_EQ(
        out, "plain,\"with,comma\",\"with \"\"quote\"\"\",\"two\r\nlines\",\" blank\",,ümlaut\r\n");
    EXPECT_EQ(cellsOf(out, ','), std::vector<Cells>{cells});
}

// --- the transaction file ---------------------------------------------------------------

csv::ImportFile readFile(std::string_view text) {
    auto file = csv::readActivityFile(text);
    EXPECT_TRUE(file) << (file ? "" : file.error().message);
    return file ? *file : csv::ImportFile{};
}

// Gives a reference into the file passed in, so the caller keeps that file in a variable; a
// temporary would be gone after the statement. If there is no line, or the line failed to read,
// the reference is to an empty row, static so that it outlives the call.
const csv::ImportRow& onlyRow(const csv::ImportFile& file) {
    static const csv::ImportRow none;
    EXPECT_EQ(file.lines.size(), 1u);
    if (file.lines.empty()) return none;
    EXPECT_TRUE(file.lines[0].row) << file.lines[0].error;
    return file.lines[0].row ? *file.lines[0].row : none;
}

TEST(ActivityFile, HeadersInGermanOrEnglishInAnyOrderAndCase) {
    // Four spellings of one row. The second has a byte-order mark, capitals with umlauts, decimal
    // commas and an unknown column, which is ignored. The fourth is separated by semicolons yet
    // has decimal points, and its date has no leading zeros.
    const std::string files[] = {
        "date,type,stock,amount,price,currency,fee,taxes,note\n"
        "2025-07-01,BUY,AAPL,10,185.5,USD,1.5,0.25,erste\n",
        "\xEF\xBB\xBFNotiz;Steuern;Gebühr;WÄHRUNG;Kurs;STÜCK;Wertpapier;Typ;Datum;Extra\n"
        "erste;0,25;1,5;USD;185,5;10;AAPL;Kauf;01.07.2025;ignoriert\n",
        "Symbol,Shares,Price,Type,Date,Currency,Fee,Tax,Note\n"
        "AAPL,10,185.5,buy,2025-07-01,USD,1.5,0.25,erste\n",
        "Ticker;Quantity;Preis;Type;Date;Currency;fee;Taxes;note\n"
        "AAPL;10;185.50;Buy;1.7.2025;USD;1.50;0.25;erste\n",
    };
    for (const auto& text : files) {
        SCOPED_TRACE(text);
        auto file = readFile(text);
        const auto& row = onlyRow(file);
        EXPECT_EQ(row.date, platform::midnightUTC({2025, 7, 1}));
        EXPECT_EQ(row.type, "BUY");
        EXPECT_EQ(row.stock, "AAPL");
        EXPECT_EQ(row.amount, 10);
        EXPECT_EQ(row.price, 185.5);
        EXPECT_EQ(row.currency, "USD");
        EXPECT_EQ(row.fee, 1.5);
        EXPECT_EQ(row.taxes, 0.25);
        EXPECT_EQ(row.note, "erste");
        EXPECT_TRUE(file.hasCurrencyColumn);
        EXPECT_TRUE(file.hasFeeOrTaxes);
    }
}

TEST(ActivityFile, TypesAndTheOptionalColumns) {
    struct Case {
        const char* type;
        const char* stored;
    };
    // Matching takes German or English words and ignores letter case, but what is stored is the
    // English word in capitals.
    const Case cases[] = {{"Kauf", "BUY"},          {"BUY", "BUY"},
                          {"Verkauf", "SELL"},      {"sell", "SELL"},
                          {"SELL", "SELL"},         {"Dividende", "DIVIDEND"},
                          {"Dividend", "DIVIDEND"}, {"DIVIDEND", "DIVIDEND"},
                          {"FEE", "FEE"},           {"TAX", "TAX"}};
    for (const auto& c : cases) {
        auto file = readFile(std::string("Datum,Typ,Wertpapier,Anzahl,Preis\n2025-07-01,") +
                             c.type + ",X,1,2\n");
        EXPECT_EQ(onlyRow(file).type, c.stored) << c.type;
        EXPECT_FALSE(file.hasCurrencyColumn);
        EXPECT_FALSE(file.hasFeeOrTaxes);
        EXPECT_EQ(onlyRow(file).currency, "");
        EXPECT_EQ(onlyRow(file).fee, 0);
    }
}

TEST(ActivityFile, GermanNumbersInSemicolonFiles) {
    struct Case {
        const char* amount;
        const char* price;
        double amountValue, priceValue;
    };
    // A comma anywhere in the number cells makes the points group thousands.
    const Case german[] = {
        {"1.234,5", "0,5", 1234.5, 0.5},
        {"1.000", "12,30", 1000, 12.3},
        {"1.234.567,25", "1234,56", 1234567.25, 1234.56},
    };
    // In the second case the amount "1.000" has no comma of its own, but the price "12,30" has
    // one, so the point groups thousands and the amount is 1000, not 1.
    for (const auto& c : german) {
        auto file = readFile(std::string("Datum;Typ;Wertpapier;Anzahl;Preis\n01.07.2025;Kauf;X;") +
                             c.amount + ";" + c.price + "\n");
        EXPECT_EQ(onlyRow(file).amount, c.amountValue) << c.amount;
        EXPECT_EQ(onlyRow(file).price, c.priceValue) << c.price;
    }
    // Without a comma the points are decimal points, as in a comma file.
    auto plain = readFile("Datum;Typ;Wertpapier;Anzahl;Preis\n01.07.2025;Kauf;X;1.234;1e2\n");
    EXPECT_EQ(onlyRow(plain).amount, 1.234);
    EXPECT_EQ(onlyRow(plain).price, 100);
}

TEST(ActivityFile, BadRowsNameTheirColumnAndTheRestReads) {
    struct Case {
        std::string cells;  // type;stock;amount;price;date;currency;fee
        std::string error;
    };
    // Each case gives one error and names the column by the file's own header, such as Art or
    // Menge. "1.5.5" is reported although the date "x" is wrong too, so numbers come before dates.
    // "1.23,4" fails because a group of thousands needs three digits, 31.02.2025 because that day
    // does not exist. The last case ends early: missing cells count as empty ones.
    const Case cases[] = {
        {";X;1;2;01.07.2025;EUR;",
         "Alle Pflichtfelder müssen ausgefüllt werden (Spalte „Art“ ist leer)"},
        {"Kauf;X;;2;;EUR;",
         "Alle Pflichtfelder müssen ausgefüllt werden (Spalte „Menge“ ist leer)"},
        {"Kauf;X;1;2;;EUR;",
         "Alle Pflichtfelder müssen ausgefüllt werden (Spalte „Datum“ ist leer)"},
        {"Kauf;X;1.5.5;2;x;EUR;", "Ungültiger Betrag (Spalte „Menge“: „1.5.5“)"},
        {"Kauf;X;1,5;1.23,4;x;EUR;", "Ungültiger Preis (Spalte „Kurs“: „1.23,4“)"},
        {"Kauf;X;1;2;31.02.2025;EUR;", "Ungültiges Datum (Spalte „Datum“: „31.02.2025“)"},
        {"Kauf;X;1;2;2025-07-01 morgens;EUR;",
         "Ungültiges Datum (Spalte „Datum“: „2025-07-01 morgens“)"},
        {"Tausch;X;1;2;01.07.2025;EUR;",
         "Ungültiger Typ (Spalte „Art“: „Tausch“); erlaubt sind Kauf, Verkauf und Dividende"},
        {"Kauf;X;1;2;01.07.2025;EUR;viel", "Ungültige Gebühr (Spalte „Gebühr“: „viel“)"},
        {"Kauf;X;1;2;01.07.2025;Euro;",
         "Ungültige Währung (Spalte „Währung“: „Euro“); erwartet wird ein Code wie EUR oder USD"},
        // Three letters are not enough: only ISO 4217 codes and GBp, in their letter case.
        {"Kauf;X;1;2;01.07.2025;QQQ;",
         "Ungültige Währung (Spalte „Währung“: „QQQ“); erwartet wird ein Code wie EUR oder USD"},
        {"Kauf;X;1;2;01.07.2025;gbp;",
         "Ungültige Währung (Spalte „Währung“: „gbp“); erwartet wird ein Code wie EUR oder USD"},
        {"Kauf;X;1;2", "Alle Pflichtfelder müssen ausgefüllt werden (Spalte „Datum“ ist leer)"},
    };
    std::string text = "Art;Wertpapier;Menge;Kurs;Datum;Währung;Gebühr\n";
    for (const auto& c : cases) text += c.cells + "\n";
    // A good row after all the bad ones, with currency and fee left empty, shows that those cells
    // are optional and that errors do not stop the reading.
    text += "Kauf;X;1;2;01.07.2025;;\n";
    auto file = readFile(text);
    ASSERT_EQ(file.lines.size(), std::size(cases) + 1);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_FALSE(file.lines[i].row) << cases[i].cells;
        EXPECT_EQ(file.lines[i].error, cases[i].error) << cases[i].cells;
        EXPECT_EQ(file.lines[i].line, i + 2);
    }
    EXPECT_TRUE(file.lines.back().row) << file.lines.back().error;
}

TEST(ActivityFile, WholeFileRefusals) {
    const std::string header = "Datum,Typ,Wertpapier,Anzahl,Preis\n";
    std::string tooMany = header;
    // One row over the limit, as the loop runs up to and including kMaxRows.
    for (std::size_t i = 0; i <= csv::kMaxRows; ++i) tooMany += "2025-07-01,BUY,X,1,2\n";
    struct Case {
        const char* name;
        std::string text;
        std::string message;
    };
    // The binary text is built with its length of 6, as it holds a NUL that would end it early.
    // "St\x81" and "ck" are separate literals because a hex escape takes in every hex digit that
    // follows, and the c would become part of it.
    const Case cases[] = {
        {"empty", "", "Die Datei ist leer."},
        {"only a byte-order mark and blanks", "\xEF\xBB\xBF \r\n", "Die Datei ist leer."},
        // Separators only are empty rows, which leave no header behind.
        {"one comma", ",", "Die Datei ist leer."},
        {"one semicolon", ";", "Die Datei ist leer."},
        {"rows of commas", ",,\r\n,\r\n", "Die Datei ist leer."},
        {"a byte-order mark and a comma", "\xEF\xBB\xBF,", "Die Datei ist leer."},
        {"blanks around a comma", " , \n\n", "Die Datei ist leer."},
        {"binary", std::string("PK\x03\x04\x00\x01", 6) + "\xff\xfe",
         "Die Datei ist keine Textdatei in UTF-8. Bitte speichern Sie die Tabelle als CSV "
         "(UTF-8)."},
        // Neither UTF-8 nor Windows-1252, which leaves 0x81 undefined.
        {"an undefined byte",
         "Datum;Typ;Wertpapier;St\x81"
         "ck;Preis\n",
         "Die Datei ist keine Textdatei in UTF-8. Bitte speichern Sie die Tabelle als CSV "
         "(UTF-8)."},
        {"tabs", "Datum\tTyp\tWertpapier\tAnzahl\tPreis\n2025-07-01\tBUY\tX\t1\t2\n",
         "Die Kopfzeile enthält kein Trennzeichen: Die Spalten müssen durch Komma oder Semikolon "
         "getrennt sein."},
        {"header only", header, "Die Datei enthält nur die Kopfzeile und keine Transaktionen."},
        {"unclosed quote", header + "2025-07-01,BUY,\"X,1,2\n",
         "Zeile 2: Ein Anführungszeichen wird nicht geschlossen"},
        {"10,001 rows", tooMany,
         "Die Datei hat mehr als 10.000 Zeilen. Bitte teilen Sie sie in kleinere Dateien auf."},
    };
    for (const auto& c : cases) {
        auto file = csv::readActivityFile(c.text);
        ASSERT_FALSE(file) << c.name;
        EXPECT_EQ(file.error().message, c.message) << c.name;
    }
    // Exactly the limit is fine.
    tooMany.resize(tooMany.size() - std::string("2025-07-01,BUY,X,1,2\n").size());
    // Cutting the last row leaves kMaxRows of them; the header is not counted.
    EXPECT_EQ(readFile(tooMany).lines.size(), csv::kMaxRows);
}

// The note comes before the fee and taxes here, but after them in the written columns.
model::Activity activity(std::uint64_t id, platform::CivilDate date, std::string type,
                         std::string stock, double amount, double price, std::string currency,
                         std::string note = "", double fee = 0, double taxes = 0) {
    model::Activity a;
    a.ID = id;
    a.Date = platform::midnightUTC(date).value();
    a.Type = std::move(type);
    a.Stock = std::move(stock);
    a.Amount = amount;
    a.Price = price;
    a.Currency = std::move(currency);
    a.Note = std::move(note);
    a.Fee = fee;
    a.Taxes = taxes;
    return a;
}

TEST(ActivityFile, ExportOldestFirstWithFormulaCellsGuarded) {
    // The list is out of order: the first two share a day, and in the export the one with ID 1
    // precedes the one with ID 3.
    std::vector<model::Activity> activities = {
        activity(3, {2025, 7, 1}, "SELL", "=HYPERLINK(\"x\")", 0.1 + 0.2, 1e6, "USD", "+1", 0.5),
        activity(1, {2025, 7, 1}, "BUY", "VOD.L", 100, 12.5, "GBP", "'=already", 0, 2),
        activity(2, {2024, 1, 31}, "DIVIDEND", "@SUM", 1234.5, 0, "EUR", "-\tminus, tab\r\n"),
        activity(4, {2025, 8, 1}, "BUY", "\tTAB", -2, 5e-05, "GBp", "'plain"),
    };
    // A text cell starting with =, +, -, @ or a tab gets an apostrophe, so that a spreadsheet
    // takes it as text. "'=already" gets a second one, because the reader takes one off and would
    // otherwise give "=already". "'plain" has no formula character after its apostrophe and stays
    // as it is. Numbers are not guarded, as -2 shows, and 0.1 + 0.2 is written with enough digits
    // to restore the same double.
    const std::string expected =
        "date,type,stock,amount,price,currency,fee,taxes,note\r\n"
        "2024-01-31,DIVIDEND,'@SUM,1234.5,0,EUR,0,0,\"'-\tminus, tab\r\n\"\r\n"
        "2025-07-01,BUY,VOD.L,100,12.5,GBP,0,2,''=already\r\n"
        "2025-07-01,SELL,\"'=HYPERLINK(\"\"x\"\")\",0.30000000000000004,1e+06,USD,0.5,0,'+1\r\n"
        "2025-08-01,BUY,'\tTAB,-2,5e-05,GBp,0,0,'plain\r\n";
    EXPECT_EQ(csv::writeActivityFile(activities, true), expected);
    // With false the fee and tax columns are left out, so the taxes of 2 on this activity do not
    // appear.
    EXPECT_EQ(csv::writeActivityFile({activities[1]}, false),
              "date,type,stock,amount,price,currency,note\r\n"
              "2025-07-01,BUY,VOD.L,100,12.5,GBP,''=already\r\n");

    // Reading it gives every value back, the guarding apostrophes taken off, the symbols as the
    // system keeps them (trimmed, in capitals).
    auto file = readFile(expected);
    ASSERT_EQ(file.lines.size(), 4u);
    const model::Activity* order[] = {&activities[2], &activities[1], &activities[0],
                                      &activities[3]};
    for (std::size_t i = 0; i < 4; ++i) {
        ASSERT_TRUE(file.lines[i].row) << file.lines[i].error;
        const auto& row = *file.lines[i].row;
        const auto& a = *order[i];
        EXPECT_EQ(row.date, a.Date);
        EXPECT_EQ(row.type, a.Type);
        EXPECT_EQ(row.stock, model::normalizedSymbol(a.Stock));
        EXPECT_EQ(row.amount, a.Amount);
        EXPECT_EQ(row.price, a.Price);
        EXPECT_EQ(row.currency, a.Currency);
        EXPECT_EQ(row.fee, a.Fee);
        EXPECT_EQ(row.taxes, a.Taxes);
        EXPECT_EQ(row.note, a.Note);
    }
}

// Blanks before a formula character do not keep a spreadsheet from running it; every guarded
// text reads back as it was.
TEST(ActivityFile, FormulaGuardLooksPastLeadingBlanks) {
    // The guard goes before the blanks, at the very start of the cell. An apostrophe behind a
    // blank, as in " '=3", does not exempt the text. "a =3" starts with a letter and is left
    // alone. Three blanks are no formula, but need quotes or the reader would trim them to
    // nothing.
    const std::pair<std::string, std::string> cases[] = {
        {" =3", "' =3"},     {"  +1", "'  +1"}, {" '=3", "' '=3"},
        {" \t@x", "' \t@x"}, {"a =3", "a =3"},  {"   ", "\"   \""},
    };
    for (const auto& [note, cell] : cases) {
        std::string text = csv::writeActivityFile(
            {activity(1, {2025, 7, 1}, "BUY", "X", 1, 2, "EUR", note)}, false);
        EXPECT_EQ(text.substr(text.find("EUR,") + 4), cell + "\r\n") << note;
        EXPECT_EQ(readFile(text).lines.at(0).row->note, note) << note;
    }
}

TEST(ActivityFile, DownloadNameOfSafeCharacters) {
    const platform::Time date = platform::midnightUTC({2025, 7, 1}).value();
    // Umlauts and ß are spelled out, ö as oe and ß as ss. A run of other characters becomes one
    // underscore, as ": " does, and is dropped at either end, which takes the leading dots and
    // slashes off "../../etc/passwd". Hyphens stay. A name with nothing left, like "€€€", falls
    // back to Portfolio.
    const std::pair<const char*, const char*> cases[] = {
        {"Depot", "Depot-2025-07-01.csv"},
        {"Mein Depot: Größe", "Mein_Depot_Groesse-2025-07-01.csv"},
        {"../../etc/passwd", "etc_passwd-2025-07-01.csv"},
        {"\"; rm -rf \"", "rm_-rf-2025-07-01.csv"},
        {"€€€", "Portfolio-2025-07-01.csv"},
        {"", "Portfolio-2025-07-01.csv"},
    };
    for (auto [name, file] : cases) EXPECT_EQ(csv::exportFileName(name, date), file) << name;
}

// The list a preview carries to its confirm: codes only, and the mark of a guessed currency,
// also from a list written before there was a mark.
TEST(ActivityFile, CurrencyListKeepsOnlyCodesAndTheGuessMark) {
    std::string list =
        csv::writeCurrencyList({{"AAPL", "USD"}, {"VOD,L", "GBp"}, {"GONE", "EUR", true}});
    // The third cell is written only for a guessed currency, so an unmarked entry has just two
    // cells.
    EXPECT_EQ(list, "AAPL,USD\r\n\"VOD,L\",GBp\r\nGONE,EUR,1\r\n");
    using Entries = std::vector<csv::CarriedCurrency>;
    // Bad entries are dropped without an error and the rest is kept. Out go Euro, ZZZ and usd,
    // which are no codes in this spelling, the entry without a symbol, Y without a currency, and U
    // with a fourth cell. V stays: its empty third cell means no mark.
    EXPECT_EQ(csv::readCurrencyList(list + "X,Euro\r\n,USD\r\nY\r\nZ,ZZZ\r\nW,usd\r\n"
                                           "V,CHF,\r\nU,CHF,1,1\r\n"),
              (Entries{{"AAPL", "USD"}, {"VOD,L", "GBp"}, {"GONE", "EUR", true}, {"V", "CHF"}}));
}

}  // namespace
