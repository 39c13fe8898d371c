#include "tests/support/GoldenScript.h"

#include "platform/shared/KeyDown.h"

namespace racer::testing {

void goldenScript(ScriptedPlatform& platform) {
    // Every key goes down the key path a window's keys take: translated there, and ruled by
    // Pause. The display key and the key that only ends a hold each cost the game one empty
    // poll, as on a window.
    const KeyDown six = KeyDown::typed('6');
    const KeyDown eight = KeyDown::typed('8');
    const KeyDown two = KeyDown::typed('2');
    const KeyDown four = KeyDown::typed('4');
    // Selection: page to model 2, an ignored key, take it.
    platform.pressAll({six, KeyDown::typed('x'), KeyDown::typed(' ')});
    // Level 1 to 300 and across to level 2; the display changes once on the way.
    platform.press(six, 290).press(KeyDown::named(Key::Enter, {.alt = true}));
    platform.press(eight, 20).press(two, 5);
    // Past 300 and back, then a non-move key carries the car to level 3.
    platform.press(six, 313).press(four, 2).press(KeyDown::typed('5'));
    // Left across two edges, held by Pause until a key that goes no further than ending the
    // hold, and the wrap from level 1 to level 8.
    platform.press(four).press(KeyDown::named(Key::Pause)).press(six);
    platform.press(four, 300).press(KeyDown::named(Key::Up));
    platform.press(four, 300).emptyPolls(1);
    // A forced redraw, a few idle polls counted towards the next one, then more moves.
    platform.emptyPolls(20'100);
    platform.press(two, 50);
}

}  // namespace racer::testing
