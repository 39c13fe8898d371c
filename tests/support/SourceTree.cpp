#include "tests/support/SourceTree.h"

namespace racer::testing {

// Defined in the build's generated SourceTreeRoot.cpp.
extern const char* const kSourceRoot;

std::string sourcePath(std::string_view relative) {
    std::string path(kSourceRoot);
    path += '/';
    path += relative;
    return path;
}

std::string testRunsDir() {
    return sourcePath("tests/replay/runs");
}

}  // namespace racer::testing
