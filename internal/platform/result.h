#pragma once
// Errors are values: every operation that can fail returns Result<T>. The error carries the text
// that the system shows or logs; wrapping adds a prefix ("failed to fetch stock data: " + inner).
#include <expected>
#include <string>
#include <utility>

namespace platform {

// What kind of failure an error is, for callers that act on it (retry, answer "conflict");
// nobody decides by comparing the text.
enum class ErrorKind {
    Other,
    Conflict,     // a unique key already held
    Busy,         // the engine was busy or timed out; the same work may succeed later
    Unavailable,  // the connection to the database was lost
};

struct Error {
    std::string message;
    ErrorKind kind = ErrorKind::Other;

    const std::string& what() const { return message; }
};

// A class rather than an alias so that a result dropped without a look at its error is a
// compiler warning wherever it happens.
template <class T>
class [[nodiscard]] Result : public std::expected<T, Error> {
  public:
    using std::expected<T, Error>::expected;
    Result() = default;
    Result(std::expected<T, Error> e) : std::expected<T, Error>(std::move(e)) {}
};

inline std::unexpected<Error> fail(std::string message, ErrorKind kind = ErrorKind::Other) {
    return std::unexpected(Error{std::move(message), kind});
}

// Prefixes the message of an error, keeping the inner text unchanged after the prefix.
inline std::unexpected<Error> wrap(std::string_view prefix, const Error& inner) {
    return fail(std::string(prefix) + inner.message, inner.kind);
}

}  // namespace platform
