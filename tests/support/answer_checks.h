#pragma once
// Checks of the answers every route shares: the plain-text error answer and the JSON answer.
#include <httplib.h>

#include <cstddef>
#include <functional>
#include <span>
#include <string>

namespace testsupport {

// The answer is the plain-text error answer with this status and message (one line, no sniffing).
void expectError(const httplib::Result& r, int status, const std::string& message);
// The answer is a 200 JSON answer with exactly this body.
void expectJson(const httplib::Result& r, const std::string& body);

// A request and the error answer it must get.
struct RefusalCase {
    const char* name;
    std::function<httplib::Result()> request;
    int status;
    const char* message;
};
// Sends each request in turn and checks its answer with expectError, naming the case that fails.
void expectRefusals(std::span<const RefusalCase> cases);

// The body of an answer with this status (a failed check names the body).
std::string bodyOf(const httplib::Result& r, int status = 200);
// The body of a 200 HTML page.
std::string pageBody(const httplib::Result& r);

// How often `needle` occurs in `haystack`, without overlaps.
std::size_t occurrences(const std::string& haystack, const std::string& needle);

}  // namespace testsupport
