#include "internal/platform/log.h"

#include <cstdio>

namespace platform {

void writeOut(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

}  // namespace platform
