/*
 * Trims blanks, tabs and line breaks at both ends and capitalises only a to z, independent of
 * locale. Inner blanks stay: " brk b" gives "BRK B".
 */
#include "internal/model/symbol.h"

namespace model {

std::string normalizedSymbol(std::string_view entered) {
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!entered.empty() && blank(entered.front())) entered.remove_prefix(1);
    while (!entered.empty() && blank(entered.back())) entered.remove_suffix(1);
    std::string out(entered);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

}  // namespace model
