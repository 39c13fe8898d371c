#pragma once

// Damaged and forged replay files, made from one short recording as a careful user would make
// them (an edit, the checksums made right again), with what every way of replaying them must
// say: a verification, a viewer in a window or a page, and the program itself.

#include <string>
#include <string_view>
#include <vector>

namespace racer::testing {

struct DamagedFile {
    std::string name;
    std::string text;
    // A part of the one line that tells how the file ends.
    std::string says;
    // Whether the file verifies.
    bool matched = false;
};

// The recording the damaged files are made from: a selection, a race whose passes end with
// move keys, and two keys the race ignores after the last pass that ended.
const std::string& soundRecording();

// The sound recording first, then each damage.
std::vector<DamagedFile> damagedFiles();

}  // namespace racer::testing
