/*
 * Spells out a key string byte by byte so that control bytes can be read in a listing.
 */
#include "tests/support/KeyText.h"

namespace racer::testing {

std::string quotedKey(std::string_view key) {
    std::string out = "\"";
    for (const char c : key) {
        // Unsigned, so a byte such as 0xe9 cannot give a negative digit index.
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7F && c != '"' && c != '\\') {
            out += c;
        } else {
            constexpr std::string_view kDigits = "0123456789abcdef";
            out += "\\x";
            out += kDigits[byte >> 4];
            out += kDigits[byte & 15];
        }
    }
    return out + "\"";
}

}  // namespace racer::testing
