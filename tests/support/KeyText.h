#pragma once

#include <string>
#include <string_view>

namespace racer::testing {

// A key string as the tests' listings write it: in quotes, bytes outside printable ASCII (and the
// quote and the backslash) as \xHH, so NUL followed by "H" is "\x00H".
std::string quotedKey(std::string_view key);

}  // namespace racer::testing
