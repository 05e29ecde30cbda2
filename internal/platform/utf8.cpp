/*
 * Walks the text once, passing ASCII in blocks of eight and checking each longer sequence by its
 * lead byte, until the first violation; empty text is valid.
 */
#include "internal/platform/utf8.h"

#include <cstdint>
#include <cstring>

namespace platform {

bool isValidUtf8(std::string_view text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    while (p < end) {
        // Files are mostly ASCII: eight such bytes at a time.
        if (std::uint64_t word; end - p >= 8) {
            // Copied because p may stand at any alignment; the mask tests all eight high bits, so
            // byte order does not matter.
            std::memcpy(&word, p, 8);
            if ((word & 0x8080808080808080) == 0) {
                p += 8;
                continue;
            }
        }
        unsigned char c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        // The length of the sequence and the range its second byte must lie in.
        int length = 0;
        unsigned char low = 0x80, high = 0xBF;
        if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            // E0 80 80 would spell U+0000 in three bytes, and ED A0 80 the surrogate U+D800.
            if (c == 0xE0) low = 0xA0;
            if (c == 0xED) high = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            if (c == 0xF0) low = 0x90;
            if (c == 0xF4) high = 0x8F;
        } else {
            return false;
        }
        // Must come before p[1] is read: E2 82 at the end leaves two bytes where three are needed.
        if (end - p < length) return false;
        if (p[1] < low || p[1] > high) return false;
        for (int i = 2; i < length; ++i)
            if (p[i] < 0x80 || p[i] > 0xBF) return false;
        p += length;
    }
    return true;
}

}  // namespace platform
