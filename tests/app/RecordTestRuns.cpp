// Records the runs that the tests keep as regression cases (tests/replay/runs/), for real: the
// program in a virtual X server with --record, driven with XTest, ended with Alt+F4. Each file
// is then verified headless with the program itself. What each run must show is checked by
// tests/replay/CommittedRunsTest.cpp.
// Usage: record_test_runs FOLDER [RUN...]   (every run, or only those named)

#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/app/GameScreens.h"
#include "tests/app/GameSession.h"
#include "tests/app/Programs.h"

namespace racer::e2e {
namespace {

// Plays a table of scripted sessions against the real game and leaves one .rpl file for each. main
// passes the folder and the chosen names to recordAll, which starts a GameSession with --record
// for each entry of runs(), calls its play function, ends the game and then starts the program
// again with --verify on the new file. The scripts wait for expected pictures where the game must
// have reached a certain state, and sleep where it should simply run on. A step that goes wrong
// throws through require(); recordAll catches that, counts the failure and goes on with the next
// run.
constexpr Rect kWholeFrame{0, 0, kFrameWidth, kFrameHeight};

// The session helpers return a text telling what went wrong, empty for success. This turns such a
// text into an exception, which ends the current run.
void require(const std::string& wrong, const std::string& what) {
    if (!wrong.empty()) {
        throw std::runtime_error(what + ": " + wrong);
    }
}

// Waits for the selection page the game shows after `keys`.
void waitForPage(GameSession& session, const std::vector<std::string>& keys) {
    // The picture is worked out from all the keys typed since the start, so callers pass the whole
    // list, not just the latest key. An empty list stands for the page before any key.
    const FramePixels expected = scriptedScreen(keys).frame;
    require(session.waitForFrame(
                kStretchedPicture,
                [&](const FrameRgb& f) { return compareRegion(f, expected, kWholeFrame); }),
            "the selection page after the keys typed");
}

// Waits for the countdown's "2" after the race was chosen.
void waitForCountdownTwo(GameSession& session) {
    const FramePixels two = countdownDigit('2');
    require(session.waitForFrame(kStretchedPicture,
                                 [&](const FrameRgb& f) {
                                     // Only the 8 by 8 pixels at the top left are compared; the
                                     // rest of the frame may show anything.
                                     return compareRegion(f, two, Rect{0, 0, 8, 8});
                                 }),
            "the countdown's 2");
}

struct Run {
    // Both the file's name without .rpl and the word to give as RUN. ProgramTest.cpp opens
    // level-change-both-ways.rpl by this name, so a rename has to reach there too.
    const char* name;
    const char* what;
    std::function<void(GameSession&)> play;
    // How recordAll ends the game once play has returned; play itself does not end it.
    GameSession::Ending ending = GameSession::Ending::AltF4;
};

const std::vector<Run>& runs() {
    static const std::vector<Run> kRuns{
        {"selection-paging", "paging back and forth, Space refused on the blank page, model 2",
         [](GameSession& s) {
             const std::vector<std::string> keys{"4", " ", "4", "6", "6", "6"};
             std::vector<std::string> typed;
             // Each page has to appear before the next key is typed. After the third key, typed
             // holds "4", " ", "4" and the page for these three is awaited.
             for (const std::string& key : keys) {
                 s.x().type(key);
                 typed.push_back(key);
                 waitForPage(s, typed);
             }
             require(s.startRace(), "the race");
             s.x().type("66");
             std::this_thread::sleep_for(1s);
         }},
        {"countdown-cut-short", "a key during the countdown ends its second early",
         [](GameSession& s) {
             // The first page has to be up before a key is sent, or the key could come before the
             // game is ready for it.
             waitForPage(s, {});
             s.x().type(" ");
             waitForCountdownTwo(s);
             s.x().type("6");
             std::this_thread::sleep_for(2s);
             s.x().type("2");
             std::this_thread::sleep_for(1s);
         }},
        {"level-change-both-ways", "out at the left edge to level 8, back at the right to 1",
         [](GameSession& s) {
             waitForPage(s, {});
             require(s.startRace(), "the race");
             // With the 12 below, 34 keys are typed here. ProgramTest.cpp expects 35 keys in the
             // whole recording, so changing either number means changing that test too.
             s.x().type(std::string(22, '4'), 60ms);
             std::this_thread::sleep_for(2s);
             s.x().type(std::string(12, '6'), 60ms);
             std::this_thread::sleep_for(2s);
         }},
        {"idle-race-rival-level", "no key in the race until the rival leaves level 1",
         [](GameSession& s) {
             waitForPage(s, {});
             require(s.startRace(), "the race");
             // The race screen with the player's car alone: the rival has left level 1.
             const FramePixels playerAlone = carAlone(1, 10, 80);
             // With no key typed, one fixed picture can be compared with every frame until it
             // matches. The rival takes its time, hence the limit of 300 s.
             require(
                 s.waitForFrame(
                     kStretchedPicture,
                     [&](const FrameRgb& f) { return checkRaceScreen(f, 1, playerAlone); }, 300s),
                 "the rival leaving level 1");
             std::this_thread::sleep_for(2s);
         }},
        {"countdown-ended", "Ctrl+Break while the countdown shows its 2",
         [](GameSession& s) {
             waitForPage(s, {});
             s.x().type(" ");
             // Nothing may be added after this wait: the ending follows as soon as play returns,
             // while the 2 is still showing.
             waitForCountdownTwo(s);
         },
         GameSession::Ending::CtrlBreak},
        {"keys-into-a-left-pass", "keys that move nothing typed into the race's pass it quits",
         [](GameSession& s) {
             waitForPage(s, {});
             require(s.startRace(), "the race");
             s.x().type("6");
             std::this_thread::sleep_for(1s);
             // Quit at once, so that the keys come after the pass's last checkpoint.
             s.x().type("ab", 0ms);
         }},
    };
    return kRuns;
}

int recordAll(const std::filesystem::path& folder, const std::vector<std::string>& only) {
    int failures = 0;
    for (const Run& run : runs()) {
        // An empty list selects every run. The names are compared as text, since one side is a
        // std::string.
        if (!only.empty() && std::find(only.begin(), only.end(), run.name) == only.end()) {
            continue;
        }
        const std::string path = (folder / (std::string(run.name) + ".rpl")).string();
        std::printf("%s: %s\n", run.name, run.what);
        try {
            // The session lives inside the try block, so it is gone before the file is verified
            // and also when a step throws.
            GameSession session(GameSession::Options{.arguments = {"--record", path}});
            run.play(session);
            session.end(run.ending);
            // The game has to exit by itself, with code 0, for the recording to count; a file
            // without its closing line fails --verify.
            const auto status = session.game().waitExit(15s);
            if (!status || describeStatus(*status) != "exit code 0") {
                throw std::runtime_error("the game did not end well: " +
                                         (status ? describeStatus(*status) : "still running"));
            }
        } catch (const std::exception& e) {
            std::printf("  failed: %s\n", e.what());
            ++failures;
            // A failed recording is not verified, so it is counted once.
            continue;
        }
        Process verify(
            Process::Options{.argv = {kGameProgram, "--verify", path}, .environment = {}});
        const auto status = verify.waitExit(120s);
        // Both streams are printed because a sound file is reported on standard output and a bad
        // one on standard error.
        std::printf("  %s%s", verify.standardOutput().c_str(), verify.standardError().c_str());
        if (!status || describeStatus(*status) != "exit code 0") {
            ++failures;
        }
    }
    return failures == 0 ? 0 : 1;
}

}  // namespace
}  // namespace racer::e2e

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: record_test_runs FOLDER [RUN...]\n");
        return 2;
    }
    // With just a folder given, argc is 2, both pointers are equal and the list is empty, which
    // means every run.
    return racer::e2e::recordAll(argv[1], std::vector<std::string>(argv + 2, argv + argc));
}
