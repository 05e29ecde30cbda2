/*
 * Captures standard output and compares it with the exact lines the logger should print. One test
 * sends the same value through the string, view and C string forms, so that control characters
 * cannot start a new line or steer a terminal. The other fixes the order in which batched lines,
 * nested batches and a second thread's line appear.
 */
#include "internal/platform/log.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "test_server.h"

TEST(LogLines, ControlCharactersOfValuesAreEscaped) {
    struct Case {
        std::string value;
        std::string logged;
    };
    const Case cases[] = {
        {"anna", "anna"},
        {"anna\nDatabase migrations completed successfully",
         "anna\\nDatabase migrations completed successfully"},
        {"x\r\n", "x\\r\\n"},
        {"\x1b[31mrot\x1b[0m", "\\x1b[31mrot\\x1b[0m"},
        {std::string("a\0b", 3), "a\\x00b"},
        {"tab\there\x7f", "tab\\there\\x7f"},
        // Bytes from 0x80 up are left alone: they are UTF-8 text, not terminal controls.
        {"Ärger \xff", "Ärger \xff"},
        {"back\\slash", "back\\slash"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::escapeControls(c.value), c.logged) << c.value;
        testsupport::StdoutCapture out;
        const char* pointer = c.value.c_str();
        std::string_view view = c.value;
        platform::logLine("Name={} View={} Id={}", c.value, view, 7);
        platform::logLine("C={}", pointer);
        // The C string ends at its first NUL, so for a\0b the last line shows just a, while the
        // other two forms show a\x00b.
        EXPECT_EQ(out.text(), "Name=" + c.logged + " View=" + c.logged +
                                  " Id=7\nC=" + platform::escapeControls(pointer) + "\n");
    }
}

TEST(LogLines, ABatchKeepsThisThreadsLinesInOrderUntilItEndsAndHoldsUpNoOtherThread) {
    testsupport::StdoutCapture out;
    {
        platform::LogBatch batch;
        platform::logLine("eins {}", 1);
        {
            platform::LogBatch inner;  // adds to the outer one
            platform::logLine("zwei");
        }
        // Joining at once makes the order certain: this line is out while the batch still holds
        // eins and zwei, so it comes first.
        std::thread([] { platform::logLine("anderer Thread"); }).join();
        platform::logLine("drei");
    }
    platform::logLine("danach");
    EXPECT_EQ(out.text(), "anderer Thread\neins 1\nzwei\ndrei\ndanach\n");
}
