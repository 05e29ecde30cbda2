#pragma once
// Which column of a file gives which value, and what its words for the kinds of transaction
// mean: guessed from the header and the values, chosen or corrected by the user in the mapping
// step, and remembered per user and header line as a short text.
#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "internal/csv/recognition.h"
#include "internal/model/type_label.h"

namespace csv {

// The distinct type words a mapping holds and the mapping step lists at most, and the longest
// word it keeps: a mapping comes back from forms, and every row's word is looked up in it.
inline constexpr std::size_t kMaxTypeWords = 40;
inline constexpr std::size_t kMaxTypeWordBytes = 200;

struct ColumnMapping {
    std::array<std::optional<std::size_t>, kFieldCount> columns;  // by Field
    // The file's type words (as folded by foldedKey) with the stored type each stands for; an
    // empty type skips the row. Words not listed are read by typeOfWord.
    std::vector<std::pair<std::string, std::string>> types;
    DateOrder dateOrder = DateOrder::Unknown;  // of slashed dates
    // A total column is the money that moved: for a purchase price × shares plus fee and taxes,
    // for a sale less them. Off: the total is price × shares alone.
    bool totalIncludesCosts = true;

    std::optional<std::size_t>& column(Field f) { return columns[static_cast<std::size_t>(f)]; }
    const std::optional<std::size_t>& column(Field f) const {
        return columns[static_cast<std::size_t>(f)];
    }
    // The stored type of a file's word ("" to skip it), or nothing when it is not known.
    std::optional<std::string> typeOf(std::string_view word) const;
    void setType(std::string_view word, std::string type);

    friend bool operator==(const ColumnMapping&, const ColumnMapping&) = default;
};

// The mapping as one line of text for a form field or the storage, and back; nothing for a text
// that is no mapping (or one naming a column beyond `columnCount`).
std::string mappingText(const ColumnMapping& m);
std::optional<ColumnMapping> mappingFromText(std::string_view text, std::size_t columnCount);

// The stored types the mapping step offers for a type word, with their labels; "" is "Zeile
// überspringen".
struct TypeChoice {
    std::string_view type;
    std::string_view label;
};
constexpr TypeChoice typeChoice(std::string_view type) {
    return {type, model::typeLabel(type)};
}
inline constexpr TypeChoice kTypeChoices[] = {typeChoice("BUY"),      typeChoice("SELL"),
                                              typeChoice("DIVIDEND"), typeChoice("FEE"),
                                              typeChoice("TAX"),      {"", "Zeile überspringen"}};
bool isTypeChoice(std::string_view type);

}  // namespace csv
