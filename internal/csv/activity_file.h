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
// Read: columns found by their header name in German or English, in any order and letter case;
// unknown columns ignored. The separator is a comma or a semicolon, whichever the header row
// uses. Dates yyyy-mm-dd or dd.mm.yyyy. Numbers as the forms take them (1234.56); a semicolon
// file whose number cells hold a comma anywhere uses the German style throughout (1.234,56 or
// 1234,56: points group thousands, the comma is the decimal separator). A byte-order mark is
// ignored.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/model/activity.h"
#include "internal/platform/result.h"

namespace csv {

// Rows a file may hold, the header not counted.
inline constexpr std::size_t kMaxRows = 10000;

// A row of the file read into values, before the program decides its currency and stored price.
struct ImportRow {
    platform::Time date;  // midnight UTC
    std::string type;     // "BUY", "SELL", "DIVIDEND", "FEE" or "TAX"
    std::string stock;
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
    std::string error;             // what is wrong with the row, naming the column
};

struct ImportFile {
    std::vector<ImportLine> lines;
    bool hasCurrencyColumn = false;
    bool hasFeeOrTaxes = false;  // some row carries a fee or taxes other than 0
};

// Reads a whole file. A file that cannot be read as one (not UTF-8 text, no recognisable header,
// a missing required column, no rows, more than kMaxRows rows, an unclosed quote) fails with one
// message for the user; a bad row is an ImportLine with its error.
platform::Result<ImportFile> readActivityFile(std::string_view text);

// The file of the given activities, oldest first (by date, then by id).
std::string writeActivityFile(std::vector<model::Activity> activities, bool withFeeAndTaxes);

// The download name of a portfolio's file: its name reduced to letters, digits, "-" and "_"
// (umlauts spelt out, other runs of characters as one "_"), then the date: Depot-2025-07-01.csv.
std::string exportFileName(std::string_view portfolioName, const platform::Time& date);

// A small two-column file (symbol, currency) that carries the currencies a preview showed.
std::string writeCurrencyList(const std::vector<std::pair<std::string, std::string>>& currencies);
// Its entries; entries whose currency is no known code are left out.
std::vector<std::pair<std::string, std::string>> readCurrencyList(std::string_view text);

}  // namespace csv
