/*
 * Turns separated text into records of cells and writes records back in the same form. Reading is
 * a single pass with one index: each round of the outer loop builds a record, each round of the
 * inner loop a cell, and a separator or line end decides which of the two goes on. The functions
 * share no state. A byte-order mark has to be removed before reading, since readTable would take
 * it as part of the first cell and then miss a quote that opens that cell.
 */
#include "internal/csv/table.h"

#include <fmt/format.h>

#include <algorithm>

namespace csv {

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
    return s;
}

}  // namespace

std::string_view withoutByteOrderMark(std::string_view text) {
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    return text;
}

std::optional<char> detectSeparator(std::string_view text) {
    std::size_t commas = 0, semicolons = 0;
    bool quoted = false, seenContent = false;
    for (char c : text) {
        if (c == '"') {
            // A doubled quote flips the state twice and so leaves it as it was.
            quoted = !quoted;
        } else if (!quoted && (c == '\n' || c == '\r')) {
            // Line ends before the first content are passed over, so empty or blank lines above
            // the header do not end the count.
            if (seenContent) break;
        } else if (!quoted && c == ',') {
            ++commas;
        } else if (!quoted && c == ';') {
            ++semicolons;
        }
        if (c != '\n' && c != '\r' && !isBlank(c)) seenContent = true;
    }
    if (commas == 0 && semicolons == 0) return std::nullopt;
    return semicolons > commas ? ';' : ',';
}

platform::Result<Table> readTable(std::string_view text, char separator, std::size_t maxRecords) {
    Table table;
    std::size_t i = 0, line = 1;
    const std::size_t n = text.size();
    // Consumes a line end at i (CRLF, LF or CR) and counts it.
    auto lineEnd = [&] {
        // Reads text[i] unchecked, so callers must make sure that i < n.
        if (text[i] == '\r' && i + 1 < n && text[i + 1] == '\n') ++i;
        ++i;
        ++line;
    };
    while (i < n) {
        Record record;
        record.line = line;
        // Rows mostly have the header's cells.
        if (!table.records.empty()) record.cells.reserve(table.records.front().cells.size());
        bool endOfRecord = false;
        // A separator always leads to another round, even at the end of the text: "a;" gives the
        // cells "a" and "".
        while (!endOfRecord) {
            // Blanks before a quoted cell belong to no cell.
            std::size_t start = i;
            while (i < n && isBlank(text[i])) ++i;
            if (i < n && text[i] == '"') {
                std::string cell;
                const std::size_t openedOn = line;
                ++i;
                while (true) {
                    if (i >= n)
                        return platform::fail(
                            platform::ErrorKind::InvalidInput,
                            fmt::format("Zeile {}: Ein Anführungszeichen wird nicht geschlossen",
                                        openedOn));
                    char c = text[i];
                    if (c == '"') {
                        if (i + 1 < n && text[i + 1] == '"') {
                            cell.push_back('"');
                            i += 2;
                            continue;
                        }
                        ++i;
                        break;
                    }
                    if (c == '\r' || c == '\n') {
                        // The break goes into the cell unchanged, CRLF as two characters, while
                        // the line count still moves on for later records.
                        std::size_t from = i;
                        lineEnd();
                        cell.append(text.substr(from, i - from));
                        continue;
                    }
                    cell.push_back(c);
                    ++i;
                }
                // Whatever stands between the closing quote and the separator is kept as text.
                std::size_t rest = i;
                while (i < n && text[i] != separator && text[i] != '\r' && text[i] != '\n') ++i;
                // With ';' as separator, the cell "ab" c; is read as abc.
                cell.append(trimmed(text.substr(rest, i - rest)));
                record.cells.push_back(std::move(cell));
            } else {
                while (i < n && text[i] != separator && text[i] != '\r' && text[i] != '\n') ++i;
                record.cells.emplace_back(trimmed(text.substr(start, i - start)));
            }
            if (i < n && text[i] == separator) {
                ++i;
                continue;
            }
            if (i < n) lineEnd();
            endOfRecord = true;
        }
        // Spreadsheets write empty rows as separators only.
        if (std::all_of(record.cells.begin(), record.cells.end(),
                        [](const std::string& c) { return c.empty(); }))
            continue;
        // Checked only once a further non-empty record is complete, so trailing empty lines do not
        // set the flag, but an unclosed quote in that surplus record still fails the whole read.
        if (table.records.size() == maxRecords) {
            table.truncated = true;
            break;
        }
        table.records.push_back(std::move(record));
    }
    return table;
}

void appendRecord(std::string& out, std::span<const std::string_view> cells) {
    appendRecord(out, cells, ',');
}

void appendRecord(std::string& out, std::span<const std::string_view> cells, char separator) {
    // The closing zero is needed because find_first_of takes the array as a C string.
    const char special[] = {separator, '"', '\r', '\n', '\0'};
    bool first = true;
    for (std::string_view cell : cells) {
        if (!first) out.push_back(separator);
        first = false;
        // Outer blanks need quotes because readTable trims unquoted cells.
        bool quote = cell.find_first_of(special) != std::string_view::npos ||
                     (!cell.empty() && (isBlank(cell.front()) || isBlank(cell.back())));
        if (!quote) {
            out.append(cell);
            continue;
        }
        out.push_back('"');
        for (char c : cell) {
            // The cell a"b is written as "a""b".
            if (c == '"') out.push_back('"');
            out.push_back(c);
        }
        out.push_back('"');
    }
    // Without cells this leaves a bare line end, which readTable skips.
    out.append("\r\n");
}

}  // namespace csv
