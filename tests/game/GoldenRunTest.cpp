// The whole game on one scripted run, phase by phase, against a committed trace. A change of any
// rule the run passes through (a colour, a move, a count, a poll) shows as the first pass, phase
// and field where the run departs from the trace.
//
// The trace is tests/game/golden-run.trace. Regenerate it only for a deliberate change of
// behaviour, and review its diff before committing it:
//   RACER_WRITE_GOLDEN_TRACE=1 build/default/tests/game/game_tests --gtest_filter='GoldenRun*'

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "game/GameLoop.h"
#include "game/core/GameState.h"
#include "platform/headless/ScriptedPlatform.h"
#include "tests/support/GoldenScript.h"
#include "tests/support/KeyText.h"
#include "tests/support/SourceTree.h"

namespace racer {
namespace {

const std::string kTracePath = testing::sourcePath("tests/game/golden-run.trace");
constexpr std::string_view kWriteVariable = "RACER_WRITE_GOLDEN_TRACE";

// 64-bit FNV-1a of the frame's palette indices, row by row.
std::uint64_t frameHash(const FramePixels& frame) {
    std::uint64_t hash = 0xCBF2'9CE4'8422'2325ULL;
    for (const std::uint8_t pixel : frame) {
        hash ^= pixel;
        hash *= 0x0000'0100'0000'01B3ULL;
    }
    return hash;
}

// Shortest text that reads back as the same float.
std::string number(float value) {
    std::array<char, 32> text{};
    const auto [end, error] = std::to_chars(text.data(), text.data() + text.size(), value);
    EXPECT_EQ(error, std::errc{});
    return std::string(text.data(), end);
}

std::string hex(std::uint64_t value) {
    std::array<char, 16> text{};
    const auto [end, error] = std::to_chars(text.data(), text.data() + text.size(), value, 16);
    EXPECT_EQ(error, std::errc{});
    return std::string(16 - static_cast<std::size_t>(end - text.data()), '0') +
           std::string(text.data(), end);
}

// One line per phase run: "<pass> <phase>" and then, as name=value, every field that the phase
// changed, the platform's poll count when it moved, and the frame's hash when the frame changed.
// A pass begins at each SceneRedraw; the selection screens are pass 0.
class TraceWriter {
  public:
    explicit TraceWriter(const ScriptedPlatform& platform)
        : platform_(platform), frame_(platform.frame().snapshot()) {}

    void addPhase(GamePhase phase, const GameState& state) {
        if (phase == GamePhase::SceneRedraw) {
            ++pass_;
        }
        std::string line = std::to_string(pass_) + " " + std::string(phaseName(phase));
        for (const GameStateNumber& field : kGameStateNumbers) {
            if (state.*field.member != before_.*field.member) {
                line += ' ';
                line += field.name;
                line += '=';
                line += number(state.*field.member);
            }
        }
        if (state.lastKey != before_.lastKey) {
            line += " lastKey=";
            line += testing::quotedKey(state.lastKey);
        }
        if (platform_.pollCount() != polls_) {
            polls_ = platform_.pollCount();
            line += " polls=" + std::to_string(polls_);
        }
        const FramePixels frame = platform_.frame().snapshot();
        if (frame != frame_) {
            frame_ = frame;
            line += " frame=" + hex(frameHash(frame));
        }
        lines_.push_back(std::move(line));
        before_ = state;
    }

    [[nodiscard]] const std::vector<std::string>& lines() const { return lines_; }

  private:
    const ScriptedPlatform& platform_;
    GameState before_;
    std::uint64_t polls_ = 0;
    FramePixels frame_;
    int pass_ = 0;
    std::vector<std::string> lines_;
};

// A trace line taken apart: pass, phase and the name=value pairs in order.
struct TraceLine {
    std::string pass;
    std::string phase;
    std::vector<std::pair<std::string, std::string>> values;

    [[nodiscard]] std::optional<std::string> value(std::string_view name) const {
        for (const auto& [n, v] : values) {
            if (n == name) {
                return v;
            }
        }
        return std::nullopt;
    }
};

TraceLine parse(const std::string& line) {
    std::istringstream words(line);
    TraceLine parsed;
    words >> parsed.pass >> parsed.phase;
    std::string word;
    while (words >> word) {
        const std::size_t equals = word.find('=');
        parsed.values.emplace_back(word.substr(0, equals),
                                   equals == std::string::npos ? "" : word.substr(equals + 1));
    }
    return parsed;
}

// "" when the lines agree; otherwise where they first differ, in the run's terms.
std::string lineDifference(const std::string& expectedLine, const std::string& actualLine) {
    if (expectedLine == actualLine) {
        return "";
    }
    const TraceLine expected = parse(expectedLine);
    const TraceLine actual = parse(actualLine);
    if (expected.pass != actual.pass || expected.phase != actual.phase) {
        return "expected pass " + expected.pass + ", phase " + expected.phase + "; got pass " +
               actual.pass + ", phase " + actual.phase;
    }
    const std::string where = "pass " + expected.pass + ", phase " + expected.phase;
    // Fields in the order the trace lists them, expected ones first.
    std::vector<std::string> names;
    for (const auto& [name, value] : expected.values) {
        names.push_back(name);
    }
    for (const auto& [name, value] : actual.values) {
        if (!expected.value(name)) {
            names.push_back(name);
        }
    }
    for (const std::string& name : names) {
        const std::optional<std::string> want = expected.value(name);
        const std::optional<std::string> got = actual.value(name);
        if (want != got) {
            return where + ", field " + name + ": expected " + want.value_or("(unchanged)") +
                   ", got " + got.value_or("(unchanged)");
        }
    }
    return where + ": the lines differ in form";
}

// A line of the committed trace and its line number in the file.
struct StoredLine {
    int number;
    std::string text;
};

// The committed trace without its comment lines, or nothing when the file cannot be read.
std::optional<std::vector<StoredLine>> readTrace() {
    std::ifstream file{std::string(kTracePath)};
    if (!file) {
        return std::nullopt;
    }
    std::vector<StoredLine> lines;
    std::string line;
    for (int number = 1; std::getline(file, line); ++number) {
        if (!line.empty() && line.front() != '#') {
            lines.push_back({number, line});
        }
    }
    return lines;
}

void writeTrace(const std::vector<std::string>& lines) {
    std::ofstream file{std::string(kTracePath)};
    file << "# The golden run: the game on the script of tests/game/GoldenRunTest.cpp, one line\n"
            "# per phase run: pass (each SceneRedraw begins one; 0 is the selection), phase,\n"
            "# then every state field the phase changed, the poll count when it moved and the\n"
            "# frame's FNV-1a 64 hash when the frame changed. Written by the test with\n"
            "# RACER_WRITE_GOLDEN_TRACE=1 set; regenerate only for a deliberate change of\n"
            "# behaviour and review the diff.\n";
    for (const std::string& line : lines) {
        file << line << '\n';
    }
    ASSERT_TRUE(file.good()) << "could not write " << kTracePath;
}

TEST(GoldenRunTest, WholeRunFollowsItsTrace) {
    ScriptedPlatform platform(testing::kGoldenTimeOfDayMs);
    platform.setMillisecondsPerPoll(testing::kGoldenMsPerPoll);
    testing::goldenScript(platform);
    platform.endRunWhenScriptEnds();

    GameState state;
    TraceWriter trace(platform);
    GamePhase phase = GamePhase::StartUp;
    bool ended = false;
    while (!ended) {
        GamePhase next = phase;
        try {
            next = runPhase(phase, state, platform);
        } catch (const ScriptedPlatform::ScriptEnded&) {
            // The script ran out in the middle of this phase: its line is the run's last.
            ended = true;
        }
        trace.addPhase(phase, state);
        phase = next;
    }

    // What the script must have led to, for a readable failure beside the trace's.
    EXPECT_EQ(state.playerModel, 2.0F);
    EXPECT_EQ(state.playerLevel, 8.0F);
    EXPECT_EQ(state.playerX, 288.0F);
    EXPECT_EQ(state.playerY, 115.0F);
    EXPECT_EQ(state.countdownDone, 1.0F);
    EXPECT_EQ(state.idleCount, 100.0F);
    // The key path's own keys went to the backend and the hold ended.
    EXPECT_EQ(platform.displayModeChanges(), 1);
    EXPECT_FALSE(platform.paused());

    if (const char* write = std::getenv(std::string(kWriteVariable).c_str());
        write != nullptr && std::string_view(write) == "1") {
        writeTrace(trace.lines());
        GTEST_SKIP() << "wrote " << trace.lines().size() << " lines to " << kTracePath
                     << "; review the diff before committing it";
    }

    const std::optional<std::vector<StoredLine>> expected = readTrace();
    ASSERT_TRUE(expected) << "cannot read " << kTracePath;
    const std::vector<std::string>& actual = trace.lines();
    const std::size_t common = std::min(expected->size(), actual.size());
    for (std::size_t i = 0; i < common; ++i) {
        const StoredLine& stored = (*expected)[i];
        if (const std::string difference = lineDifference(stored.text, actual[i]);
            !difference.empty()) {
            FAIL() << "The run departs from the trace at " << difference << "\n  line "
                   << stored.number << " of " << kTracePath << ": " << stored.text
                   << "\n  the run's line: " << actual[i];
        }
    }
    ASSERT_EQ(actual.size(), expected->size())
        << "the run has " << actual.size() << " phase lines, the trace " << expected->size();
}

// The comparison names what differs in the run's own terms.
TEST(GoldenRunTest, TraceDifferenceNamesPassPhaseAndField) {
    struct Case {
        std::string_view expected;
        std::string_view actual;
        std::string_view difference;
    };
    constexpr std::array<Case, 5> kCases{{
        {"3 WallSweep wallColumn=0 frame=00ff", "3 WallSweep wallColumn=0 frame=00ff", ""},
        {"3 WallSweep wallColumn=0 wallColor=4", "3 WallSweep wallColumn=0 wallColor=5",
         "pass 3, phase WallSweep, field wallColor: expected 4, got 5"},
        {"7 InputWait playerX=12 polls=90", "7 InputWait polls=90",
         "pass 7, phase InputWait, field playerX: expected 12, got (unchanged)"},
        {"7 InputWait polls=90", "7 InputWait idleCount=1 polls=90",
         "pass 7, phase InputWait, field idleCount: expected (unchanged), got 1"},
        {"7 RivalStep rivalPhase=1", "8 SceneRedraw wallColumn=320",
         "expected pass 7, phase RivalStep; got pass 8, phase SceneRedraw"},
    }};
    for (const Case& c : kCases) {
        EXPECT_EQ(lineDifference(std::string(c.expected), std::string(c.actual)), c.difference)
            << c.expected << " against " << c.actual;
    }
}

}  // namespace
}  // namespace racer
