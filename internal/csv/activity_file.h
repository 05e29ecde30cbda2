#pragma once
// The transaction file of a portfolio: what the export writes and the import reads.
//
// Written: RFC 4180 (comma, double-quote quoting, CRLF), UTF-8, the header row
// date,type,stock,amount,price,currency,fee,taxes,note (the program that keeps no fee and taxes
// leaves those two columns out), dates yyyy-mm-dd, numbers in the shortest form that reads back
// exactly, with a point. Text cells that a spreadsheet would run as a formula (first character
// after any blanks = + - @, tab or CR) get a leading apostrophe, which the reader takes off
// again.
//
// Read: the file as it comes from a broker or another tracker (see recognition.h): UTF-8,
// UTF-16 or Windows-1252; comma or semicolon; columns found by their header's synonyms in German
// or English, in any order, or by a mapping the user chose; unknown columns ignored. A semicolon
// file whose number cells hold a comma anywhere writes its decimals with a comma.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/csv/column_mapping.h"
#include "internal/model/activity.h"
#include "internal/platform/result.h"

namespace csv {

// Rows a file may hold, the header not counted.
inline constexpr std::size_t kMaxRows = 10000;

// A row of the file read into values, before the program decides its currency and stored price.
struct ImportRow {
    platform::Time date;  // midnight UTC
    std::string type;     // "BUY", "SELL", "DIVIDEND", "FEE" or "TAX"
    std::string stock;    // empty when the row names its security by ISIN or WKN only
    std::string isin;
    double amount = 0;
    double price = 0;
    std::string currency;  // empty when the file names none for the row
    double fee = 0;
    double taxes = 0;
    std::string note;
};

struct ImportLine {
    std::size_t line = 0;          // where the row begins in the file, from 1
    std::optional<ImportRow> row;  // the values, or
    std::string error;             // what is wrong with the row, naming the column, or
    bool skipped = false;          // a row whose type the mapping skips (cash movements)
};

// A word of the file's type column, once for all its spellings.
struct TypeWord {
    std::string word;                 // as the file writes it first
    std::optional<std::string> type;  // what it stands for ("" skips), nothing when unknown
    std::size_t rows = 0;
};

struct ImportFile {
    std::vector<ImportLine> lines;  // empty while a required column is missing
    bool hasCurrencyColumn = false;
    bool hasFeeOrTaxes = false;  // some row carries a fee or taxes other than 0
    std::size_t skippedRows = 0;

    std::string text;  // the file's text in UTF-8, as read (what a preview carries on)
    std::vector<std::string> headers;               // the header row's cells
    std::vector<std::vector<std::string>> samples;  // the first rows' cells, for the mapping step
    std::string headerLine;   // the header as one key, by which a chosen mapping is remembered
    ColumnMapping mapping;    // as used: the one given, or the guess
    std::string_view layout;  // the name of a known layout the header line was recognised as
    std::vector<TypeWord> typeWords;
    std::vector<Field> missing;     // required fields without a column
    bool dateOrderUnknown = false;  // slashed dates, and nothing tells the order of day and month
    bool tooManyTypeWords = false;  // more distinct words than the mapping step lists

    // Whether the user has to choose before the rows can be read as meant: a required column
    // is missing, the order of day and month is open, or most rows' type words are unknown.
    bool needsMapping() const;
    bool hasUnknownTypeWords() const;
};

// Reads a whole file with the given mapping, or with the guess from its header and values. A
// file that cannot be read as one (not text, no recognisable header line, no rows, more than
// kMaxRows rows, an unclosed quote, rows separated otherwise than the header) fails with one
// message for the user; a bad row is an ImportLine with its error.
platform::Result<ImportFile> readActivityFile(std::string_view bytes,
                                              const ColumnMapping* chosen = nullptr);

// The file of the given activities, oldest first (by date, then by id).
std::string writeActivityFile(std::vector<model::Activity> activities, bool withFeeAndTaxes);

// The same for German spreadsheets: semicolons, decimal commas, dd.mm.yyyy, German header and
// type words, UTF-8 with the byte-order mark by which such spreadsheets know it. Reads back through
// readActivityFile.
std::string writeGermanActivityFile(std::vector<model::Activity> activities, bool withFeeAndTaxes);

// The download name of a portfolio's file: its name reduced to letters, digits, "-" and "_"
// (umlauts spelt out, other runs of characters as one "_"), then the date: Depot-2025-07-01.csv.
std::string exportFileName(std::string_view portfolioName, const platform::Time& date);

// The currency a preview showed for a symbol, and whether it is the base currency put in for
// want of the quote service's answer.
struct CarriedCurrency {
    std::string stock;
    std::string currency;
    bool estimated = false;

    friend bool operator==(const CarriedCurrency&, const CarriedCurrency&) = default;
};
// A small file (symbol, currency, and "1" in a third cell where the currency is a guess) that
// carries the currencies a preview showed.
std::string writeCurrencyList(const std::vector<CarriedCurrency>& currencies);
// Its entries; entries whose currency is no known code are left out.
std::vector<CarriedCurrency> readCurrencyList(std::string_view text);

}  // namespace csv
