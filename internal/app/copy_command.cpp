/*
 * Runs the one-off copy from a SQLite file into PostgreSQL: it parses the arguments, checks the
 * source file, opens both databases with the same schema, creates the target's tables and then
 * copies the rows. Each step that fails prints one message to stderr and ends the command with
 * status 1, so the per-table report appears only after the whole copy has succeeded.
 */
#include "internal/app/copy_command.h"

#include <fmt/format.h>
#include <sys/stat.h>

#include <cstdio>

#include "internal/db/copy.h"
#include "internal/db/postgres.h"

namespace app {

namespace {

constexpr const char* kUsage =
    "usage: app copy-database --to postgresql://USER@HOST/DATABASE [--from data/portfolio.db] "
    "[--skip-orphans]";

int fail(const std::string& message) {
    std::fprintf(stderr, "copy-database: %s\n", message.c_str());
    return 1;
}

// The file as a read-only URI name: the copy must not change (or create) what it copies from.
std::string readOnlyName(const std::string& path) {
    std::string out = "file:";
    for (char c : path) {
        // These three characters have a meaning of their own in a URI and are percent-encoded, so
        // that the path cannot end early or add parameters: "a?b.db" becomes
        // "file:a%3Fb.db?mode=ro".
        if (c == '?' || c == '#' || c == '%')
            out += fmt::format("%{:02X}", static_cast<unsigned char>(c));
        else
            out += c;
    }
    return out + "?mode=ro";
}

}  // namespace

int runCopyDatabase(const std::vector<std::string>& args) {
    std::string from = "data/portfolio.db", to;
    auto orphans = db::OrphanRows::Refuse;
    // An option that takes a value also consumes the next argument. As the last argument, "--to"
    // or "--from" has no value and ends up in the unknown argument branch.
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--to" && i + 1 < args.size())
            to = args[++i];
        else if (args[i] == "--from" && i + 1 < args.size())
            from = args[++i];
        else if (args[i] == "--skip-orphans")
            orphans = db::OrphanRows::Skip;
        else
            return fail(fmt::format("unknown argument \"{}\"\n{}", args[i], kUsage));
    }
    if (to.empty()) return fail(kUsage);
    struct stat st {};
    if (::stat(from.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return fail(fmt::format("{} is not a file", from));

    const auto& clock = platform::systemClock();
    auto source = db::Database::open(readOnlyName(from),
                                     db::programSchema(db::ConversionColumns::With), clock);
    if (!source) return fail("opening " + from + ": " + source.error().message);
    auto target =
        db::Database::openPostgres(to, 1, db::programSchema(db::ConversionColumns::With), clock);
    if (!target)
        return fail("opening " + db::describeConnection(to) + ": " + target.error().message);
    // Only the target is migrated; the source is opened read-only and has to be usable as it is.
    if (auto m = (*target)->migrate(); !m) return fail("creating the tables: " + m.error().message);

    auto copied = db::copyDatabase(**source, **target, orphans);
    if (!copied) return fail(copied.error().message);
    for (const auto& t : *copied) {
        std::printf("%s: %zu rows copied\n", t.name.c_str(), t.rows);
        for (const auto& o : t.orphans) std::printf("  left out, no parent row: %s\n", o.c_str());
    }
    std::printf("copied %s into %s\n", from.c_str(), db::describeConnection(to).c_str());
    return 0;
}

}  // namespace app
