/*
 * Translates the file's type words through a column mapping and turns the mapping into one record
 * of text and back. A word is folded by foldedKey both when it is stored and when it is looked up,
 * so differently written spellings meet in one entry. The text is a flat run of tagged cells, such
 * as c, date, 0, t, kauf, BUY, o, d, k, 1. The reader walks it tag by tag and gives up the whole
 * mapping at the first cell that does not fit.
 */
#include "internal/csv/column_mapping.h"

#include <charconv>

#include "internal/csv/table.h"

namespace csv {

namespace {

// The whole text must be digits: "12" gives 12, while "12x", "-1", an empty text and a number too
// large for size_t give nothing.
std::optional<std::size_t> indexOf(std::string_view text) {
    std::size_t v = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return v;
}

}  // namespace

bool isTypeChoice(std::string_view type) {
    for (const auto& c : kTypeChoices)
        if (c.type == type) return true;
    return false;
}

// The mapping's own entries come before the built-in words, so a user's choice can override what
// typeOfWord would say, even with "" to skip the row.
std::optional<std::string> ColumnMapping::typeOf(std::string_view word) const {
    std::string key = foldedKey(word);
    for (const auto& [w, type] : types)
        if (w == key) return type;
    return typeOfWord(word);
}

void ColumnMapping::setType(std::string_view word, std::string type) {
    std::string key = foldedKey(word);
    for (auto& [w, t] : types)
        if (w == key) {
            t = std::move(type);
            return;
        }
    types.emplace_back(std::move(key), std::move(type));
}

// One record of cells: "c", field, column ... then "t", word, type ... then "o", date order,
// "k", whether the total includes costs. The record format keeps any word intact.
std::string mappingText(const ColumnMapping& m) {
    std::vector<std::string> cells;
    for (Field f : kFields)
        if (const auto& c = m.column(f)) {
            cells.emplace_back("c");
            cells.emplace_back(fieldKey(f));
            cells.push_back(std::to_string(*c));
        }
    for (const auto& [word, type] : m.types) {
        cells.emplace_back("t");
        cells.push_back(word);
        cells.push_back(type);
    }
    // Written even for an empty mapping, so the record always has cells.
    cells.emplace_back("o");
    cells.emplace_back(m.dateOrder == DateOrder::DayFirst     ? "d"
                       : m.dateOrder == DateOrder::MonthFirst ? "m"
                                                              : "");
    cells.emplace_back("k");
    cells.emplace_back(m.totalIncludesCosts ? "1" : "0");
    std::vector<std::string_view> views(cells.begin(), cells.end());
    std::string out;
    appendRecord(out, views);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

std::optional<ColumnMapping> mappingFromText(std::string_view text, std::size_t columnCount) {
    auto table = readTable(text, ',', 1);
    if (!table || table->records.size() != 1) return std::nullopt;
    const auto& cells = table->records[0].cells;
    ColumnMapping m;
    for (std::size_t i = 0; i < cells.size();) {
        const std::string& tag = cells[i];
        if ((tag == "c" || tag == "t") && i + 2 < cells.size()) {
            if (tag == "c") {
                auto f = fieldOfKey(cells[i + 1]);
                auto c = indexOf(cells[i + 2]);
                // Columns count from 0: with a columnCount of 9, 8 is the last one accepted.
                if (!f || !c || *c >= columnCount) return std::nullopt;
                m.column(*f) = *c;
            } else {
                // The limit is tested before the word is stored, so the 41st entry fails even if
                // it repeats an earlier word.
                if (!isTypeChoice(cells[i + 2]) || cells[i + 1].empty() ||
                    cells[i + 1].size() > kMaxTypeWordBytes || m.types.size() == kMaxTypeWords)
                    return std::nullopt;
                m.setType(cells[i + 1], cells[i + 2]);
            }
            i += 3;
        } else if (tag == "o" && i + 1 < cells.size()) {
            m.dateOrder = cells[i + 1] == "d"   ? DateOrder::DayFirst
                          : cells[i + 1] == "m" ? DateOrder::MonthFirst
                                                : DateOrder::Unknown;
            i += 2;
        } else if (tag == "k" && i + 1 < cells.size()) {
            m.totalIncludesCosts = cells[i + 1] != "0";
            i += 2;
        } else {
            // An unknown tag ends here, and so does a known one whose values are cut off.
            return std::nullopt;
        }
    }
    return m;
}

}  // namespace csv
