// The import route of the full program over a real SQLite file: the input becomes the uploaded
// file, the pasted text or the carried content of a confirm (with its carried currencies and the
// two ticks), sent by a signed-in owner through one server connection. The server must answer
// every such post with the preview (200), the redirect after storing (303) or the refusal
// (400); a refusal stores nothing. The quote service refuses every connection, so each symbol
// falls back to the base currency.
#include <fuzzer/FuzzedDataProvider.h>
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "check.h"
#include "exchange.h"
#include "internal/app/application.h"
#include "internal/app/routes.h"
#include "internal/handler/session_info.h"
#include "internal/session/session.h"

namespace {

struct World {
    std::unique_ptr<app::Application> core;
    std::optional<http::Router> router;
    std::string cookie;
    std::string portfolioId;
};

World& world() {
    static World* w = [] {
        auto* out = new World;
        char dir[] = "/tmp/fuzz-import-XXXXXX";
        check(::mkdtemp(dir) != nullptr);
        app::Settings settings;
        // Port 9 on loopback: nothing listens, every lookup fails at once.
        settings.quoteBaseUrl = "http://127.0.0.1:9";
        settings.rateBaseUrl = "http://127.0.0.1:9";
        settings.fallbackRateBaseUrl = "http://127.0.0.1:9";
        auto core = app::Application::start(edition::full(), settings,
                                            {.port = 0, .host = "127.0.0.1", .dataDir = dir});
        if (!core) std::fprintf(stderr, "%s\n", core.error().message.c_str());
        check(core.has_value());
        out->core = std::move(*core);
        out->router.emplace(app::routeTable(out->core->context()));

        model::User user;
        user.Username = "anna";
        user.Email = "anna@example.org";
        user.Password = "$2a$10$notarealhashnotarealhashnotarealhashnotarealhashnota";
        db::Database& database = out->core->context().database;
        check(database.insert(user).has_value());
        model::Portfolio portfolio;
        portfolio.UserID = user.ID;
        portfolio.Name = "Depot";
        portfolio.BaseCurrency = "EUR";
        check(database.insert(portfolio).has_value());
        out->portfolioId = std::to_string(portfolio.ID);
        auto value = out->core->context().sessions.encode(session::kCookieName,
                                                          handler::signedInValues(user));
        check(value.has_value());
        out->cookie = std::string(session::kCookieName) + "=" + *value;
        return out;
    }();
    return *w;
}

std::size_t storedRows() {
    auto rows = world().core->context().database.query("SELECT COUNT(*) AS n FROM activities");
    check(rows.has_value() && rows->size() == 1);
    return static_cast<std::size_t>(rows->front().front().second.asInt());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    World& w = world();
    FuzzedDataProvider in(data, size);
    const int way = in.ConsumeIntegralInRange(0, 2);  // file, pasted text, confirm
    const bool skipErrors = in.ConsumeBool(), importDuplicates = in.ConsumeBool();
    const std::string currencies = way == 2 ? in.ConsumeRandomLengthString(300) : std::string();
    const std::string text = in.ConsumeRemainingBytesAsString();

    const std::string boundary = "----fuzz7MA4YWxkTrZu0gW";
    if (text.find(boundary) != std::string::npos || currencies.find(boundary) != std::string::npos)
        return 0;
    std::string body;
    auto part = [&](std::string_view name, std::string_view content, bool asFile = false) {
        body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"";
        body += name;
        body += asFile ? "\"; filename=\"t.csv\"\r\nContent-Type: text/csv\r\n\r\n" : "\"\r\n\r\n";
        body += content;
        body += "\r\n";
    };
    part("portfolio_id", w.portfolioId);
    if (way == 0) part("file", text, true);
    if (way == 1) part("text", text);
    if (way == 2) {
        part("confirm", "1");
        part("content", text);
        part("currencies", currencies);
    }
    if (skipErrors) part("skip_errors", "1");
    if (importDuplicates) part("import_duplicates", "1");
    body += "--" + boundary + "--\r\n";
    const std::string request =
        "POST /portfolio/import HTTP/1.1\r\nHost: 127.0.0.1\r\nCookie: " + w.cookie +
        "\r\nContent-Type: multipart/form-data; boundary=" + boundary +
        "\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" +
        body;

    std::string written = fuzzing::exchange(*w.router, request);
    fuzzing::Answer answer;
    check(fuzzing::firstAnswer(written, false, answer));
    // 413: the body is beyond the server's limit (the fuzzer's inputs rarely are).
    check(answer.status == 200 || answer.status == 303 || answer.status == 400 ||
          answer.status == 413);
    if (answer.status == 303) {
        check(w.core->context().database.exec("DELETE FROM activities").has_value());
    } else {
        check(storedRows() == 0);
    }
    return 0;
}
