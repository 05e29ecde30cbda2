// The transaction file in both directions. Any text given to the import's reader must never
// crash it, and whatever records the table reader finds must come back cell for cell once
// written out and read again. Activities built from the input and written as an export must
// read back as the same rows: the formula guard, the quoting and the number texts all undone.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "check.h"
#include "internal/csv/activity_file.h"
#include "internal/csv/table.h"
#include "internal/model/symbol.h"
#include "internal/platform/utf8.h"

namespace {

void checkText(std::string_view text) {
    // The whole reader, as the import calls it; only a crash or a sanitizer report is a finding.
    (void)csv::readActivityFile(text);
    (void)csv::readCurrencyList(text);
    for (char separator : {',', ';'}) {
        auto table = csv::readTable(text, separator, 200);
        if (!table) continue;
        std::string written;
        for (const auto& record : table->records) {
            std::vector<std::string_view> cells(record.cells.begin(), record.cells.end());
            csv::appendRecord(written, cells);
        }
        auto again = csv::readTable(written, ',', 200);
        check(again.has_value());
        check(again->records.size() == table->records.size());
        for (std::size_t i = 0; i < table->records.size(); ++i)
            check(again->records[i].cells == table->records[i].cells);
    }
}

// A text the application could have stored: UTF-8 without control characters other than tab
// and line breaks (the import refuses such files, so no stored row holds them).
std::string storableText(FuzzedDataProvider& in, std::size_t maxLength) {
    std::string s = in.ConsumeRandomLengthString(maxLength);
    if (!platform::isValidUtf8(s))
        for (char& c : s) c = static_cast<char>(c & 0x7f);
    for (char& c : s)
        if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\r' && c != '\n') c = ' ';
    return s;
}

double finiteNumber(FuzzedDataProvider& in) {
    switch (in.ConsumeIntegralInRange(0, 2)) {
        case 0:
            return in.ConsumeIntegralInRange<std::int64_t>(-1'000'000'000, 1'000'000'000);
        case 1:
            return in.ConsumeFloatingPointInRange(-1e9, 1e9);
        default: {
            double d = in.ConsumeFloatingPoint<double>();
            return std::isfinite(d) ? d : 0.5;
        }
    }
}

void checkExport(FuzzedDataProvider& in) {
    static const char* const kTypes[] = {"BUY", "SELL", "DIVIDEND", "FEE", "TAX"};
    static const char* const kCurrencies[] = {"EUR", "USD", "GBp", "GBP", "CHF", "JPY"};
    const bool withFeeAndTaxes = in.ConsumeBool();
    std::vector<model::Activity> activities;
    const std::size_t count = in.ConsumeIntegralInRange<std::size_t>(1, 12);
    for (std::size_t i = 0; i < count && in.remaining_bytes() > 0; ++i) {
        model::Activity a;
        a.ID = i + 1;
        a.Type = kTypes[in.ConsumeIntegralInRange<std::size_t>(0, std::size(kTypes) - 1)];
        // Symbols are stored as normalizedSymbol gives them, which the reader gives again.
        a.Stock = model::normalizedSymbol(storableText(in, 40));
        if (a.Stock.empty()) a.Stock = "X";
        a.Amount = finiteNumber(in);
        // A sale of a negative number of shares is read as the sale of that many (a broker's
        // way to write it); the form never stores one.
        if (a.Type == std::string("SELL")) a.Amount = std::abs(a.Amount);
        a.Price = finiteNumber(in);
        a.Currency =
            kCurrencies[in.ConsumeIntegralInRange<std::size_t>(0, std::size(kCurrencies) - 1)];
        if (withFeeAndTaxes) {
            a.Fee = finiteNumber(in);
            a.Taxes = finiteNumber(in);
        }
        a.Note = storableText(in, 80);
        const platform::CivilDate date{in.ConsumeIntegralInRange(1900, 2200),
                                       in.ConsumeIntegralInRange(1, 12),
                                       in.ConsumeIntegralInRange(1, 28)};
        a.Date = *platform::midnightUTC(date);
        activities.push_back(std::move(a));
    }
    if (activities.empty()) return;
    std::string text = csv::writeActivityFile(activities, withFeeAndTaxes);
    auto file = csv::readActivityFile(text);
    if (!file) {
        std::fprintf(stderr, "refused: %s\n", file.error().message.c_str());
        check(file.has_value());
    }
    std::stable_sort(activities.begin(), activities.end(), [](const auto& a, const auto& b) {
        return a.Date.unixNanos < b.Date.unixNanos;
    });
    check(file->lines.size() == activities.size());
    for (std::size_t i = 0; i < activities.size(); ++i) {
        const auto& a = activities[i];
        const auto& line = file->lines[i];
        if (!line.row) std::fprintf(stderr, "row %zu: %s\n", i, line.error.c_str());
        check(line.row.has_value());
        const auto& row = *line.row;
        check(row.type == a.Type);
        check(row.stock == a.Stock);
        check(row.note == a.Note);
        check(row.currency == a.Currency);
        check(row.amount == a.Amount);
        check(row.price == a.Price);
        check(row.fee == a.Fee);
        check(row.taxes == a.Taxes);
        check(row.date.unixNanos == a.Date.unixNanos);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 0 && data[0] % 2 == 0) {
        checkText(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));
        return 0;
    }
    FuzzedDataProvider in(data + (size > 0 ? 1 : 0), size > 0 ? size - 1 : 0);
    checkExport(in);
    return 0;
}
