// The program's command line: its own options, the window system's, and what it refuses.

#include "app/desktop/CommandLine.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/shared/KeyGuide.h"
#include "tests/support/SourceTree.h"

namespace racer {
namespace {

CommandLine parse(const std::vector<std::string_view>& arguments) {
    return parseCommandLine(arguments);
}

struct Accepted {
    std::vector<std::string_view> arguments;
    ProgramOptions::Mode mode;
    std::string file;
    std::vector<std::string> windowOptions;
    bool overwrite = false;
    // A replay's speed as a title shows it, and its start.
    std::string speed = "1x";
    std::uint64_t startMs = 0;
};

void PrintTo(const Accepted& a, std::ostream* os) {
    for (const std::string_view argument : a.arguments) {
        *os << argument << ' ';
    }
}

class CommandLineAccepts : public ::testing::TestWithParam<Accepted> {};

TEST_P(CommandLineAccepts, TheGamesOptionsAndTheWindowSystems) {
    const Accepted& a = GetParam();
    const CommandLine line = parse(a.arguments);
    ASSERT_TRUE(std::holds_alternative<ProgramOptions>(line));
    const auto& options = std::get<ProgramOptions>(line);
    EXPECT_EQ(options.mode, a.mode);
    EXPECT_EQ(options.file, a.file);
    EXPECT_EQ(options.windowOptions, a.windowOptions);
    EXPECT_EQ(options.overwrite, a.overwrite);
    EXPECT_EQ(options.viewer.speed.text(), a.speed);
    EXPECT_EQ(options.viewer.startMs, a.startMs);
}

using Mode = ProgramOptions::Mode;

INSTANTIATE_TEST_SUITE_P(
    Lines, CommandLineAccepts,
    ::testing::Values(
        // arguments, mode, file, window system options in order,
        // whether an existing file is replaced, a replay's speed and start
        Accepted{{}, Mode::Play, "", {}},
        Accepted{{"--record", "run.rpl"}, Mode::Record, "run.rpl", {}},
        Accepted{{"--overwrite", "--record", "run.rpl"}, Mode::Record, "run.rpl", {}, true},
        Accepted{{"--record=run.rpl", "--overwrite"}, Mode::Record, "run.rpl", {}, true},
        Accepted{{"--replay=run.rpl"}, Mode::Replay, "run.rpl", {}},
        // A file name that looks like an option is still the option's value.
        Accepted{{"--verify", "-odd"}, Mode::Verify, "-odd", {}},
        Accepted{{"-display", ":3", "--record", "r", "-sync", "-geometry", "10x10+0+0"},
                 Mode::Record,
                 "r",
                 {"-display", ":3", "-sync", "-geometry", "10x10+0+0"}},
        Accepted{{"-direct", "-indirect", "-iconic", "-gldebug"},
                 Mode::Play,
                 "",
                 {"-direct", "-indirect", "-iconic", "-gldebug"}},
        Accepted{{"--replay", "r", "--speed", "8"}, Mode::Replay, "r", {}, false, "8x"},
        Accepted{{"--speed=max", "--start", "1:15", "--replay=r"},
                 Mode::Replay,
                 "r",
                 {},
                 false,
                 "max",
                 75'000},
        Accepted{{"--replay", "r", "--start=90", "--speed", "1/4x"},
                 Mode::Replay,
                 "r",
                 {},
                 false,
                 "1/4x",
                 90'000},
        Accepted{{"--replay", "r", "--speed", "0.5", "--start", "0:00"},
                 Mode::Replay,
                 "r",
                 {},
                 false,
                 "1/2x",
                 0},
        // The last of an option given twice counts, as the toolkit's options do.
        Accepted{{"--replay", "r", "--start", "9", "--start", "12:03"},
                 Mode::Replay,
                 "r",
                 {},
                 false,
                 "1x",
                 723'000}));

struct Refused {
    std::vector<std::string_view> arguments;
    std::string message;
};

void PrintTo(const Refused& r, std::ostream* os) {
    for (const std::string_view argument : r.arguments) {
        *os << argument << ' ';
    }
}

class CommandLineRefuses : public ::testing::TestWithParam<Refused> {};

TEST_P(CommandLineRefuses, WithOneLineSayingWhy) {
    const CommandLine line = parse(GetParam().arguments);
    ASSERT_TRUE(std::holds_alternative<UsageError>(line));
    EXPECT_EQ(std::get<UsageError>(line).message, GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, CommandLineRefuses,
    ::testing::Values(
        // arguments, the line said
        Refused{{"--bogus"}, "unknown option --bogus"},
        Refused{{"-bogus"}, "unknown option -bogus"},
        Refused{{"--record"}, "--record needs a file name"},
        Refused{{"--replay="}, "--replay needs a file name"},
        Refused{{"-display"}, "-display needs a value"},
        Refused{{"run.rpl"}, "unexpected argument run.rpl"},
        Refused{{"--record", "a", "--verify", "b"}, "--verify cannot be given with --record"},
        Refused{{"--record", "a", "--record", "b"}, "--record cannot be given with --record"},
        Refused{{"--replay", "a", "--overwrite"}, "--overwrite goes with --record"},
        Refused{{"--overwrite"}, "--overwrite goes with --record"},
        Refused{{"--speed", "2"}, "--speed goes with --replay"},
        Refused{{"--record", "a", "--start", "10"}, "--start goes with --replay"},
        Refused{{"--start=1:00", "--verify", "a"}, "--start goes with --replay"},
        Refused{{"--replay", "a", "--speed"}, "--speed needs a speed"},
        Refused{{"--replay", "a", "--start="}, "--start needs a time"},
        Refused{{"--replay", "a", "--speed", "3"},
                "--speed: the speed \"3\" is none of 1/4, 1/2, 1, 2, 4, 8, 16 and max"},
        Refused{{"--replay", "a", "--speed=fast"},
                "--speed: the speed \"fast\" is none of 1/4, 1/2, 1, 2, 4, 8, 16 and max"},
        Refused{{"--replay", "a", "--start", "1:75"},
                "--start: the time \"1:75\" is not seconds or M:SS: the seconds after the colon "
                "go up to 59"},
        Refused{{"--replay", "a", "--start", "-5"},
                "--start: the time \"-5\" is not seconds or M:SS: the seconds are not a whole "
                "number"}));

// --help and --version win over everything else on the line, even a bad option after them.
TEST(CommandLine, HelpAndVersionWin) {
    EXPECT_TRUE(std::holds_alternative<ShowHelp>(parse({"--record", "x", "--help", "--bogus"})));
    EXPECT_TRUE(std::holds_alternative<ShowVersion>(parse({"--version"})));
}

std::string readFile(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string capitalised(std::string_view text) {
    std::string out(text);
    out[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(out[0])));
    return out;
}

// The keys are listed once: the usage, the README's tables and the manual page say every entry
// of the game's list and of the viewer's in their words, and the usage lists nothing else after
// "Keys:" but the two lists.
TEST(KeyGuide, TheUsageTheReadmeAndTheManualSayTheSameKeys) {
    const std::string usage = usageText();
    const std::size_t keys = usage.find("\nKeys:\n");
    ASSERT_NE(keys, std::string::npos) << usage;
    EXPECT_EQ(usage.substr(keys + 7),
              keyGuideUsage() + "\nWhile a replay plays:\n" + viewerKeyGuideUsage());
    const std::string readme = readFile(testing::sourcePath("README.md"));
    const std::string manual = readFile(testing::sourcePath("data/passage-racer.6"));
    ASSERT_FALSE(readme.empty());
    ASSERT_FALSE(manual.empty());
    std::vector<KeyGuideEntry> entries(kKeyGuide.begin(), kKeyGuide.end());
    entries.insert(entries.end(), kViewerKeyGuide.begin(), kViewerKeyGuide.end());
    for (const KeyGuideEntry& entry : entries) {
        // Appended piece by piece: GCC 12 at -O3 misreads a literal added to a temporary string
        // as an overlapping copy (-Wrestrict).
        std::string row = "| ";
        row.append(entry.keys).append(" | ").append(entry.action).append(" |\n");
        EXPECT_NE(readme.find(row), std::string::npos) << "README.md lacks the row " << row;
        std::string name(entry.keys);
        if (name.find(' ') != std::string::npos) {
            name.insert(name.begin(), '"');
            name.push_back('"');
        }
        const std::string item = ".TP\n.B " + name + "\n" + capitalised(entry.action);
        EXPECT_NE(manual.find(item), std::string::npos) << "the manual page lacks " << item;
        EXPECT_NE(usage.find(std::string(entry.keys) + "  "), std::string::npos) << entry.keys;
    }
}

}  // namespace
}  // namespace racer
