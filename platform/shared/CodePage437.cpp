/*
 * Turns a Unicode character into its code page 437 byte, or nothing if no match is found.
 */
#include "platform/shared/CodePage437.h"

#include <cstddef>

namespace racer {

std::optional<unsigned char> cp437FromUnicode(char32_t character) {
    // ASCII's printable characters are their own codes.
    if (character >= 0x20 && character <= 0x7E) {
        return static_cast<unsigned char>(character);
    }
    // The search starts at 0x80, so control codes are never returned.
    for (std::size_t code = 0x80; code < kCp437ToUnicode.size(); ++code) {
        if (kCp437ToUnicode[code] == character) {
            return static_cast<unsigned char>(code);
        }
    }
    return std::nullopt;
}

}  // namespace racer
