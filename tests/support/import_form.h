#pragma once
// The import dialog and the preview's confirm form as a browser sends them: the multipart parts
// of an upload, and the hidden fields read back from a preview page.
#include <httplib.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

// An upload from the dialog: the file (empty content and name when none was chosen), the text
// area and the portfolio.
httplib::MultipartFormDataItems importUpload(std::uint64_t portfolioId, const std::string& file,
                                             const std::string& pasted = "");

// The confirm form of a preview page with the boxes ticked as given, its fields' line breaks
// made CRLF as browsers send them; nothing when the page has no such form.
std::optional<httplib::MultipartFormDataItems> confirmOf(const std::string& previewPage,
                                                         bool skipErrors = false,
                                                         bool importDuplicates = false);

// The mapping step's form as the browser sends it: its fields as the page chose them, each
// named one given the value in `choices` instead (an empty value unticks a box); nothing when the
// page shows no mapping step.
std::optional<httplib::MultipartFormDataItems> mappingStepOf(
    const std::string& page, const std::map<std::string, std::string>& choices = {});

// The text of an element body or attribute value with the page's escapes resolved.
std::string unescapeHtml(std::string_view s);

}  // namespace testsupport
