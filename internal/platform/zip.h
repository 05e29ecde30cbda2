#pragma once
// ZIP archives written in memory, over libzip: the account download puts one file per portfolio
// into one archive. Entries are deflated and carry UTF-8 names, so that a portfolio called
// "Ölwerte" keeps its umlaut in every unpacking program.
#include <cstdint>
#include <string>
#include <vector>

#include "internal/platform/result.h"

namespace platform::zip {

struct Entry {
    std::string name;  // a path inside the archive; names are unique within one archive
    std::string content;
};

// The archive of the entries in the given order, each stamped with `modified` (seconds since
// 1970-01-01 UTC). Fails, with libzip's words, when libzip refuses (a duplicate name among them).
Result<std::string> archive(const std::vector<Entry>& entries, std::int64_t modified);

// The entries of an archive, in their order: how tests and tools read back what archive() wrote.
Result<std::vector<Entry>> unpack(const std::string& bytes);

}  // namespace platform::zip
