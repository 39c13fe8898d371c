#pragma once

#include <string>
#include <string_view>

// Where the tests find the committed files they read. The source tree's path is compiled into one
// small file that each build generates (see CMakeLists.txt here), not into every test as a macro:
// the tests' objects are then the same in every clone, and a compiler cache serves them all.
namespace racer::testing {

// A file or folder of the source tree, named from its root: sourcePath("docs/replay-format.md").
std::string sourcePath(std::string_view relative);

// The runs kept as regression cases, tests/replay/runs, without a trailing slash.
std::string testRunsDir();

}  // namespace racer::testing
