#pragma once
// Reading a multipart/form-data request body into its parts.
#include <string_view>

#include "internal/platform/http.h"

namespace http {

// The parts of `body` sent with the Content-Type `contentType`, by field name. Empty when the
// type is not multipart/form-data with a boundary or the body is malformed: such a form simply
// has no values, as for a client that sent none.
MultipartForm parseMultipart(std::string_view contentType, std::string_view body);

}  // namespace http
