#include "internal/platform/json_read.h"

#include <algorithm>
#include <limits>
#include <mutex>
#include <optional>
#include <string>

namespace json {

namespace {

using simdjson::dom::element_type;

// A text up to this size is parsed with a parser kept for reuse, whose buffers (about 15 bytes
// per byte of text) then serve the next text: a 16 KB chart parses in 22 µs instead of the 43 µs
// a fresh parser takes. The quote and rate services' answers stay well below it (a year of
// daily prices is some 20 KB); a larger text gets a parser of its own, freed with its Document.
constexpr std::size_t kReusedCapacity = 64 * 1024;
// Parsers kept between texts, for the whole process. Parsing is CPU work and short, so about as
// many are busy at once as cores parse, not as many as there are handler threads: a parser
// kept per thread held 250 KB to 1 MB in each of hundreds of threads, most of the memory of a
// load of a thousand portfolio views, and stayed until the thread ended.
constexpr std::size_t kKeptParsers = 16;

simdjson::dom::parser* newParser(std::size_t capacity) {
    auto* p = new simdjson::dom::parser();
    // The depth is set with the first allocation and kept when the buffers grow.
    if (p->allocate(capacity, kMaxDepth) != simdjson::SUCCESS) {
        delete p;
        return nullptr;
    }
    return p;
}

class KeptParsers {
  public:
    std::unique_ptr<simdjson::dom::parser> take() {
        {
            std::lock_guard lock(mutex_);
            if (!idle_.empty()) {
                auto p = std::move(idle_.back());
                idle_.pop_back();
                return p;
            }
        }
        return std::unique_ptr<simdjson::dom::parser>(newParser(16 * 1024));
    }
    void give(std::unique_ptr<simdjson::dom::parser> p) {
        std::lock_guard lock(mutex_);
        if (idle_.size() < kKeptParsers) idle_.push_back(std::move(p));
    }

  private:
    std::mutex mutex_;
    std::vector<std::unique_ptr<simdjson::dom::parser>> idle_;
};

// Never destroyed: a thread may still parse while the process ends.
KeptParsers& keptParsers() {
    static auto* kept = new KeptParsers();
    return *kept;
}

// The text with ".0" after every integer literal outside strings that lies beyond 64 bits (above
// 2^64 - 1, below -2^63), or nothing when it has none. simdjson's DOM refuses such a literal and
// with it the whole text; nlohmann, the reader before it, took it as the nearest double, which
// is what the literal with a fraction reads as. Our own writer writes a whole double of that size
// without a fraction, so without this its own output would not read back.
std::optional<std::string> withBigIntegersAsFractions(std::string_view text) {
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    std::string out;
    bool changed = false;
    for (std::size_t i = 0; i < text.size();) {
        const char c = text[i];
        if (c == '"') {  // copy the string through its closing quote
            std::size_t end = i + 1;
            while (end < text.size() && text[end] != '"') end += text[end] == '\\' ? 2 : 1;
            end = std::min(end + 1, text.size());
            out.append(text.substr(i, end - i));
            i = end;
            continue;
        }
        if (c != '-' && !digit(c)) {
            out += c;
            ++i;
            continue;
        }
        // A whole number token: sign, digits, then any fraction and exponent, so that the digits
        // of an exponent are never taken for an integer of their own.
        const std::size_t start = i;
        if (c == '-') ++i;
        const std::size_t digitsStart = i;
        while (i < text.size() && digit(text[i])) ++i;
        const std::string_view digits = text.substr(digitsStart, i - digitsStart);
        bool integer = true;
        if (i < text.size() && text[i] == '.') {
            integer = false;
            for (++i; i < text.size() && digit(text[i]);) ++i;
        }
        if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
            integer = false;
            ++i;
            if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
            while (i < text.size() && digit(text[i])) ++i;
        }
        out.append(text.substr(start, i - start));
        const std::string_view largest =
            c == '-' ? std::string_view("9223372036854775808") : "18446744073709551615";
        if (integer && (digits.size() > largest.size() ||
                        (digits.size() == largest.size() && digits > largest))) {
            out += ".0";
            changed = true;
        }
    }
    if (!changed) return std::nullopt;
    return out;
}

platform::Error parseError(simdjson::error_code code) {
    return platform::Error{"json: " + std::string(simdjson::error_message(code))};
}

Value toValue(Element v) {
    switch (v.type()) {
        case element_type::ARRAY: {
            Value out = Value::array();
            simdjson::dom::array list = v.get_array().value_unsafe();
            for (Element e : list) out.push_back(toValue(e));
            return out;
        }
        case element_type::OBJECT: {
            Value out = Value::object();
            // As nlohmann reads a text: the last of a repeated key counts.
            simdjson::dom::object object = v.get_object().value_unsafe();
            for (auto field : object) out[std::string(field.key)] = toValue(field.value);
            return out;
        }
        case element_type::INT64: {
            // nlohmann keeps an integer that is not negative as unsigned.
            std::int64_t i = v.get_int64().value_unsafe();
            return i >= 0 ? Value(static_cast<std::uint64_t>(i)) : Value(i);
        }
        case element_type::UINT64:
            return Value(v.get_uint64().value_unsafe());
        case element_type::DOUBLE:
            return Value(v.get_double().value_unsafe());
        case element_type::STRING:
            return Value(std::string(v.get_string().value_unsafe()));
        case element_type::BOOL:
            return Value(v.get_bool().value_unsafe());
        case element_type::NULL_VALUE:
            break;
    }
    return Value();
}

}  // namespace

std::string kindName(Element v) {
    switch (v.type()) {
        case element_type::NULL_VALUE:
            return "null";
        case element_type::BOOL:
            return "bool";
        case element_type::STRING:
            return "string";
        case element_type::ARRAY:
            return "array";
        case element_type::OBJECT:
            return "object";
        case element_type::INT64:
            return "number " + std::to_string(v.get_int64().value_unsafe());
        case element_type::UINT64:
            return "number " + std::to_string(v.get_uint64().value_unsafe());
        case element_type::DOUBLE:
            return "number " + formatNumber(v.get_double().value_unsafe());
    }
    return "value";
}

platform::Result<void> nullOrWrongKind(Element v, const Path& at, std::string_view wanted) {
    if (v.is_null()) return {};
    return std::unexpected(typeError(kindName(v), at, wanted));
}

platform::Result<std::optional<simdjson::dom::array>> listIn(Element v, const Path& at) {
    simdjson::dom::array list;
    if (v.get_array().get(list) == simdjson::SUCCESS) return list;
    if (v.is_null()) return std::nullopt;
    return std::unexpected(typeError(kindName(v), at, "list"));
}

platform::Result<void> read(Element v, Value& out, const Path&) {
    out = toValue(v);
    return {};
}

Document::Document(std::string_view text) : root_(std::unexpected(platform::Error{})) {
    // nlohmann, the reader before this one, passed over a leading byte-order mark; answers that
    // carry one keep reading.
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    parser_ = text.size() <= kReusedCapacity
                  ? keptParsers().take()
                  : std::unique_ptr<simdjson::dom::parser>(newParser(text.size()));
    simdjson::dom::parser* parser = parser_.get();
    if (parser == nullptr) {
        root_ = std::unexpected(parseError(simdjson::MEMALLOC));
        return;
    }
    Element root;
    auto code = parser->parse(text.data(), text.size()).get(root);
    if (code == simdjson::NUMBER_ERROR) {
        if (auto widened = withBigIntegersAsFractions(text))
            code = parser->parse(widened->data(), widened->size()).get(root);
    }
    if (code != simdjson::SUCCESS)
        root_ = std::unexpected(parseError(code));
    else
        root_ = root;
}

Document::~Document() {
    // Only a parser whose buffers stayed within the reused size goes back: not the own parser
    // of a larger text, nor one that grew for a text widened for its big integers.
    if (parser_ && parser_->capacity() <= kReusedCapacity) keptParsers().give(std::move(parser_));
}

}  // namespace json
