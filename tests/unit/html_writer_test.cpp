/*
 * Text, attributes, links and script strings are written through html::Writer and compared with
 * the exact markup that comes out. The writer's calls chain and append in order: raw() passes
 * markup as it is, while the other calls escape for the place they write to. A writer either keeps
 * its output for view() or hands it in chunks to a sink. Its first failure, from a component or
 * the sink, stays in status() and makes later writes do nothing.
 */
#include "internal/platform/html.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The same five characters are escaped in an attribute and in text, the quotes as numeric
// references. The markup given to raw() keeps its own angle brackets.
TEST(HtmlWriter, TextAndAttributesEscapeAllFiveCharacters) {
    html::Writer w;
    w.raw("<p").attr("title", R"(a&b<c>"d"'e')").raw(">").text(R"(<script>"x" & 'y'</script>)");
    w.raw("</p>");
    EXPECT_EQ(w.view(),
              "<p title=\"a&amp;b&lt;c&gt;&#34;d&#34;&#39;e&#39;\">"
              "&lt;script&gt;&#34;x&#34; &amp; &#39;y&#39;&lt;/script&gt;</p>");
}

TEST(HtmlWriter, PlainTextAndMultibyteTextPassUnchanged) {
    html::Writer w;
    // The largest 64-bit unsigned value would come out as -1 if it passed through a signed type.
    // Numbers get no separator, so the -7 follows directly.
    w.text("Übersicht € 12 – ok").number(std::uint64_t{18446744073709551615u}).number(-7);
    EXPECT_EQ(w.view(), "Übersicht € 12 – ok18446744073709551615-7");
}

TEST(HtmlWriter, UrlCheckKeepsSafeUrlsAndReplacesTheRest) {
    struct Case {
        const char* url;
        bool safe;
    };
    // A scheme is what stands before a colon with no slash ahead of it, which is why
    // "/path/with:colon" is kept as a path. Case does not matter, and blanks, tabs or line breaks
    // in or before a scheme do not hide it. An empty scheme is refused.
    const Case cases[] = {
        {"/portfolio/7", true},
        {"#", true},
        {"", true},
        {"details?stock=AAPL", true},
        {"/details?stock=A%26B", true},
        {"?q=1", true},
        {"//cdn.example.org/x.js", true},
        {"http://example.org/a:b", true},
        {"HTTPS://example.org", true},
        {"mailto:someone@example.org", true},
        {"tel:+49301234", true},
        {"/path/with:colon", true},
        {"javascript:alert(1)", false},
        {"JavaScript:alert(1)", false},
        {"  javascript:alert(1)", false},
        {"java\tscript:alert(1)", false},
        {"\njavascript:alert(1)", false},
        {"data:text/html;base64,PHNjcmlwdD4=", false},
        {"vbscript:msgbox", false},
        {"file:///etc/passwd", false},
        {"ftp://example.org", false},
        {":nothing", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(html::isSafeUrl(c.url), c.safe) << c.url;
        html::Writer w;
        w.href(c.url);
        // A refused URL is replaced by a fixed one, so the attribute is written either way. The
        // blank before href comes from the writer.
        std::string expected = std::string(" href=\"") +
                               (c.safe ? html::escape(c.url) : std::string(html::kUnsafeUrl)) +
                               "\"";
        EXPECT_EQ(w.view(), expected) << c.url;
    }
}

// Passing the URL check does not replace escaping: the quote would otherwise end the attribute and
// the bracket the tag.
TEST(HtmlWriter, HrefEscapesWhatItKeeps) {
    html::Writer w;
    w.href("/details?stock=A&B\"><x");
    EXPECT_EQ(w.view(), " href=\"/details?stock=A&amp;B&#34;&gt;&lt;x\"");
}

TEST(HtmlWriter, ScriptStringCannotEndTheStringOrTheScript) {
    html::Writer w;
    w.scriptString("a\"b\\c</script><!--&\n\x01\u2028\u2029é");
    EXPECT_EQ(w.view(), R"("a\"b\\c\u003c/script\u003e\u003c!--\u0026\n\u0001\u2028\u2029é")");
}

TEST(HtmlWriter, RenderingStopsAtTheFirstFailureAndKeepsWhatWasWritten) {
    int laterCalls = 0;
    html::Component failing = [](html::Writer& w) -> platform::Result<void> {
        w.raw("<b>");
        return platform::fail("disk full");
    };
    html::Component later = [&](html::Writer& w) -> platform::Result<void> {
        ++laterCalls;
        w.raw("<i>");
        return {};
    };
    html::Writer w;
    // The failing component's "<b>" is kept, but the calls after it add nothing, and the later
    // component is not even called.
    w.raw("<div>").render(failing).raw("after").render(later).text("x");
    ASSERT_FALSE(w.status());
    EXPECT_EQ(w.status().error().message, "disk full");
    EXPECT_EQ(w.view(), "<div><b>");
    EXPECT_EQ(laterCalls, 0);

    // Rendering to a string gives the error instead of the partial "<b>".
    auto whole = html::renderToString(failing);
    ASSERT_FALSE(whole);
    EXPECT_EQ(whole.error().message, "disk full");
}

TEST(HtmlWriter, StreamingWriterSendsChunksAndReportsAFailedSink) {
    std::string sent;
    int calls = 0;
    html::Writer w(
        [&](std::string_view chunk) -> platform::Result<void> {
            if (++calls == 3) return platform::fail("broken pipe");
            sent.append(chunk);
            return {};
        },
        8);
    // Each write has 10 bytes, more than the limit of 8, so both reach the sink without a flush.
    w.raw("0123456789").text("abcdefghij");
    EXPECT_TRUE(w.status());
    EXPECT_EQ(sent, "0123456789abcdefghij");
    // 5 bytes stay below the limit and wait; 3 more make 8 and trigger the third call, which fails
    // before it appends.
    w.raw("12345").raw("678");  // the third chunk fails
    ASSERT_FALSE(w.status());
    EXPECT_EQ(w.status().error().message, "broken pipe");
    w.raw("more");
    // A flush after the failure reports it again and sends neither the waiting bytes nor "more".
    EXPECT_FALSE(w.flush());
    EXPECT_EQ(sent, "0123456789abcdefghij");
}

}  // namespace
