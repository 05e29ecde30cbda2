/*
 * Splits a form body at its boundary into named parts. parseMultipart gets the boundary from the
 * Content-Type through parameter, which also reads each part's Content-Disposition, and then walks
 * the body with a position that stands just past a delimiter at the start of each round. The form
 * is returned once the closing delimiter is reached; a malformed part on the way discards those
 * already read.
 */
#include "internal/platform/multipart.h"

#include <optional>
#include <string>

#include "internal/platform/text.h"

namespace http {

namespace {

using platform::equalsNoCase;
using platform::trimBlanks;

// The value of parameter `name` in a header value such as `form-data; name="a"; filename="b"`,
// unquoted.
std::optional<std::string> parameter(std::string_view value, std::string_view name) {
    std::size_t semi = value.find(';');
    while (semi != std::string_view::npos) {
        value.remove_prefix(semi + 1);
        // On the last parameter semi becomes npos: substr then takes all that is left, and the
        // loop ends after this item.
        semi = value.find(';');
        std::string_view item = trimBlanks(value.substr(0, semi));
        std::size_t eq = item.find('=');
        if (eq == std::string_view::npos || !equalsNoCase(trimBlanks(item.substr(0, eq)), name))
            continue;
        std::string_view v = trimBlanks(item.substr(eq + 1));
        if (v.size() >= 2 && v.front() == '"' && v.back() == '"') {
            std::string out;
            for (std::size_t i = 1; i + 1 < v.size(); ++i) {
                // An escaped character stands for itself: "a\"b" reads a"b. The bound keeps the
                // closing quote from being taken as the escaped character.
                if (v[i] == '\\' && i + 2 < v.size()) ++i;
                out.push_back(v[i]);
            }
            return out;
        }
        return std::string(v);
    }
    return std::nullopt;
}

}  // namespace

MultipartForm parseMultipart(std::string_view contentType, std::string_view body) {
    MultipartForm parts;
    std::string_view type = trimBlanks(contentType.substr(0, contentType.find(';')));
    if (!equalsNoCase(type, "multipart/form-data")) return parts;
    auto boundary = parameter(contentType, "boundary");
    // At most 70 characters, as every client sends them: the delimiter is searched for in the
    // whole body, so its length multiplies the cost of reading it.
    if (!boundary || boundary->empty() || boundary->size() > 70) return parts;
    const std::string delimiter = "--" + *boundary;

    std::size_t pos = body.find(delimiter);
    if (pos == std::string_view::npos) return {};
    pos += delimiter.size();
    while (true) {
        if (body.substr(pos, 2) == "--") return parts;  // the closing delimiter
        if (body.substr(pos, 2) != "\r\n") return {};
        pos += 2;
        std::size_t headersEnd = body.find("\r\n\r\n", pos);
        if (headersEnd == std::string_view::npos) return {};
        FormPart part;
        std::optional<std::string> name;
        // The + 2 takes in the line break of the last header, so the search for eol finds one for
        // every header line.
        for (std::size_t line = pos; line < headersEnd + 2;) {
            std::size_t eol = body.find("\r\n", line);
            std::string_view header = body.substr(line, eol - line);
            line = eol + 2;
            std::size_t colon = header.find(':');
            if (colon == std::string_view::npos) return {};
            std::string_view key = trimBlanks(header.substr(0, colon));
            std::string_view value = trimBlanks(header.substr(colon + 1));
            if (equalsNoCase(key, "Content-Disposition")) {
                name = parameter(value, "name");
                part.filename = parameter(value, "filename").value_or("");
            } else if (equalsNoCase(key, "Content-Type")) {
                part.contentType = std::string(value);
            }
        }
        std::size_t contentStart = headersEnd + 4;
        // The line break before a delimiter is part of it, not of the content. With the boundary
        // "b" and next at 50, pos becomes 50 + 2 + 3 = 55, just past "--b".
        std::size_t next = body.find("\r\n" + delimiter, contentStart);
        if (next == std::string_view::npos || !name) return {};
        part.name = *name;
        part.content = std::string(body.substr(contentStart, next - contentStart));
        parts.add(std::move(part));
        pos = next + 2 + delimiter.size();
    }
}

}  // namespace http
