/*
 * Exercises the plain data types of a request and an answer without a server. Header fields form
 * an ordered list that may repeat a name, and the answer helpers set the body, its content type
 * and the status together. Form lookup draws on the same request's headers, query, body and
 * multipart parts.
 */
#include <gtest/gtest.h>

#include <string>

#include "internal/platform/http.h"

TEST(HttpTypes, HeaderFieldsCompareNamesWithoutCaseAndKeepTheirOrder) {
    http::Headers h;
    h.add("Set-Cookie", "a=1");
    h.add("Content-Type", "text/plain");
    h.add("set-cookie", "b=2");
    EXPECT_EQ(h.count("SET-COOKIE"), 2u);
    EXPECT_EQ(h.value("Set-Cookie"), "a=1");
    // The index counts from 0 among the fields of that name. Past the last one, find() gives
    // nothing, and value() gives an empty text for a missing name.
    EXPECT_EQ(h.value("Set-Cookie", 1), "b=2");
    EXPECT_FALSE(h.find("Set-Cookie", 2));
    EXPECT_EQ(h.value("Missing"), "");

    // set() replaces every field of the name, wherever they stood, by one at the end.
    h.set("SET-cookie", "c=3");
    ASSERT_EQ(h.size(), 2u);
    EXPECT_EQ(h.begin()->name, "Content-Type");
    EXPECT_EQ(h.value("set-cookie"), "c=3");
    h.remove("content-type");
    EXPECT_FALSE(h.contains("Content-Type"));
    EXPECT_EQ(h.size(), 1u);
}

TEST(HttpTypes, AnAnswerHasOneContentTypeAndEitherABodyOrAStream) {
    http::Response res;
    res.setBody("one", "text/plain");
    http::htmlAnswer(res, "<p>two</p>");
    EXPECT_EQ(res.headers.count("Content-Type"), 1u);
    EXPECT_EQ(res.headers.value("Content-Type"), "text/html; charset=utf-8");

    // Preparing a stream clears the body set before, so an answer never carries both.
    res.streamBody("text/html; charset=utf-8", [](const html::Sink& sink) { return sink("x"); });
    EXPECT_TRUE(res.body.empty());
    ASSERT_TRUE(res.stream);
    http::errorAnswer(res, 404, "Nicht gefunden");
    EXPECT_FALSE(res.stream) << "an error answer replaces a prepared stream";
    EXPECT_EQ(res.status, 404);
    EXPECT_EQ(res.body, "Nicht gefunden\n");
    EXPECT_EQ(res.headers.value("X-Content-Type-Options"), "nosniff");
}

TEST(HttpTypes, FormValuesComeFromTheEncodedBodyThenTheQueryThenAMultipartBody) {
    http::Request req;
    req.query = "a=query&b=query";
    req.body = "a=body";
    // Without the form content type the body is not read as a form.
    EXPECT_EQ(http::formValue(req, "a"), "query");
    // The content type is recognised in any case and with its charset parameter.
    req.headers.add("Content-Type", "Application/X-WWW-Form-Urlencoded; charset=utf-8");
    EXPECT_EQ(http::formValue(req, "a"), "body");
    EXPECT_EQ(http::formValue(req, "b"), "query");
    req.multipart.add({"c", "", "", "part"});
    // The file name, the second member, marks this part as an upload; the part above has none and
    // counts as a form value.
    req.multipart.add({"file", "x.csv", "text/csv", "1;2"});
    EXPECT_EQ(http::formValue(req, "c"), "part");
    EXPECT_EQ(http::formValue(req, "file"), "") << "an upload is no form value";
    EXPECT_EQ(http::queryValue(req, "a"), "query");
    EXPECT_EQ(http::queryValue(req, "c"), "");
}
