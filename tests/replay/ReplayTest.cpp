// Recording a run and replaying it: a replay reproduces the run exactly, names the first pass
// and phase where a run departs from its recording, and a recording closed from another thread
// or cut short by a failed write still replays.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <variant>
#include <vector>

#include "game/GameLoop.h"
#include "replay/engine/ReplayEngine.h"
#include "replay/format/ReplayFormat.h"
#include "replay/format/ReplaySink.h"
#include "replay/recording/ReplayRecorder.h"
#include "tests/replay/RecordedRun.h"

namespace racer {
namespace {

using testing::editField;
using testing::findLine;
using testing::goldenScript;
using testing::lastKeyBecomes;
using testing::lineAt;
using testing::recordScripted;
using testing::replaceLine;
using testing::resum;

Replay parsed(std::string_view text) {
    auto result = parseReplay(text);
    if (const auto* error = std::get_if<ReplayFileError>(&result)) {
        ADD_FAILURE() << "line " << error->line << ": " << error->what;
        return {};
    }
    return std::get<Replay>(std::move(result));
}

// A replay ends where its recording ended, with the same frame and every checkpoint met.
struct RoundTrip {
    std::string_view name;
    void (*script)(ScriptedPlatform&);
    std::uint32_t timeOfDayMs;
    std::uint64_t passes;  // the passes the run began, the selection's included
    std::uint64_t keys;    // the keys the run took
};

void PrintTo(const RoundTrip& c, std::ostream* os) {
    *os << c.name;
}

class ReplayRoundTrip : public ::testing::TestWithParam<RoundTrip> {};

TEST_P(ReplayRoundTrip, ReplaysTheRecordedRunToTheSameFrame) {
    const RoundTrip& c = GetParam();
    const testing::RecordedRun run = recordScripted(c.script, c.timeOfDayMs);
    const Replay replay = parsed(run.text);
    FramePixels lastFrame{};
    const ReplayOutcome outcome = verifyReplay(replay, {}, &lastFrame);

    // Every checkpoint met, the selection's included, and every key replayed.
    EXPECT_EQ(outcome.kind, ReplayOutcome::Kind::Completed) << describe(outcome);
    EXPECT_EQ(outcome.passes, c.passes);
    EXPECT_EQ(outcome.passes, replay.checkpoints.size());
    EXPECT_EQ(outcome.keys, c.keys);
    EXPECT_TRUE(lastFrame == run.frame) << "the replay's last frame differs from the run's";
}

// A player who sits on the selection page for a long while: the recording marks the time now
// and then, so that no line of a file lies more than kMostCallsBetweenLines calls after the one
// before, and the replay still meets every mark.
TEST(ReplayRecording, MarksTheTimeInALongRunOfCallsWithoutALine) {
    const testing::RecordedRun run = recordScripted(
        [](ScriptedPlatform& p) { p.emptyPolls(2 * kMostCallsBetweenLines + 5).type(" "); });
    const Replay replay = parsed(run.text);
    const auto marks =
        std::count_if(replay.inputs.begin(), replay.inputs.end(),
                      [](const ReplayInput& i) { return i.kind == InputKind::Mark; });
    EXPECT_EQ(marks, 2);
    // The selection, and the race's first pass up to its first poll.
    EXPECT_EQ(describe(verifyReplay(replay)), "verified 2 passes and 1 key");
}

INSTANTIATE_TEST_SUITE_P(
    Runs, ReplayRoundTrip,
    ::testing::Values(
        // name, script, start time of day, passes, keys taken
        RoundTrip{"GoldenRun", goldenScript, testing::kGoldenTimeOfDayMs, 1'289, 1'286},
        RoundTrip{"SelectionOnly",
                  [](ScriptedPlatform& p) {
                      p.typeAll({"4", " ", "4", "6"});
                  },
                  0, 1, 4},
        // Across midnight while racing: readings wrap from 86400 to 0.
        RoundTrip{"AcrossMidnight",
                  [](ScriptedPlatform& p) { p.type(" ").emptyPolls(45'000).type("2", 20); },
                  86'400'000 - 3'000, 24, 21},
        RoundTrip{"NothingTyped", [](ScriptedPlatform&) {}, 5'000, 1, 0}),
    [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace racer

namespace racer {
namespace {

// The pass whose checkpoint line follows line `number`: the pass the line belongs to.
std::uint64_t passAfter(std::string_view text, int number) {
    for (int line = number + 1;; ++line) {
        const std::string_view l = lineAt(text, line);
        if (l.starts_with("p ")) {
            return std::stoull(std::string(l.substr(2, l.find(' ', 2) - 2)));
        }
    }
}

std::string plus(const std::string& number, long long by) {
    return std::to_string(std::stoll(number) + by);
}

// An edit of a recording that a replay must notice, and where: the line edited, and the phase
// of the pass that line belongs to in which the run departs.
struct Departure {
    std::string_view name;
    // Returns the line it edited.
    int (*edit)(std::string& text);
    GamePhase phase;
    std::string_view how;
};

void PrintTo(const Departure& d, std::ostream* os) {
    *os << d.name;
}

class ReplayDeparture : public ::testing::TestWithParam<Departure> {};

TEST_P(ReplayDeparture, NamesThePassAndPhaseWhereTheRunDeparts) {
    const Departure& d = GetParam();
    std::string text = recordScripted(goldenScript, testing::kGoldenTimeOfDayMs).text;
    const int edited = d.edit(text);
    ASSERT_GT(edited, 0);
    const std::uint64_t pass = passAfter(text, edited);

    const ReplayOutcome outcome = verifyReplay(parsed(resum(text)));

    ASSERT_EQ(outcome.kind, ReplayOutcome::Kind::Departed) << describe(outcome);
    EXPECT_EQ(outcome.pass, pass) << describe(outcome);
    EXPECT_EQ(phaseName(outcome.phase), phaseName(d.phase)) << describe(outcome);
    EXPECT_NE(describe(outcome).find(d.how), std::string::npos) << describe(outcome);
    // Everything before the departing pass matched.
    EXPECT_EQ(outcome.passes, pass);
}

INSTANTIATE_TEST_SUITE_P(
    Edits, ReplayDeparture,
    ::testing::Values(
        // name, edit, phase that departs, what the line says
        Departure{"RaceKeyChanged",
                  [](std::string& text) {
                      // The fourth key is the race's first: "6" becomes "8".
                      const int line = findLine(text, "k ", 3);
                      text = editField(
                          text, line, [](const std::string&) { return "8"; }, 3);
                      return line;
                  },
                  GamePhase::InputWait, "differs from the recording's checkpoint"},
        Departure{"ClockReadingChanged",
                  [](std::string& text) {
                      // Five seconds later: other wall colours.
                      const int line = findLine(text, "c ", 10);
                      text = editField(
                          text, line, [](const std::string& ms) { return plus(ms, 5000); }, 2);
                      return line;
                  },
                  GamePhase::WallSweep, "differs from the recording's checkpoint"},
        Departure{"CheckpointChanged",
                  [](std::string& text) {
                      // The fourth phase of pass 20, its BoostUpdate.
                      const int line = findLine(text, "p 20 ");
                      text = editField(
                          text, line,
                          [](const std::string& digests) {
                              std::string flipped = digests;
                              flipped[6] = flipped[6] == '0' ? '1' : '0';
                              return flipped;
                          },
                          2);
                      // The checkpoint names its own pass.
                      return line - 1;
                  },
                  GamePhase::BoostUpdate, "differs from the recording's checkpoint"},
        Departure{"KeyOnADrawingCall",
                  [](std::string& text) {
                      // One call early: BoostUpdate's random draw, just before the poll.
                      const int line = findLine(text, "k ", 3);
                      text = editField(
                          text, line, [](const std::string& calls) { return plus(calls, -1); }, 1);
                      return line;
                  },
                  GamePhase::BoostUpdate, "a key at call"}),
    [](const auto& test) { return std::string(test.param.name); });

// The text without the checkpoint lines of the passes `drop` picks.
std::string withoutCheckpoints(std::string_view text,
                               const std::function<bool(std::uint64_t pass)>& drop) {
    std::string out;
    for (int number = 1; number <= findLine(text, "end "); ++number) {
        const std::string_view line = lineAt(text, number);
        if (line.starts_with("p ") && drop(std::stoull(std::string(line.substr(2))))) {
            continue;
        }
        out += line;
        out += '\n';
    }
    return out;
}

// The pass of the last checkpoint line before line `number`.
std::uint64_t passBefore(std::string_view text, int number) {
    for (int line = number - 1; line > 0; --line) {
        if (lineAt(text, line).starts_with("p ")) {
            return std::stoull(std::string(lineAt(text, line).substr(2)));
        }
    }
    return 0;
}

// A checkpoint moved among its pass's inputs, either way, is out of place, whatever the
// checksums say: the recording writes a pass's inputs before its checkpoint.
TEST(ReplayForgeryOrder, ACheckpointMovedAmongItsPassesInputsIsRefused) {
    const std::string text = recordScripted(goldenScript, testing::kGoldenTimeOfDayMs).text;
    // The race's first key ends pass 1; pass 2 begins with its walls' clock reading.
    const int key = findLine(text, "k ", 3);
    const int checkpoint = findLine(text, "p 1 ");
    ASSERT_EQ(checkpoint, key + 1);
    const std::string keyLine(lineAt(text, key));
    const std::string checkpointLine(lineAt(text, checkpoint));
    const std::string before =
        replaceLine(replaceLine(text, key, checkpointLine), checkpoint, keyLine);

    const ReplayOutcome early = verifyReplay(parsed(resum(before)));
    EXPECT_EQ(early.kind, ReplayOutcome::Kind::Departed) << describe(early);
    EXPECT_NE(describe(early).find("checkpoint of pass 1 on line " + std::to_string(key) +
                                   " is out of place"),
              std::string::npos)
        << describe(early);

    // The other way: pass 1's checkpoint after the next input, the first of pass 2.
    std::string moved;
    for (int line = 1; line <= findLine(text, "end "); ++line) {
        if (line != checkpoint) {
            moved += std::string(lineAt(text, line)) + "\n";
        }
        if (line == checkpoint + 1) {
            ASSERT_FALSE(lineAt(text, line).starts_with("p ")) << "no input between two passes";
            moved += checkpointLine + "\n";
        }
    }
    const ReplayOutcome late = verifyReplay(parsed(resum(moved)));
    EXPECT_EQ(late.kind, ReplayOutcome::Kind::Departed) << describe(late);
    EXPECT_NE(describe(late).find("is out of place"), std::string::npos) << describe(late);
}

// A file whose checkpoints were taken out, trimmed or cut down is never verified, whatever its
// checksums say: the replay names the first pass the recorded run went through without one.
struct Forgery {
    std::string_view name;
    // Forges the text; returns the first pass left without its checkpoint.
    std::uint64_t (*forge)(std::string& text);
    GamePhase phase;  // the first phase without a digest
};

void PrintTo(const Forgery& f, std::ostream* os) {
    *os << f.name;
}

class ReplayForgery : public ::testing::TestWithParam<Forgery> {};

TEST_P(ReplayForgery, IsRefusedAtTheFirstPassWithoutItsCheckpoint) {
    const Forgery& f = GetParam();
    std::string text = recordScripted(goldenScript, testing::kGoldenTimeOfDayMs).text;
    const std::uint64_t pass = f.forge(text);

    const ReplayOutcome outcome = verifyReplay(parsed(resum(text)));

    ASSERT_EQ(outcome.kind, ReplayOutcome::Kind::Unchecked) << describe(outcome);
    EXPECT_FALSE(outcome.matched());
    EXPECT_EQ(outcome.pass, pass) << describe(outcome);
    EXPECT_EQ(phaseName(outcome.phase), phaseName(f.phase)) << describe(outcome);
    EXPECT_NE(describe(outcome).find("pass " + std::to_string(pass) + " has no checkpoint"),
              std::string::npos)
        << describe(outcome);
}

INSTANTIATE_TEST_SUITE_P(
    Files, ReplayForgery,
    ::testing::Values(
        // name, forgery, first phase without a digest
        Forgery{"NoCheckpointsAndAKeyChanged",
                [](std::string& text) -> std::uint64_t {
                    // The race's first key, "6", becomes "8": nothing is left to notice it.
                    const int line = findLine(text, "k ", 3);
                    text = editField(
                        text, line, [](const std::string&) { return "8"; }, 3);
                    text = withoutCheckpoints(text, [](std::uint64_t) { return true; });
                    return 0;
                },
                GamePhase::StartUp},
        Forgery{"OnlyPassesZeroToFour",
                [](std::string& text) -> std::uint64_t {
                    text = withoutCheckpoints(text, [](std::uint64_t pass) { return pass > 4; });
                    return 5;
                },
                GamePhase::SceneRedraw},
        Forgery{"NoneAfterTheLastKey",
                [](std::string& text) -> std::uint64_t {
                    int lastKey = 0;
                    for (int n = 0; findLine(text, "k ", n) != 0; ++n) {
                        lastKey = findLine(text, "k ", n);
                    }
                    const std::uint64_t kept = passBefore(text, lastKey);
                    text = withoutCheckpoints(text,
                                              [kept](std::uint64_t pass) { return pass > kept; });
                    return kept + 1;
                },
                GamePhase::SceneRedraw}),
    [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace racer

namespace racer {
namespace {

// A run left by quitting while the race's first pass took two keys that move nothing: they come
// after the last phase that ended, so that only the closing line's digest checks them.
std::string keysIntoALeftPass(int version = kReplayVersion) {
    return recordScripted(
               [](ScriptedPlatform& p) {
                   p.type(" ").emptyPolls(40).typeAll({"a", "b"});
               },
               10 * 3'600'000, 7, version)
        .text;
}

// Version 3 checks every line after the last phase's end with its closing line; version 2 checks
// what they left in the state, so that "a", which "b" overwrote, had no effect and no check
// covers it; a version 1 file verifies as far as its checkpoints go and says what they left
// unchecked.
TEST(ReplayFinalDigest, ChecksTheInputsAfterTheLastCheckpoint) {
    const ReplayOutcome all = verifyReplay(parsed(keysIntoALeftPass()));
    EXPECT_TRUE(all.allChecked()) << describe(all);
    EXPECT_EQ(describe(all), "verified 2 passes and 3 keys");

    const std::string two = keysIntoALeftPass(2);
    ASSERT_TRUE(two.starts_with("passage-racer replay 2\n"));
    const ReplayOutcome checked = verifyReplay(parsed(two));
    EXPECT_TRUE(checked.matched()) << describe(checked);
    EXPECT_FALSE(checked.allChecked());
    EXPECT_EQ(describe(checked),
              "verified 2 passes and 2 keys; 1 key had no effect and no check covers it (a "
              "version 2 file)");

    const std::string one = keysIntoALeftPass(1);
    const ReplayOutcome partly = verifyReplay(parsed(one));
    EXPECT_TRUE(partly.matched()) << describe(partly);
    EXPECT_FALSE(partly.allChecked());
    EXPECT_EQ(describe(partly),
              "verified 2 passes and 1 key; 2 keys after the last checkpoint are unchecked (a "
              "version 1 file)");
    // What version 1 cannot tell: its last keys changed verify alike.
    EXPECT_EQ(describe(verifyReplay(parsed(lastKeyBecomes(one, "c")))), describe(partly));
}

// From version 3 every input line is carried into the digests as the run meets it: a line the
// game takes no notice of (a key the race ignores, the end of a wait, a time mark) cannot change,
// move, go or come either, checksums made right again or not.
std::string ignoredKeyRun(int version = kReplayVersion) {
    return recordScripted(
               [](ScriptedPlatform& p) {
                   p.type(" ").emptyPolls(60).type("x").emptyPolls(4000).type("6").emptyPolls(60);
               },
               10 * 3'600'000, 7, version)
        .text;
}

bool isInputLine(std::string_view line) {
    return line.size() > 2 && line[1] == ' ' &&
           std::string_view("kcwt").find(line[0]) != std::string_view::npos;
}

int nextInputLine(std::string_view text, int number) {
    for (int line = number + 1; !lineAt(text, line).empty(); ++line) {
        if (isInputLine(lineAt(text, line))) {
            return line;
        }
    }
    return 0;
}

std::string byField(std::string_view text, int line, int field, long long by) {
    return editField(
        text, line, [by](const std::string& n) { return std::to_string(std::stoll(n) + by); },
        field);
}

// The text without line `number`.
std::string withoutLine(std::string_view text, int number) {
    std::string out;
    for (int n = 1; !lineAt(text, n).empty(); ++n) {
        if (n != number) {
            out += std::string(lineAt(text, n)) + "\n";
        }
    }
    return out;
}

// Input line `number` gone, its calls and milliseconds given to the next input line, so that
// every later input stays where it was.
std::string withoutInput(std::string_view text, int number) {
    const std::string_view line = lineAt(text, number);
    const std::size_t callsAt = line.find(' ') + 1;
    const std::size_t msAt = line.find(' ', callsAt) + 1;
    const long long calls = std::stoll(std::string(line.substr(callsAt, msAt - callsAt - 1)));
    const long long ms = std::stoll(std::string(line.substr(msAt, line.find(' ', msAt) - msAt)));
    const int next = nextInputLine(text, number);
    return resum(withoutLine(byField(byField(text, next, 1, calls), next, 2, ms), number));
}

// `line` put before input line `number`, which keeps its place: the new line's calls are taken
// from it.
std::string withInputBefore(std::string_view text, int number, long long calls,
                            std::string_view line) {
    const std::string shortened = byField(text, number, 1, -calls);
    const std::string before = std::string(line) + "\n";
    std::string out;
    for (int n = 1; !lineAt(shortened, n).empty(); ++n) {
        if (n == number) {
            out += before;
        }
        out += std::string(lineAt(shortened, n)) + "\n";
    }
    return resum(out);
}

// The calls field of input line `number`.
long long callsOf(std::string_view text, int number) {
    const std::string_view line = lineAt(text, number);
    const std::size_t at = line.find(' ') + 1;
    return std::stoll(std::string(line.substr(at, line.find(' ', at) - at)));
}

// Key line `number` `calls` later, past the lines between if need be, every other input where
// it was.
std::string movedBy(std::string_view text, int number, long long calls) {
    const std::string_view line = lineAt(text, number);
    const std::string key(line.substr(line.rfind(' ') + 1));
    const std::string without = withoutInput(text, number);
    long long left = callsOf(text, number) + calls;
    for (int at = number; at != 0; at = nextInputLine(without, at)) {
        if (!isInputLine(lineAt(without, at))) {
            continue;
        }
        if (left < callsOf(without, at)) {
            return withInputBefore(without, at, left, "k " + std::to_string(left) + " 0 " + key);
        }
        left -= callsOf(without, at);
    }
    return without;
}

struct InputForgery {
    std::string_view name;
    std::string (*make)(const std::string& text, int keyLine);
};

void PrintTo(const InputForgery& f, std::ostream* os) {
    *os << f.name;
}

class ReplayInputLines : public ::testing::TestWithParam<InputForgery> {};

TEST_P(ReplayInputLines, NoneChangesMovesGoesOrComesUnnoticed) {
    const std::string sound = ignoredKeyRun();
    ASSERT_TRUE(sound.starts_with("passage-racer replay 3\n"));
    ASSERT_TRUE(verifyReplay(parsed(sound)).matched());
    const int keyLine = findLine(sound, "k ", 1);
    ASSERT_EQ(lineAt(sound, keyLine).substr(lineAt(sound, keyLine).rfind(' ') + 1), "x");
    const std::string forged = GetParam().make(sound, keyLine);
    ASSERT_NE(forged, sound);
    const auto read = parseReplay(forged);
    ASSERT_TRUE(std::holds_alternative<Replay>(read)) << std::get<ReplayFileError>(read).what;
    const ReplayOutcome outcome = verifyReplay(std::get<Replay>(read));
    EXPECT_FALSE(outcome.matched()) << describe(outcome);
    EXPECT_TRUE(describe(outcome).starts_with("line ")) << describe(outcome);
}

// Before version 3 a key the game ignored is checked by nothing: the line says so, and does not
// count it as verified, wherever it falls, and however it was changed.
TEST(ReplayIgnoredKeys, AVersionTwoFileSaysWhichKeysNoCheckCovers) {
    const std::string two = ignoredKeyRun(2);
    const int key = findLine(two, "k ", 1);
    const std::string says =
        "verified 3 passes and 2 keys; 1 key had no effect and no check covers it (a version 2 "
        "file)";
    const ReplayOutcome sound = verifyReplay(parsed(two));
    EXPECT_TRUE(sound.matched());
    EXPECT_FALSE(sound.allChecked());
    EXPECT_EQ(describe(sound), says);
    EXPECT_EQ(describe(verifyReplay(parsed(resum(editField(
                  two, key, [](const std::string&) { return std::string("y"); }, 3))))),
              says);
    // The same run in version 3 checks the key like every line.
    EXPECT_EQ(describe(verifyReplay(parsed(ignoredKeyRun()))), "verified 3 passes and 3 keys");
}

std::string keyBecomes(const std::string& text, int keyLine, std::string_view key) {
    return resum(editField(
        text, keyLine, [key](const std::string&) { return std::string(key); }, 3));
}

INSTANTIATE_TEST_SUITE_P(
    Forgeries, ReplayInputLines,
    ::testing::Values(
        InputForgery{"KeyBecomesY",
                     [](const std::string& text, int key) { return keyBecomes(text, key, "y"); }},
        InputForgery{"KeyBecomesFive",
                     [](const std::string& text, int key) { return keyBecomes(text, key, "5"); }},
        InputForgery{"KeyBecomesEscape", [](const std::string& text,
                                            int key) { return keyBecomes(text, key, "\\x1b"); }},
        InputForgery{"KeyBecomesUp", [](const std::string& text,
                                        int key) { return keyBecomes(text, key, "\\x00H"); }},
        InputForgery{"KeyRemoved",
                     [](const std::string& text, int key) { return withoutInput(text, key); }},
        InputForgery{"KeyOneCallLater",
                     [](const std::string& text, int key) { return movedBy(text, key, 1); }},
        InputForgery{"KeyFiveThousandCallsLater",
                     [](const std::string& text, int key) { return movedBy(text, key, 5000); }},
        InputForgery{"KeyAddedAfterTheIgnoredOne",
                     [](const std::string& text, int key) {
                         return withInputBefore(text, nextInputLine(text, key), 7, "k 7 0 q");
                     }},
        InputForgery{"WaitEndsLater",
                     [](const std::string& text, int) {
                         return resum(byField(text, findLine(text, "w "), 2, 5));
                     }},
        InputForgery{"HeaderLoweredToVersionTwo",
                     [](const std::string& text, int) {
                         return resum(replaceLine(text, 1, "passage-racer replay 2"));
                     }},
        InputForgery{"TimeMarkInserted",
                     [](const std::string& text, int key) {
                         return withInputBefore(text, nextInputLine(text, key), 3, "t 3 0");
                     }}),
    [](const auto& test) { return std::string(test.param.name); });

// A version 2 file whose end was changed, its checksums made right again, is refused in one line.
struct ForgedEnd {
    std::string_view name;
    std::string (*forge)(const std::string& text);
    std::string_view what;
};

void PrintTo(const ForgedEnd& f, std::ostream* os) {
    *os << f.name;
}

class ReplayForgedEnd : public ::testing::TestWithParam<ForgedEnd> {};

TEST_P(ReplayForgedEnd, IsRefused) {
    const std::string forged = GetParam().forge(keysIntoALeftPass());
    const auto read = parseReplay(forged);
    std::string said;
    if (const auto* error = std::get_if<ReplayFileError>(&read)) {
        said = "line " + std::to_string(error->line) + ": " + error->what;
    } else {
        const ReplayOutcome outcome = verifyReplay(std::get<Replay>(read));
        EXPECT_FALSE(outcome.matched());
        said = describe(outcome);
    }
    EXPECT_NE(said.find(GetParam().what), std::string::npos) << said;
    EXPECT_EQ(said.find('\n'), std::string::npos) << said;
}

std::string changedEnd(const std::string& text, int field,
                       const std::function<std::string(const std::string&)>& change) {
    return resum(editField(text, findLine(text, "end "), change, field));
}

constexpr std::string_view kEndDiffers = "differs from the closing line's digest";

INSTANTIATE_TEST_SUITE_P(
    Ends, ReplayForgedEnd,
    ::testing::Values(
        // name, forgery, what the line says
        ForgedEnd{"LastKeyChanged",
                  [](const std::string& text) { return lastKeyBecomes(text, "c"); }, kEndDiffers},
        ForgedEnd{"LastKeyMadeAMove",
                  [](const std::string& text) { return lastKeyBecomes(text, "6"); },
                  "has no checkpoint for its phase InputWait"},
        ForgedEnd{"FinalDigestChanged",
                  [](const std::string& text) {
                      return changedEnd(text, 2, [](const std::string& digest) {
                          std::string flipped = digest;
                          flipped[15] = flipped[15] == '0' ? '1' : '0';
                          return flipped;
                      });
                  },
                  kEndDiffers},
        ForgedEnd{"OneCallMore",
                  [](const std::string& text) {
                      return changedEnd(text, 1, [](const std::string& n) { return plus(n, 1); });
                  },
                  kEndDiffers},
        ForgedEnd{"OneCallLess",
                  [](const std::string& text) {
                      return changedEnd(text, 1, [](const std::string& n) { return plus(n, -1); });
                  },
                  "does not fit the file's last input"},
        ForgedEnd{"TakenForVersionOne",
                  [](const std::string& text) {
                      // Its closing line then has a field too many.
                      return resum(replaceLine(text, 1, "passage-racer replay 1"));
                  },
                  "the closing line must be \"end\", the count of calls and a checksum"}),
    [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace racer
