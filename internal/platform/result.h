#pragma once
// Errors are values: every operation that can fail returns Result<T>. The error carries a kind,
// by which callers decide (a handler picks its answer by it), and the text that the system shows
// or logs; wrapping adds a prefix ("failed to fetch stock data: " + inner) and keeps the kind.
#include <expected>
#include <string>
#include <string_view>
#include <utility>

namespace platform {

enum class ErrorKind {
    InvalidInput,  // what was sent or read cannot be used as it is
    NotFound,      // no such row or record
    Forbidden,     // it exists, but not for the one asking
    Conflict,      // it contradicts what is stored (a taken name)
    Unavailable,   // an outside service or resource did not answer usably (the database's
                   // connection lost included)
    Busy,          // the database was busy or timed out; the same work may succeed later
    Internal,      // anything else: storage, rendering, the system itself
};

struct Error {
    std::string message;
    ErrorKind kind = ErrorKind::Internal;

    const std::string& what() const { return message; }
    bool is(ErrorKind k) const { return kind == k; }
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

inline std::unexpected<Error> fail(ErrorKind kind, std::string message) {
    return std::unexpected(Error{std::move(message), kind});
}

// An error of the kind Internal.
inline std::unexpected<Error> fail(std::string message) {
    return fail(ErrorKind::Internal, std::move(message));
}

// Prefixes the message of an error, keeping the inner text unchanged after the prefix and the
// inner kind.
inline std::unexpected<Error> wrap(std::string_view prefix, const Error& inner) {
    return fail(inner.kind, std::string(prefix) + inner.message);
}

}  // namespace platform
