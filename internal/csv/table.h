#pragma once
// Separated text as spreadsheets and brokers write it (RFC 4180): records of cells split by one
// separator character, a cell in double quotes may hold the separator, line breaks and doubled
// quotes. Reading is lenient where files in the wild differ (LF or CR line ends as well as CRLF,
// blanks around cells, a quote inside an unquoted cell taken literally); writing is strict.
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "internal/platform/result.h"

namespace csv {

struct Record {
    std::size_t line = 0;  // the line of the text on which the record begins, from 1
    std::vector<std::string> cells;
};

struct Table {
    std::vector<Record> records;
    // More records followed than were asked for; they were not read.
    bool truncated = false;
};

// The separator of a text whose first non-empty line is a header: ',' or ';', whichever occurs
// more often outside quotes in that line (',' on a tie). Nothing when the line holds neither.
std::optional<char> detectSeparator(std::string_view text);

// The records of `text` (without a byte-order mark), at most `maxRecords` of them. Empty lines
// and rows of empty cells are no records. Unquoted cells lose their surrounding blanks; quoted
// cells keep what the quotes enclose. Fails only on a quote that is never closed, naming the
// line it opened on.
platform::Result<Table> readTable(std::string_view text, char separator, std::size_t maxRecords);

// Appends one record with ',' between the cells and CRLF at its end. A cell is quoted when it
// holds a comma, a quote, a line break or blanks at either end, so that reading gives it back.
void appendRecord(std::string& out, std::span<const std::string_view> cells);
// The same with another separator (';' for German spreadsheets), which is then quoted instead.
void appendRecord(std::string& out, std::span<const std::string_view> cells, char separator);

// A text without the UTF-8 byte-order mark in front.
std::string_view withoutByteOrderMark(std::string_view text);

}  // namespace csv
