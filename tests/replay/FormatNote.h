#pragma once

#include <string>

namespace racer::testing {

// Whether `line` ("FILE: line N: ...") is one that the table of refusals of
// docs/replay-format.md names.
bool theNoteTells(const std::string& line);

}  // namespace racer::testing
