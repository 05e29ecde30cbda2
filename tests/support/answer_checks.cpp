/*
 * Checks HTTP answers through GoogleTest and reports mismatches as test failures. The helpers that
 * return a body use non-fatal checks, since fatal ones need a void function, and give an empty
 * string when no answer came.
 */
#include "answer_checks.h"

#include <gtest/gtest.h>

namespace testsupport {

void expectError(const httplib::Result& r, int status, const std::string& message) {
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, status);
    EXPECT_EQ(r->body, message + "\n");
    EXPECT_EQ(r->get_header_value("Content-Type"), "text/plain; charset=utf-8");
    EXPECT_EQ(r->get_header_value("X-Content-Type-Options"), "nosniff");
}

// A case without an answer ends only its own expectError call, so the remaining cases still run.
void expectRefusals(std::span<const RefusalCase> cases) {
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.name);
        expectError(c.request(), c.status, c.message);
    }
}

void expectJson(const httplib::Result& r, const std::string& body) {
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
    EXPECT_EQ(r->get_header_value("Content-Type"), "application/json");
    EXPECT_EQ(r->body, body);
}

std::string bodyOf(const httplib::Result& r, int status) {
    EXPECT_TRUE(r);
    if (!r) return {};
    EXPECT_EQ(r->status, status) << r->body;
    return r->body;
}

std::string pageBody(const httplib::Result& r) {
    std::string body = bodyOf(r);
    if (r) {
        EXPECT_EQ(r->get_header_value("Content-Type"), "text/html; charset=utf-8");
    }
    return body;
}

// Each search resumes behind the last match, so "aa" is found twice in "aaaa", at 0 and 2. The
// needle must not be empty, because its length is the step forward.
std::size_t occurrences(const std::string& haystack, const std::string& needle) {
    std::size_t n = 0;
    for (auto at = haystack.find(needle); at != std::string::npos;
         at = haystack.find(needle, at + needle.size()))
        ++n;
    return n;
}

}  // namespace testsupport
