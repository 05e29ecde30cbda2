/*
 * Parses a JSON text into a Value in one forward pass, giving nullopt without a reason when the
 * text is not accepted. value() chooses by the next character, and object() and array() call it
 * back for their contents. All of them advance the same Lexer, so the order of the calls is the
 * grammar. A false return travels straight up, and parseFast() drops the part-built result.
 */
#include "internal/platform/json_fast_parse.h"

#include <string>
#include <utility>

#include "internal/platform/json_lexer.h"

namespace json {

namespace {

using Value = nlohmann::json;
using lexing::Lexer;

// Builds the document value by value, as nlohmann's parser does.
class Builder {
  public:
    explicit Builder(std::string_view text) : in_(text) {}

    bool document(Value& out) {
        in_.skipSpace();
        if (!value(out, 0)) return false;
        in_.skipSpace();
        // Anything but space after the first value fails the parse, as in "1 2".
        return in_.atEnd();
    }

  private:
    // Expects leading space to be skipped already. `depth` counts the containers around the value:
    // in [[1]] the outer array gets 1 and the inner one 2.
    bool value(Value& out, int depth) {
        switch (in_.peek()) {
            case '{':
                return object(out, depth + 1);
            case '[':
                return array(out, depth + 1);
            case '"': {
                std::string s;
                if (!in_.string(s)) return false;
                out = std::move(s);
                return true;
            }
            case 't':
                out = true;
                return in_.literal("true");
            case 'f':
                out = false;
                return in_.literal("false");
            case 'n':
                out = nullptr;
                return in_.literal("null");
            default: {
                lexing::Number n;
                return in_.number(n) && lexing::numberValue(n, out);
            }
        }
    }

    bool object(Value& out, int depth) {
        // Checked before going deeper, which bounds the recursion and so the stack used.
        if (depth > lexing::kMaxDepth) return false;
        // The result can be ignored, because value() has already seen the brace through peek().
        in_.take('{');
        out = Value::object();
        auto& members = out.get_ref<Value::object_t&>();
        in_.skipSpace();
        if (in_.take('}')) return true;
        std::string key;
        while (true) {
            key.clear();
            if (in_.peek() != '"' || !in_.string(key)) return false;
            in_.skipSpace();
            if (!in_.take(':')) return false;
            in_.skipSpace();
            Value item;
            if (!value(item, depth)) return false;
            members.insert_or_assign(key, std::move(item));  // the last of a repeated key wins
            in_.skipSpace();
            if (in_.take('}')) return true;
            if (!in_.take(',')) return false;
            // The loop then demands a quote, so a trailing comma as in {"a":1,} fails.
            in_.skipSpace();
        }
    }

    bool array(Value& out, int depth) {
        if (depth > lexing::kMaxDepth) return false;
        in_.take('[');
        out = Value::array();
        auto& items = out.get_ref<Value::array_t&>();
        in_.skipSpace();
        if (in_.take(']')) return true;
        while (true) {
            // The element is parsed in place; the reference stays valid because this array does
            // not grow until value() returns.
            items.emplace_back();
            if (!value(items.back(), depth)) return false;
            in_.skipSpace();
            if (in_.take(']')) return true;
            if (!in_.take(',')) return false;
            in_.skipSpace();
        }
    }

    Lexer in_;
};

}  // namespace

std::optional<nlohmann::json> parseFast(std::string_view text) {
    Value out;
    if (!Builder(text).document(out)) return std::nullopt;
    return out;
}

}  // namespace json
