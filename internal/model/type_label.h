#pragma once
#include <string_view>

namespace model {

// The German word of each stored activity type. Every page, dialog, filter and exported file
// writes a type through this one table, so that a type reads the same wherever a user meets it.
struct TypeLabel {
    std::string_view type;
    std::string_view label;
};
inline constexpr TypeLabel kTypeLabels[] = {{"BUY", "Kauf"},           {"SELL", "Verkauf"},
                                            {"DIVIDEND", "Dividende"}, {"FEE", "Gebühr"},
                                            {"TAX", "Steuer"},         {"SPLIT", "Aktiensplit"}};

// The German word of a stored type; a type the program gives no meaning keeps its stored text.
constexpr std::string_view typeLabel(std::string_view type) {
    for (const TypeLabel& t : kTypeLabels)
        if (t.type == type) return t.label;
    return type;
}

}  // namespace model
