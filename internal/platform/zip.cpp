/*
 * Builds zip archives in memory and reads them back through libzip. Both directions wrap a memory
 * buffer as a libzip source, open an archive on it and share ownership of that source between the
 * archive and a smart pointer. Writing is deferred until the archive is closed, after which the
 * finished bytes are read from the buffer. Failures come back as results carrying a message.
 */
#include "internal/platform/zip.h"

#include <zip.h>

#include <memory>

namespace platform::zip {

namespace {

std::string errorText(zip_error_t* error) {
    std::string text = zip_error_strerror(error);
    // The text is copied first, because the error object may own the string that this call
    // releases.
    zip_error_fini(error);
    return text;
}

struct SourceFree {
    void operator()(zip_source_t* s) const { zip_source_free(s); }
};
using Source = std::unique_ptr<zip_source_t, SourceFree>;

}  // namespace

Result<std::string> archive(const std::vector<Entry>& entries, std::int64_t modified) {
    // libzip writes nothing at all for an archive without entries; an empty archive is its end
    // record alone.
    if (entries.empty()) return std::string("PK\x05\x06", 4) + std::string(18, '\0');
    zip_error_t error;
    zip_error_init(&error);
    // Starts as an empty buffer that grows as libzip writes. If opening fails, ownership stays
    // here and the smart pointer frees it.
    Source buffer(zip_source_buffer_create(nullptr, 0, 0, &error));
    if (!buffer) return fail("zip: " + errorText(&error));
    zip_t* za = zip_open_from_source(buffer.get(), ZIP_TRUNCATE, &error);
    if (!za) return fail("zip: " + errorText(&error));
    // From here the archive holds the buffer; keep it alive past zip_close, which writes into it.
    zip_source_keep(buffer.get());

    auto abandon = [&](std::string what) {
        // The message belongs to the archive, so it is copied before the discard, which drops all
        // pending changes and frees the archive.
        std::string text = "zip: " + what + ": " + zip_strerror(za);
        zip_discard(za);
        return fail(std::move(text));
    };
    for (const Entry& e : entries) {
        // The archive reads the content only at zip_close, while `entries` is still alive.
        zip_source_t* data = zip_source_buffer(za, e.content.data(), e.content.size(), 0);
        if (!data) return abandon(e.name);
        const zip_int64_t index = zip_file_add(za, e.name.c_str(), data, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            // A successful add hands the source to the archive; after a failed one it still
            // belongs to the caller.
            zip_source_free(data);
            return abandon(e.name);
        }
        const auto i = static_cast<zip_uint64_t>(index);
        if (zip_set_file_compression(za, i, ZIP_CM_DEFLATE, 0) != 0 ||
            zip_file_set_mtime(za, i, static_cast<time_t>(modified), 0) != 0)
            return abandon(e.name);
    }
    // A failed close leaves the archive open, so it still has to be discarded. A successful one
    // frees it, and za must not be used afterwards.
    if (zip_close(za) != 0) return abandon("close");

    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_source_stat(buffer.get(), &st) != 0 || zip_source_open(buffer.get()) != 0)
        return fail("zip: cannot read the archive back");
    std::string bytes(static_cast<std::size_t>(st.size), '\0');
    const zip_int64_t read = zip_source_read(buffer.get(), bytes.data(), st.size);
    zip_source_close(buffer.get());
    // A short read counts as a failure, so a partly filled string is never returned.
    if (read < 0 || static_cast<zip_uint64_t>(read) != st.size)
        return fail("zip: cannot read the archive back");
    return bytes;
}

Result<std::vector<Entry>> unpack(const std::string& bytes) {
    zip_error_t error;
    zip_error_init(&error);
    // The source reads straight from the caller's bytes without copying them, so they must stay
    // unchanged until the archive is discarded.
    Source buffer(zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error));
    if (!buffer) return fail("zip: " + errorText(&error));
    // Opened read-only with libzip's additional consistency checks, so an archive whose headers
    // disagree is refused here.
    zip_t* za = zip_open_from_source(buffer.get(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
    if (!za) return fail("zip: " + errorText(&error));
    zip_source_keep(buffer.get());

    std::vector<Entry> out;
    const zip_int64_t count = zip_get_num_entries(za, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        const auto index = static_cast<zip_uint64_t>(i);
        // Any failure in this loop just leaves it; the count comparison below turns that into an
        // error. If the second of 3 entries fails, out holds 1 and the whole call fails instead of
        // returning a partial list.
        if (zip_stat_index(za, index, 0, &st) != 0) break;
        zip_file_t* f = zip_fopen_index(za, index, 0);
        if (!f) break;
        Entry e{st.name, std::string(static_cast<std::size_t>(st.size), '\0')};
        const zip_int64_t read = zip_fread(f, e.content.data(), st.size);
        zip_fclose(f);
        if (read < 0 || static_cast<zip_uint64_t>(read) != st.size) break;
        out.push_back(std::move(e));
    }
    if (static_cast<zip_int64_t>(out.size()) != count) {
        std::string text = std::string("zip: ") + zip_strerror(za);
        zip_discard(za);
        return fail(std::move(text));
    }
    // Nothing was changed, so discarding is enough to close the archive. With no entries the
    // result is an empty vector.
    zip_discard(za);
    return out;
}

}  // namespace platform::zip
