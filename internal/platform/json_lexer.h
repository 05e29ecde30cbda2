#pragma once
// The lexical layer of the JSON readers: white space, literals, strings and numbers by the rules
// nlohmann's parser applies (RFC 8259; UTF-8 checked by the table of RFC 3629; lone surrogates
// refused), over a text that stays owned by the caller.
#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace json::lexing {

// A number as it stands in the text, its grammar checked.
struct Number {
    std::string_view text;
    bool integral = true;  // no fraction and no exponent
};

// Nesting deeper than this is left to nlohmann, whose parser keeps its own stack.
constexpr int kMaxDepth = 256;

class Lexer {
  public:
    explicit Lexer(std::string_view text) : p_(text.data()), end_(text.data() + text.size()) {}

    void skipSpace() {
        while (p_ != end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) ++p_;
    }
    bool atEnd() const { return p_ == end_; }
    // The next character, or NUL at the end.
    char peek() const { return p_ != end_ ? *p_ : '\0'; }
    // Takes `c` if it is next.
    bool take(char c) {
        if (p_ == end_ || *p_ != c) return false;
        ++p_;
        return true;
    }
    const char* position() const { return p_; }

    // "true", "false" or "null" as `word`, which must be next.
    bool literal(std::string_view word);
    // A string, whose opening quote must be next, decoded and appended to `out`.
    bool string(std::string& out);
    bool number(Number& out);
    // Any value, checked and passed over; `depth` counts the containers it is in.
    bool skipValue(int depth = 0);

  private:
    bool escape(std::string& s);
    bool hex4(unsigned& out);
    bool utf8Sequence(std::string& s);

    const char* p_;
    const char* end_;
};

// The value nlohmann gives a number: an unsigned integer when not negative, a signed one when
// negative, a float only when it does not fit or has a fraction or exponent. False beyond the
// double range, which nlohmann decides for itself (overflow refused, underflow read as 0).
bool numberValue(const Number& n, nlohmann::json& out);
// The number as a double field reads it: exactly the double of numberValue.
bool toDouble(const Number& n, double& out);
// The number as an integer field reads it: integral and within 64 signed bits.
bool toInt64(const Number& n, std::int64_t& out);

}  // namespace json::lexing
