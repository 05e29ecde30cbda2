/*
 * Builds the multipart parts a browser would send for an upload, for the confirm form and for the
 * mapping step, so a test can post them itself. The upload's parts come from the arguments; the
 * other two are read out of a rendered page. That reading is plain text search and not HTML
 * parsing, so it depends on how the page writes its tags, such as double-quoted attributes. Values
 * are unescaped before their line breaks are made CRLF, and a page without the wanted form gives
 * nullopt.
 */
#include "import_form.h"

#include <map>

namespace testsupport {

namespace {

// A text field's value as a browser submits it: every line break CRLF.
std::string asSubmitted(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        // The CR of a CRLF pair is skipped and the LF after it writes both characters. So "a\r\nb"
        // stays as it is, while "a\nb" and "a\rb" both become "a\r\nb".
        if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n') continue;
        if (s[i] == '\r' || s[i] == '\n') {
            out += "\r\n";
            continue;
        }
        out.push_back(s[i]);
    }
    return out;
}

// The text after the first `open` at or past `from`, up to the next `close`, without either
// marker. An empty string means the value is there but empty; nullopt means a marker was not
// found.
std::optional<std::string> between(const std::string& page, const std::string& open,
                                   const std::string& close, std::size_t from = 0) {
    std::size_t start = page.find(open, from);
    if (start == std::string::npos) return std::nullopt;
    start += open.size();
    std::size_t end = page.find(close, start);
    if (end == std::string::npos) return std::nullopt;
    return page.substr(start, end - start);
}

}  // namespace

std::string unescapeHtml(std::string_view s) {
    static const std::pair<std::string_view, char> kEntities[] = {{"&amp;", '&'},  {"&lt;", '<'},
                                                                  {"&gt;", '>'},   {"&#34;", '"'},
                                                                  {"&#39;", '\''}, {"&quot;", '"'}};
    std::string out;
    // One pass from left to right, and what was written is not looked at again: "&amp;lt;" becomes
    // "&lt;" and not "<". An ampersand that begins none of the listed entities is copied as it
    // stands.
    for (std::size_t i = 0; i < s.size();) {
        bool replaced = false;
        if (s[i] == '&')
            for (auto [entity, c] : kEntities)
                if (s.substr(i).starts_with(entity)) {
                    out.push_back(c);
                    i += entity.size();
                    replaced = true;
                    break;
                }
        if (!replaced) out.push_back(s[i++]);
    }
    return out;
}

httplib::MultipartFormDataItems importUpload(std::uint64_t portfolioId, const std::string& file,
                                             const std::string& pasted) {
    // The file part is sent even when no file was chosen, and then its type changes along with its
    // name. The file's content goes out byte for byte; only the pasted text gets CRLF line breaks.
    return {{"portfolio_id", std::to_string(portfolioId), "", ""},
            {"file", file, file.empty() ? "" : "transaktionen.csv",
             file.empty() ? "application/octet-stream" : "text/csv"},
            {"text", asSubmitted(pasted), "", ""}};
}

std::optional<httplib::MultipartFormDataItems> confirmOf(const std::string& page, bool skipErrors,
                                                         bool importDuplicates) {
    // The searches below start at this form, so a field of the same name further up the page is
    // not taken by mistake.
    std::size_t form = page.find(R"(<form action="/portfolio/import" method="POST")");
    if (form == std::string::npos) return std::nullopt;
    auto id = between(page, R"(name="portfolio_id" value=")", "\"", form);
    auto content = between(page, R"(name="content" value=")", "\"", form);
    auto currencies = between(page, R"(name="currencies" value=")", "\"", form);
    // These three fields are required; the mapping fields below are sent only if the page has
    // them.
    if (!id || !content || !currencies) return std::nullopt;
    httplib::MultipartFormDataItems parts = {
        {"portfolio_id", *id, "", ""},
        {"confirm", "1", "", ""},
        {"content", asSubmitted(unescapeHtml(*content)), "", ""},
        {"currencies", asSubmitted(unescapeHtml(*currencies)), "", ""}};
    if (auto mapping = between(page, R"(name="mapping" value=")", "\"", form))
        parts.push_back({"mapping", unescapeHtml(*mapping), "", ""});
    if (page.find(R"(name="mapping_chosen")", form) != std::string::npos)
        parts.push_back({"mapping_chosen", "1", "", ""});
    // A browser leaves an unticked box out of the request altogether, so false adds no part
    // instead of sending a "0".
    if (skipErrors) parts.push_back({"skip_errors", "1", "", ""});
    if (importDuplicates) parts.push_back({"import_duplicates", "1", "", ""});
    return parts;
}

std::optional<httplib::MultipartFormDataItems> mappingStepOf(
    const std::string& page, const std::map<std::string, std::string>& choices) {
    std::size_t form = page.find(R"(<form id="import-mapping")");
    if (form == std::string::npos) return std::nullopt;
    std::size_t end = page.find("</form>", form);
    // Without a closing tag `end` is npos, the length exceeds what is left, and substr takes the
    // rest of the page.
    const std::string body = page.substr(form, end - form);
    httplib::MultipartFormDataItems parts;
    // The choices not used yet. Each is removed when its field takes it, so a name that occurs
    // twice on the page is overridden only the first time, and what remains after both loops
    // matched no field.
    std::map<std::string, std::string> left = choices;
    auto add = [&](const std::string& name, std::string value) {
        if (auto it = left.find(name); it != left.end()) {
            value = it->second;
            left.erase(it);
        }
        parts.push_back({name, value, "", ""});
    };
    // Hidden fields and ticked boxes as they stand.
    for (std::size_t at = body.find("<input"); at != std::string::npos;
         at = body.find("<input", at + 1)) {
        std::string tag = body.substr(at, body.find('>', at) - at);
        auto name = between(tag, "name=\"", "\"");
        auto value = between(tag, "value=\"", "\"");
        // An input lacking a name or a value, such as a bare submit button, adds no part.
        if (!name || !value) continue;
        if (tag.find("type=\"checkbox\"") != std::string::npos) {
            // An unticked box is sent only if the caller names it, and then with the caller's
            // value.
            if (tag.find(" checked") == std::string::npos && !left.contains(*name)) continue;
            // An empty choice unticks the box. It has to be removed from `left` as well, or the
            // last loop would send the name after all, with an empty value.
            if (left.contains(*name) && left[*name].empty()) {
                left.erase(*name);
                continue;
            }
        }
        add(*name, *name == "content" ? asSubmitted(unescapeHtml(*value)) : unescapeHtml(*value));
    }
    // Each selection's chosen option.
    for (std::size_t at = body.find("<select"); at != std::string::npos;
         at = body.find("<select", at + 1)) {
        std::size_t close = body.find("</select>", at);
        std::string select = body.substr(at, close - at);
        auto name = between(select, "name=\"", "\"");
        if (!name) continue;
        std::string value;
        // The marker is found first and then the option tag it belongs to, by searching backwards.
        // Reading the value from that tag onwards keeps the values of earlier options out.
        std::size_t selected = select.find(" selected>");
        if (selected != std::string::npos) {
            std::size_t option = select.rfind("<option", selected);
            value = unescapeHtml(between(select, "value=\"", "\"", option).value_or(""));
        }
        add(*name, value);
    }
    // Choices that match no field of the form are sent too, so a test can post a field the page
    // does not offer.
    for (const auto& [name, value] : left) parts.push_back({name, value, "", ""});
    return parts;
}

}  // namespace testsupport
