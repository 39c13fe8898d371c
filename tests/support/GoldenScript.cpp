#include "tests/support/GoldenScript.h"

#include <string_view>

namespace racer::testing {

void goldenScript(ScriptedPlatform& platform) {
    // Selection: page to model 2, an ignored key, take it.
    platform.typeAll({"6", "x", " "});
    // Level 1 to 300 and across to level 2.
    platform.type("6", 290).emptyPolls(1);
    platform.type("8", 20).type("2", 5);
    // Past 300 and back, then a non-move key carries the car to level 3.
    platform.type("6", 313).type("4", 2).type("5");
    // Left across two edges and the wrap from level 1 to level 8.
    platform.type("4").emptyPolls(1);
    platform.type("4", 300).type(std::string_view("\0H", 2));
    platform.type("4", 300).emptyPolls(1);
    // A forced redraw, a few idle polls counted towards the next one, then more moves.
    platform.emptyPolls(20'100);
    platform.type("2", 50);
}

}  // namespace racer::testing
