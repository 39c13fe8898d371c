// The program as a command-line program, without a display: --help, --version, options it does
// not take, and --verify of good and bad replay files, each told in one line with its exit code.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/app/Programs.h"
#include "tests/app/XSession.h"
#include "tests/support/SourceTree.h"

namespace racer::e2e {
namespace {

// Starts the game program as a child process and compares its exit code, standard output and
// standard error with fixed expectations. Most tests go through run(), which returns these three
// as a Ran; the pipe and FIFO test starts bash instead and lets the shell start the program. Sound
// input comes from one committed recording under kRuns. Damaged copies of it are made in memory
// and written to the fixture's temporary folder, so the committed file is never touched. Two
// parameterized suites feed in the bad command lines and the bad files.
constexpr Milliseconds kRunTimeout = 60s;
const std::string kRuns = testing::testRunsDir();

struct Ran {
    // Stays -1 when the program timed out or was ended by a signal. An exit status lies in 0 to
    // 255, so -1 cannot pass for an expected code.
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Runs the program with `arguments` and no display at all.
Ran run(const std::vector<std::string>& arguments) {
    std::vector<std::string> argv{kGameProgram};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    Process program(Process::Options{.argv = argv, .environment = {{"DISPLAY", std::nullopt}}});
    const auto status = program.waitExit(kRunTimeout);
    Ran ran{.exitCode = -1, .out = program.standardOutput(), .err = program.standardError()};
    // The status is empty when the time ran out, and WEXITSTATUS means something only after
    // WIFEXITED has said yes.
    if (status && WIFEXITED(*status)) {
        ran.exitCode = WEXITSTATUS(*status);
    } else {
        // ADD_FAILURE marks the test failed but lets run() go on and return the output gathered;
        // an ASSERT macro would not compile in a function that returns a value.
        ADD_FAILURE() << (status ? describeStatus(*status) : "still running");
    }
    return ran;
}

// Reads in binary, so the bytes reach the damaging functions unchanged. A file that cannot be
// opened gives an empty string, not an error.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A folder of its own for the files a test writes, removed afterwards.
class ProgramTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "racer-program-XXXXXX").string();
        // mkdtemp writes the chosen name over the six X's in place, so the pattern has to be a
        // writable string. If it fails, the assertion ends SetUp and the test body is not run.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    std::string write(const std::string& name, const std::string& text) {
        const std::string path = (folder_ / name).string();
        // The stream is a temporary, closed at the end of this statement, so the file is complete
        // before its path is handed to a program.
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

  private:
    std::filesystem::path folder_;
};

TEST_F(ProgramTest, HelpPrintsTheUsageAndSucceeds) {
    const Ran ran = run({"--help"});
    EXPECT_EQ(ran.exitCode, 0);
    EXPECT_EQ(ran.err, "");
    EXPECT_TRUE(ran.out.starts_with("Usage: passage-racer")) << ran.out;
    for (const char* mention : {"--record FILE", "--replay FILE", "--verify FILE", "--version",
                                "-display", "-geometry", "Alt+Enter", "Ctrl+Break"}) {
        EXPECT_NE(ran.out.find(mention), std::string::npos) << mention;
    }
}

TEST_F(ProgramTest, VersionPrintsTheVersionAndSucceeds) {
    const Ran ran = run({"--version"});
    EXPECT_EQ(ran.exitCode, 0);
    // The three parts are joined at compile time, so RACER_VERSION has to be a macro that expands
    // to a string literal.
    EXPECT_EQ(ran.out, "passage-racer " RACER_VERSION "\n");
    EXPECT_EQ(ran.err, "");
}

// Each parameter is one whole argument list, without the program's own name, which run() puts in
// front.
class ProgramRefuses : public ProgramTest,
                       public ::testing::WithParamInterface<std::vector<std::string>> {};

TEST_P(ProgramRefuses, ABadCommandLineWithOneLineTheUsageAndExitCodeTwo) {
    const Ran ran = run(GetParam());
    EXPECT_EQ(ran.exitCode, 2);
    EXPECT_EQ(ran.out, "");
    EXPECT_TRUE(ran.err.starts_with("passage-racer: ")) << ran.err;
    // Everything after the first line. Without a newline, find gives npos and adding 1 wraps to 0,
    // so rest is the whole text; that begins with "passage-racer: " and fails the next check.
    const std::string rest = ran.err.substr(ran.err.find('\n') + 1);
    EXPECT_TRUE(rest.starts_with("Usage: passage-racer")) << ran.err;
}

INSTANTIATE_TEST_SUITE_P(
    Lines, ProgramRefuses,
    ::testing::Values(std::vector<std::string>{"--bogus"}, std::vector<std::string>{"--record"},
                      std::vector<std::string>{"--verify"}, std::vector<std::string>{"stray"},
                      std::vector<std::string>{"--speed", "2"},
                      std::vector<std::string>{"--replay", "r.rpl", "--start", "1:5"}));

TEST_F(ProgramTest, VerifiesACommittedRunWithoutADisplay) {
    const std::string path = kRuns + "/level-change-both-ways.rpl";
    const Ran ran = run({"--verify", path});
    EXPECT_EQ(ran.exitCode, 0) << ran.err;
    // The counts belong to the committed recording. If it is recorded anew they can change, here
    // and in the pipe and FIFO test below.
    EXPECT_EQ(ran.out, path + ": verified 221 passes and 35 keys\n");
    EXPECT_EQ(ran.err, "");
}

// The kinds of bad file: each gets one line naming the file and the line, and exit code 1.
struct BadFile {
    const char* name;
    // A plain function pointer, so the lambdas in the table cannot capture anything; all they get
    // is the whole recording.
    std::string (*make)(const std::string& whole);
    const char* says;   // after "FILE: "
    // An empty string is found at position 0 of any text, so "" here checks nothing more.
    const char* later;  // further on in the line
};

// GoogleTest finds this by argument-dependent lookup and prints the name in its messages;
// otherwise it would show the struct's raw bytes.
void PrintTo(const BadFile& b, std::ostream* os) {
    *os << b.name;
}

class ProgramBadFile : public ProgramTest, public ::testing::WithParamInterface<BadFile> {};

TEST_P(ProgramBadFile, GetsOneLineAndExitCodeOne) {
    const BadFile& b = GetParam();
    const std::string path =
        write("bad.rpl", b.make(readFile(kRuns + "/level-change-both-ways.rpl")));
    // There is no display in either mode, so --replay too has to report the bad file rather than
    // the missing display.
    for (const char* mode : {"--verify", "--replay"}) {
        SCOPED_TRACE(mode);
        const Ran ran = run({mode, path});
        EXPECT_EQ(ran.exitCode, 1);
        EXPECT_EQ(ran.out, "");
        EXPECT_TRUE(ran.err.starts_with(path + ": " + b.says)) << ran.err;
        EXPECT_NE(ran.err.find(b.later), std::string::npos) << ran.err;
        EXPECT_EQ(std::count(ran.err.begin(), ran.err.end(), '\n'), 1) << ran.err;
        // Recording the same key again would replace its value, so just one mode records. The
        // string_view makes this a comparison of text, not of pointers.
        if (std::string_view(mode) == "--verify") {
            // What the closing note reports.
            RecordProperty(b.name, ran.err);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, ProgramBadFile,
    ::testing::Values(
        // name, the file made from a whole recording, how the line begins, and goes on
        BadFile{"NotAReplay", [](const std::string&) { return std::string("# notes\n"); },
                "line 1: not a Passage Racer replay", "(it does not begin with"},
        BadFile{"NewerVersion",
                [](const std::string& whole) {
                    // Only the first line is replaced: the rest is kept from its newline on.
                    return "passage-racer replay 4" + whole.substr(whole.find('\n'));
                },
                "line 1: format version 4 is newer than this program reads (3)", ""},
        BadFile{"ChangedByte",
                [](const std::string& whole) {
                    // The last digit of the last checkpoint's digests.
                    std::string changed = whole;
                    // Finds the newline before the last line that starts with "p ". If that is at
                    // 10 and the line is "p 7 a0", the line fills 11 to 16, the next newline is at
                    // 17 and end is 16.
                    const std::size_t at = changed.rfind("\np ");
                    const std::size_t end = changed.find('\n', at + 1) - 1;
                    // The new character differs whatever was there: '0' becomes '1' and anything
                    // else becomes '0'. The length stays the same.
                    changed[end] = changed[end] == '0' ? '1' : '0';
                    return changed;
                },
                "line ", ": the checksum does not match lines 1 to "},
        BadFile{"RandomBytes",
                [](const std::string&) {
                    std::string bytes;
                    for (unsigned i = 0; i < 3000; ++i) {
                        // The unsigned product wraps at 32 bits and its top byte is kept, so the
                        // bytes look random but are the same in each run: i = 0 gives 0, 1 gives
                        // 158, 2 gives 60.
                        bytes += static_cast<char>((i * 2'654'435'761u) >> 24);
                    }
                    return bytes;
                },
                "line 1: not a Passage Racer replay", "(it does not begin with"}),
    [](const auto& test) { return std::string(test.param.name); });

// A cut-short file replays headless up to its last line, and still fails.
TEST_F(ProgramTest, VerifyOfACutShortFileSaysSoAndFails) {
    const std::string whole = readFile(kRuns + "/level-change-both-ways.rpl");
    // Cuts by bytes, not lines, so the last line may be partial; 1001 bytes would leave 500. The
    // check below therefore leaves the line number open.
    const std::string path = write("cut.rpl", whole.substr(0, whole.size() / 2));
    const Ran ran = run({"--verify", path});
    EXPECT_EQ(ran.exitCode, 1);
    EXPECT_EQ(ran.out, "");
    EXPECT_TRUE(ran.err.starts_with(path + ": line ")) << ran.err;
    EXPECT_NE(ran.err.find("the file is cut short (it has no closing line)"), std::string::npos)
        << ran.err;
    EXPECT_EQ(std::count(ran.err.begin(), ran.err.end(), '\n'), 1) << ran.err;
    RecordProperty("CutShort", ran.err);
}

// Any file a user can name is read once, as it comes: a pipe on standard input, a process
// substitution and a named FIFO holding a sound run verify as the file does.
TEST_F(ProgramTest, APipeOrAFifoHoldingASoundRunVerifies) {
    const std::string path = kRuns + "/level-change-both-ways.rpl";
    const std::string verified = ": verified 221 passes and 35 keys\n";
    // write() is used to get a path inside the private folder. The file it makes must go again,
    // because mkfifo fails on a name that exists.
    const std::string fifo = write("fifo-placeholder", "");
    std::filesystem::remove(fifo);
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string program = kGameProgram;
    struct Way {
        const char* name;
        std::string shell;
        // Empty when bash picks the name, as for a process substitution; then only the end of the
        // output is checked.
        std::string file;  // as the program names it
    };
    // Opening a FIFO blocks until its other end is opened, so cat writes to it in the background
    // while the program reads.
    const std::vector<Way> ways{
        {"a pipe on standard input", "cat '" + path + "' | '" + program + "' --verify /dev/stdin",
         "/dev/stdin"},
        {"a process substitution", "'" + program + "' --verify <(cat '" + path + "')", ""},
        {"a FIFO",
         "cat '" + path + "' > '" + fifo + "' & '" + program + "' --verify '" + fifo + "'; wait",
         fifo},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        // It has to be bash, since <( ) is not part of the POSIX shell.
        Process shell(Process::Options{.argv = {"/bin/bash", "-c", way.shell},
                                       .environment = {{"DISPLAY", std::nullopt}}});
        const auto status = shell.waitExit(kRunTimeout);
        ASSERT_TRUE(status);
        EXPECT_EQ(describeStatus(*status), "exit code 0") << shell.standardError();
        const std::string out = shell.standardOutput();
        EXPECT_TRUE(out.ends_with(verified)) << out << shell.standardError();
        if (!way.file.empty()) {
            EXPECT_EQ(out, way.file + verified);
        }
    }
}

TEST_F(ProgramTest, AFileThatCannotBeReadIsToldInOneLine) {
    const Ran ran = run({"--verify", "/nonexistent/run.rpl"});
    EXPECT_EQ(ran.exitCode, 1);
    // The last part is the system's text for ENOENT, in English. The exit code is 1, as for a bad
    // file, not the 2 of a bad command line.
    EXPECT_EQ(ran.err, "/nonexistent/run.rpl: cannot be read: No such file or directory\n");
}

}  // namespace
}  // namespace racer::e2e
