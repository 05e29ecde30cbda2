/*
 * Reads single values from the text into record fields, each read starting with the lexer at the
 * value's first character. A null is consumed and leaves the field alone, except in a Value field,
 * which stores it. Every refusal returns the same error, on which decodeStream drops the whole
 * record.
 */
#include "internal/platform/json_stream.h"

#include "internal/platform/json_fast_parse.h"

namespace json {

namespace {

platform::Result<void> mismatch() {
    return std::unexpected(streamMismatch());
}

// A null leaves the field as it is; true when one was read.
bool null(Stream& s) {
    // A misspelt "nul" doesn't move the lexer, so the caller's own check then meets the "n" and
    // refuses it.
    return s.in.peek() == 'n' && s.in.literal("null");
}

}  // namespace

platform::Error streamMismatch() {
    return platform::Error{"json: not read as a stream"};
}

platform::Result<void> read(Stream& s, std::string& out, const Path&) {
    if (null(s)) return {};
    if (s.in.peek() != '"') return mismatch();
    // The lexer appends, so old content must go first.
    out.clear();
    return s.in.string(out) ? platform::Result<void>{} : mismatch();
}

platform::Result<void> read(Stream& s, bool& out, const Path&) {
    if (null(s)) return {};
    if (s.in.peek() == 't' && s.in.literal("true")) {
        out = true;
        return {};
    }
    if (s.in.peek() == 'f' && s.in.literal("false")) {
        out = false;
        return {};
    }
    return mismatch();
}

platform::Result<void> read(Stream& s, double& out, const Path&) {
    if (null(s)) return {};
    lexing::Number n;
    if (!s.in.number(n) || !lexing::toDouble(n, out)) return mismatch();
    return {};
}

platform::Result<void> read(Stream& s, std::int64_t& out, const Path&) {
    if (null(s)) return {};
    lexing::Number n;
    if (!s.in.number(n) || !lexing::toInt64(n, out)) return mismatch();
    return {};
}

platform::Result<void> read(Stream& s, Value& out, const Path&) {
    const char* start = s.in.position();
    // Finds where the value ends, counting the containers already entered; parseFast then builds
    // it from just that slice.
    if (!s.in.skipValue(s.depth)) return mismatch();
    auto value =
        parseFast(std::string_view(start, static_cast<std::size_t>(s.in.position() - start)));
    if (!value) return mismatch();
    out = std::move(*value);
    return {};
}

}  // namespace json
