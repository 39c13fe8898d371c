// The one key path of every backend: what a sequence of keys does to the queue, the pause, the
// display and the program.

#include "platform/shared/KeyRouter.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace racer {
namespace {

using enum Key;

// Stands in for the display and the program: each call only adds to a counter, so a test can tell
// one action from two and notice an action that should not have happened.
class RecordingEffects final : public KeyEffects {
  public:
    int displayChanges = 0;
    int ends = 0;
    void cycleDisplayMode() override { ++displayChanges; }
    void endProgram() override { ++ends; }
};

// Counts wakes instead of waking a thread, which lets the test check the number after each single
// key.
class CountingWaker final : public GameWaker {
  public:
    int wakes = 0;
    void wake() override { ++wakes; }
};

constexpr KeyModifiers kCtrl{.ctrl = true};
constexpr KeyModifiers kAlt{.alt = true};
constexpr KeyModifiers kMeta{.meta = true};

// Without modifiers this key pauses; the same key with Ctrl ends the program, as the tables below
// check.
const KeyDown kPauseKey = KeyDown::named(Pause);
const KeyDown kSix = KeyDown::typed('6');

// The state expected once all keys of a row are pressed. The rows fill it by position, so the
// order of the fields matters: {{}, true, 0, 2} means nothing queued, paused, no keys down and two
// display changes. Fields left out keep the defaults.
struct Expected {
    std::vector<std::string> queued;
    bool paused = false;
    std::uint64_t keyDowns = 0;  // keys that went down while the game ran, queued or not
    int displayChanges = 0;
    int ends = 0;
};

struct RouterCase {
    const char* what;
    std::vector<KeyDown> keys;
    Expected expected;
};

// GoogleTest prints a parameter through this operator, so a failure shows the row's description.
std::ostream& operator<<(std::ostream& out, const RouterCase& c) {
    return out << c.what;
}

class KeyRouterTable : public ::testing::TestWithParam<RouterCase> {};

// Presses the row's keys through a fresh router, then compares everything they can change: queue,
// pause, key count and effects. Each row starts unpaused with an empty queue, so a row that needs
// a pause must begin with the Pause key.
TEST_P(KeyRouterTable, QueuesPausesAndActs) {
    KeyQueue queue;
    RunControl control;
    RecordingEffects effects;
    KeyRouter router(queue, control, effects);
    for (const KeyDown& key : GetParam().keys) {
        router.press(key);
    }
    const Expected& want = GetParam().expected;
    std::vector<std::string> queued;
    // Draining ends at the first empty string and empties the queue, but the count of keys down is
    // still there to be compared below.
    for (std::string key = queue.pop(); !key.empty(); key = queue.pop()) {
        queued.push_back(key);
    }
    EXPECT_EQ(queued, want.queued);
    EXPECT_EQ(control.paused(), want.paused);
    // The router must report the same pause state as the control it was given, so both are checked
    // against one value.
    EXPECT_EQ(router.paused(), want.paused);
    EXPECT_EQ(queue.keyDowns(), want.keyDowns);
    EXPECT_EQ(effects.displayChanges, want.displayChanges);
    EXPECT_EQ(effects.ends, want.ends);
}

// what happens | the keys, in order | queued, held, keys down, display changes, ends
INSTANTIATE_TEST_SUITE_P(
    Sequences, KeyRouterTable,
    ::testing::Values(
        RouterCase{"a key of the game is queued", {kSix}, {{"6"}, false, 1}},
        RouterCase{"a key that queues nothing still goes down",
                   {KeyDown::typed('2', kCtrl), KeyDown::named(Shift), KeyDown::named(CapsLock),
                    KeyDown::typed('6', kMeta)},
                   {{}, false, 4}},
        RouterCase{"Pause holds the game", {kPauseKey}, {{}, true, 0}},
        RouterCase{"the key that ends the pause goes no further",
                   {kPauseKey, kSix, kSix},
                   {{"6"}, false, 1}},
        RouterCase{"a key of the game that queues nothing ends the pause too",
                   {kPauseKey, KeyDown::named(ContextMenu)},
                   {{}, false, 0}},
        RouterCase{"the locks, the lone modifiers and the system's keys leave the pause alone",
                   {kPauseKey, KeyDown::named(ScrollLock), KeyDown::named(CapsLock),
                    KeyDown::named(NumLock), KeyDown::named(Shift), KeyDown::named(Control),
                    KeyDown::named(Alt), KeyDown::named(AltGraph), KeyDown::named(Meta),
                    KeyDown::typed('6', kMeta)},
                   {{}, true, 0}},
        RouterCase{"a second Pause changes nothing", {kPauseKey, kPauseKey}, {{}, true, 0}},
        RouterCase{"Alt+Enter acts while paused and leaves the game held",
                   {kPauseKey, KeyDown::named(Enter, kAlt), KeyDown::named(Enter, kAlt)},
                   {{}, true, 0, 2}},
        RouterCase{"Ctrl+Break ends the game while it is held",
                   {kPauseKey, KeyDown::named(Pause, kCtrl)},
                   {{}, true, 0, 0, 1}},
        RouterCase{"Alt+F4 ends the game", {KeyDown::named(F4, kAlt)}, {{}, false, 0, 0, 1}},
        RouterCase{"the display key is not a key of the game",
                   {KeyDown::named(Enter, kAlt), kSix},
                   {{"6"}, false, 1, 1}}));

// The window wakes a game that rests between polls for every key, resume and stop, and only
// then: a key held back by the pause wakes it only by resuming it.
TEST(KeyRouter, WakesTheGameForEveryKeyResumeAndStop) {
    KeyQueue queue;
    RunControl control;
    CountingWaker waker;
    // Set before the first key, so that the counter covers every wake from the start.
    control.setGameWaker(waker);
    RecordingEffects effects;
    KeyRouter router(queue, control, effects);

    router.press(kSix);
    EXPECT_EQ(waker.wakes, 1) << "a queued key";
    // Shift puts nothing in the queue but still counts as a key down while the game runs, so it
    // wakes the game as a queued key does.
    router.press(KeyDown::named(Shift));
    EXPECT_EQ(waker.wakes, 2) << "a key that goes down and queues nothing";
    router.press(kPauseKey);
    EXPECT_EQ(waker.wakes, 2) << "Pause needs no wake: the game holds at its next poll";
    router.press(KeyDown::named(ScrollLock));
    EXPECT_EQ(waker.wakes, 2) << "a lock while paused";
    // This key ends the pause and is itself swallowed, so the count rises by one for the resume
    // and not by two.
    router.press(kSix);
    EXPECT_EQ(waker.wakes, 3) << "the resume";
    // Asked of the control directly, with no key pressed: the wake for a stop does not depend on
    // the router.
    control.requestStop();
    EXPECT_EQ(waker.wakes, 4) << "the stop";
}

// While a replay is watched the viewer's keys become its requests and leave a pause as it is;
// Pause and Space pause and resume; the window's keys act as in the game, and the game's keys
// still resume a pause as in the game.
TEST(KeyRouter, AWatchedReplayTakesTheViewersKeys) {
    using Kind = ViewerRequest::Kind;
    // One sequence of keys with the requests it should leave, in order, and the pause and effects
    // at the end. Rows are filled by position, and those that stop early expect a running game
    // with no display change and no end.
    struct Case {
        const char* what;
        std::vector<KeyDown> keys;
        std::vector<ViewerRequest> requests;
        bool paused = false;
        int displayChanges = 0;
        int ends = 0;
    };
    // The pause value is the state after the last key. In the Pause and Space row, Pause holds the
    // game, the first Space resumes it and the second holds it again, so the row ends paused with
    // no request made. In the last row Alt+Enter gives the one display change, while Alt+F4 and
    // Ctrl+Break give the two ends.
    const std::vector<Case> cases{
        {"the seek keys",
         {KeyDown::named(Left), KeyDown::named(Right), KeyDown::named(Home), KeyDown::named(End)},
         {{Kind::SeekBy, -kViewerSeekMs},
          {Kind::SeekBy, kViewerSeekMs},
          {Kind::Start},
          {Kind::End}}},
        {"the speed keys, the keypad's too",
         {KeyDown::typed('-'), KeyDown::typed('+'), KeyDown::typed('-', {}, true),
          KeyDown::typed('+', {}, true), KeyDown::typed('=')},
         {{Kind::Slower}, {Kind::Faster}, {Kind::Slower}, {Kind::Faster}, {Kind::Faster}}},
        {"steps while paused stay paused",
         {kPauseKey, KeyDown::typed('.'), KeyDown::typed('.'), KeyDown::named(Left)},
         {{Kind::Step}, {Kind::Step}, {Kind::SeekBy, -kViewerSeekMs}},
         true},
        {"Pause and Space pause and resume",
         {kPauseKey, KeyDown::typed(' '), KeyDown::typed(' ')},
         {},
         true},
        {"a key of the game resumes as in the game", {KeyDown::typed(' '), kSix}, {}, false},
        {"with Ctrl, Alt or Meta no key is the viewer's",
         {KeyDown::named(Left, kCtrl), KeyDown::typed('+', kAlt), KeyDown::named(Home, kMeta)},
         {}},
        {"the window's keys act as in the game",
         {KeyDown::named(Enter, kAlt), KeyDown::named(F4, kAlt), KeyDown::named(Pause, kCtrl)},
         {},
         false,
         1,
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KeyQueue queue;
        RunControl control;
        RecordingEffects effects;
        // Declared before the router, which is handed its address, so it is destroyed after the
        // router.
        ViewerRequests requests;
        KeyRouter router(queue, control, effects);
        // This is what makes the viewer's keys into requests; the tests above never call it, and
        // there the router treats keys as the game's.
        router.setViewer(&requests);
        for (const KeyDown& key : c.keys) {
            router.press(key);
        }
        std::vector<ViewerRequest> taken;
        // Each take removes one request, and the loop ends when the result is empty. The order is
        // kept, so the comparison also catches requests that come out swapped.
        while (const auto request = requests.take()) {
            taken.push_back(*request);
        }
        EXPECT_EQ(taken, c.requests);
        EXPECT_EQ(control.paused(), c.paused);
        EXPECT_EQ(effects.displayChanges, c.displayChanges);
        EXPECT_EQ(effects.ends, c.ends);
    }
}

}  // namespace
}  // namespace racer
