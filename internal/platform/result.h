#pragma once
// Errors are values: every operation that can fail returns Result<T>. The error carries the text
// that the system shows or logs; wrapping adds a prefix ("failed to fetch stock data: " + inner).
#include <expected>
#include <string>
#include <utility>

namespace platform {

struct Error {
    std::string message;

    const std::string& what() const { return message; }
};

template <class T>
using Result = std::expected<T, Error>;

inline std::unexpected<Error> fail(std::string message) {
    return std::unexpected(Error{std::move(message)});
}

// Prefixes the message of an error, keeping the inner text unchanged after the prefix.
inline std::unexpected<Error> wrap(std::string_view prefix, const Error& inner) {
    return fail(std::string(prefix) + inner.message);
}

}  // namespace platform
