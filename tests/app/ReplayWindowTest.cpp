// Recording and replaying in the real window: every way the program ends leaves a whole replay
// that verifies headless, a killed recording replays up to its last line, a file that cannot be
// written stops the program before its window opens, and a replay shows the recorded run at
// its pace whatever game keys are typed.

#include <X11/keysym.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <csignal>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "replay/engine/ReplayEngine.h"
#include "replay/format/ReplayFormat.h"
#include "tests/app/GameScreens.h"
#include "tests/app/GameSession.h"
#include "tests/app/Programs.h"
#include "tests/support/SourceTree.h"

namespace racer::e2e {
namespace {

constexpr Rect kWholeFrame{0, 0, kFrameWidth, kFrameHeight};
constexpr Rect kDigitCell{0, 0, 8, 8};
constexpr Milliseconds kExitTimeout = 15s;

// A folder of its own for the recordings, removed afterwards.
class ReplayWindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "racer-replay-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    [[nodiscard]] std::string path(const std::string& name) const {
        return (folder_ / name).string();
    }

  private:
    std::filesystem::path folder_;
};

struct Verified {
    std::optional<int> status;
    std::string said;
};

// The program's own --verify, without a display.
Verified verify(const std::string& file) {
    Process program(Process::Options{.argv = {kGameProgram, "--verify", file},
                                     .environment = {{"DISPLAY", std::nullopt}}});
    const auto status = program.waitExit(120s);
    return {status, program.standardOutput() + program.standardError()};
}

// Takes model 1, moves the car right, right, down, up, and waits until the window shows it
// standing at (12, 80): every key is in the recording.
std::string playAFewKeys(GameSession& session) {
    // Typed once the game shows its first page, as a player would.
    if (std::string wrong = session.waitForFirstPage(); !wrong.empty()) {
        return wrong;
    }
    if (std::string wrong = session.startRace(); !wrong.empty()) {
        return wrong;
    }
    session.x().type("6628");
    const FramePixels car = carAlone(1, 12, 80);
    const std::string wrong = session.waitForFrame(kStretchedPicture, [&](const FrameRgb& f) {
        return compareRegion(f, car, Rect{11, 79, 18, 13});
    });
    return wrong.empty() ? "" : "the car did not reach (12, 80): " + wrong;
}

using Ending = GameSession::Ending;

struct EndingCase {
    const char* name;
    Ending ending;
    int exitCode;
};

void PrintTo(const EndingCase& c, std::ostream* os) {
    *os << c.name;
}

class RecordingEnding : public ReplayWindowTest,
                        public ::testing::WithParamInterface<EndingCase> {};

TEST_P(RecordingEnding, LeavesAWholeReplayThatVerifiesHeadless) {
    const EndingCase& c = GetParam();
    const std::string file = path("run.rpl");
    {
        GameSession session(GameSession::Options{.arguments = {"--record", file}});
        ASSERT_EQ(playAFewKeys(session), "");
        session.end(c.ending);
        const auto status = session.game().waitExit(kExitTimeout);
        ASSERT_TRUE(status) << "the game did not end";
        EXPECT_EQ(describeStatus(*status), "exit code " + std::to_string(c.exitCode))
            << session.game().standardError();
    }
    const Verified verified = verify(file);
    ASSERT_TRUE(verified.status);
    EXPECT_EQ(describeStatus(*verified.status), "exit code 0") << verified.said;
    // The space that took the car and the four moves.
    EXPECT_NE(verified.said.find(" passes and 5 keys\n"), std::string::npos) << verified.said;
}

INSTANTIATE_TEST_SUITE_P(Endings, RecordingEnding,
                         ::testing::Values(
                             // name, how the program ends, its exit code
                             EndingCase{"CloseRequest", Ending::CloseRequest, 0},
                             EndingCase{"AltF4", Ending::AltF4, 0},
                             EndingCase{"CtrlBreak", Ending::CtrlBreak, 0},
                             EndingCase{"WindowDestroyed", Ending::WindowDestroyed, 0},
                             EndingCase{"DisplayLost", Ending::DisplayLost, 1}),
                         [](const auto& test) { return std::string(test.param.name); });

// The signals a terminal, a shutdown and a logout send end the program as a close does: the
// file gets its closing line, and the exit code is the shell's for the signal.
struct SignalCase {
    const char* name;
    int signal;
};

void PrintTo(const SignalCase& c, std::ostream* os) {
    *os << c.name;
}

class RecordingSignal : public ReplayWindowTest,
                        public ::testing::WithParamInterface<SignalCase> {};

TEST_P(RecordingSignal, ClosesTheFileAsACloseDoes) {
    const SignalCase& c = GetParam();
    const std::string file = path("run.rpl");
    {
        GameSession session(GameSession::Options{.arguments = {"--record", file}});
        ASSERT_EQ(playAFewKeys(session), "");
        ASSERT_EQ(::kill(session.game().pid(), c.signal), 0);
        const auto status = session.game().waitExit(kExitTimeout);
        ASSERT_TRUE(status) << "the game did not end";
        EXPECT_EQ(describeStatus(*status), "exit code " + std::to_string(128 + c.signal))
            << session.game().standardError();
    }
    const Verified verified = verify(file);
    ASSERT_TRUE(verified.status);
    EXPECT_EQ(describeStatus(*verified.status), "exit code 0") << verified.said;
    EXPECT_NE(verified.said.find(" passes and 5 keys\n"), std::string::npos) << verified.said;
}

INSTANTIATE_TEST_SUITE_P(Signals, RecordingSignal,
                         ::testing::Values(SignalCase{"SIGINT", SIGINT},
                                           SignalCase{"SIGTERM", SIGTERM},
                                           SignalCase{"SIGHUP", SIGHUP}),
                         [](const auto& test) { return std::string(test.param.name); });

// A recording never destroys a file: one that is there, or a symbolic link, is refused before
// the window opens and left as it was; --overwrite replaces a file, and nothing else: a named
// pipe or a device is refused at once, each in words that name what it is.
TEST_F(ReplayWindowTest, RecordingRefusesAFileThatIsThereUnlessTold) {
    VirtualScreen screen(kScreenWidth, kScreenHeight);
    const std::string file = path("kept.rpl");
    const std::string link = path("link.rpl");
    std::ofstream(file) << "a replay worth keeping\n";
    std::filesystem::create_symlink(path("elsewhere.rpl"), link);
    const auto record = [&](std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), kGameProgram);
        Process game(Process::Options{.argv = arguments,
                                      .environment = {{"DISPLAY", screen.displayName()}}});
        const auto status = game.waitExit(kStartTimeout);
        return (status ? describeStatus(*status) : "still running") + ": " + game.standardError();
    };
    EXPECT_EQ(record({"--record", file}), "exit code 1: passage-racer: cannot record into " + file +
                                              ": the file exists (--overwrite replaces it)\n");
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"--record", link},
          std::vector<std::string>{"--record", link, "--overwrite"}}) {
        EXPECT_EQ(record(arguments), "exit code 1: passage-racer: cannot record into " + link +
                                         ": it is a symbolic link\n")
            << arguments.size();
    }
    const std::string fifo = path("fifo.rpl");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(record({"--record", fifo, "--overwrite"}),
              "exit code 1: passage-racer: cannot record into " + fifo +
                  ": it is a named pipe (FIFO), not a regular file\n");
    EXPECT_EQ(record({"--record", "/dev/full", "--overwrite"}),
              "exit code 1: passage-racer: cannot record into /dev/full: it is a device, not a "
              "regular file\n");
    std::ifstream in(file);
    std::string kept;
    std::getline(in, kept);
    EXPECT_EQ(kept, "a replay worth keeping");
    EXPECT_FALSE(std::filesystem::exists(path("elsewhere.rpl")));
    XClient x(screen.displayName());
    EXPECT_FALSE(x.findWindow("Untitled")) << "a window was opened";

    GameSession session(GameSession::Options{.arguments = {"--overwrite", "--record", file}});
    ASSERT_EQ(session.waitForFirstPage(), "");
    // A second recording into the same file, while the first holds it.
    EXPECT_EQ(record({"--record", file, "--overwrite"}),
              "exit code 1: passage-racer: cannot record into " + file +
                  ": another program is recording into it\n");
    session.end(Ending::AltF4);
    ASSERT_TRUE(session.game().waitExit(kExitTimeout));
    const Verified verified = verify(file);
    EXPECT_NE(verified.said.find("verified 1 pass and 0 keys"), std::string::npos) << verified.said;
}

TEST_F(ReplayWindowTest, AKilledRecordingReplaysUpToItsLastCompleteLine) {
    const std::string file = path("killed.rpl");
    {
        GameSession session(GameSession::Options{.arguments = {"--record", file}});
        ASSERT_EQ(playAFewKeys(session), "");
        session.game().kill();
    }
    const Verified verified = verify(file);
    ASSERT_TRUE(verified.status);
    EXPECT_EQ(describeStatus(*verified.status), "exit code 1") << verified.said;
    EXPECT_NE(verified.said.find("the file is cut short (it has no closing line); the "),
              std::string::npos)
        << verified.said;
    // At least the selection and the first pass of the race were written.
    EXPECT_EQ(verified.said.find("the 0 passes"), std::string::npos) << verified.said;
    EXPECT_EQ(verified.said.find("the 1 pass "), std::string::npos) << verified.said;
}

TEST_F(ReplayWindowTest, AFileThatCannotBeWrittenEndsTheProgramBeforeItsWindowOpens) {
    VirtualScreen screen(kScreenWidth, kScreenHeight);
    const std::string file = path("no/such/folder/run.rpl");
    Process game(Process::Options{.argv = {kGameProgram, "--record", file},
                                  .environment = {{"DISPLAY", screen.displayName()}}});
    const auto status = game.waitExit(kStartTimeout);
    ASSERT_TRUE(status) << "the game runs";
    EXPECT_EQ(describeStatus(*status), "exit code 1");
    EXPECT_EQ(game.standardError(),
              "passage-racer: cannot record into " + file + ": No such file or directory\n");
    XClient x(screen.displayName());
    EXPECT_FALSE(x.findWindow("Untitled")) << "a window was opened";
}

// The replay's last picture, computed headless from the same file.
FramePixels lastPicture(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    const auto parsed = parseReplay(text.str());
    FramePixels frame{};
    if (const auto* replay = std::get_if<Replay>(&parsed)) {
        EXPECT_TRUE(verifyReplay(*replay, {}, &frame).matched());
    } else {
        ADD_FAILURE() << "cannot read " << file;
    }
    return frame;
}

TEST_F(ReplayWindowTest, ReplayShowsTheRunAtItsPaceUnmovedByGameKeysAndHoldsItsLastPicture) {
    const std::string file = testing::testRunsDir() + "/selection-paging.rpl";
    const FramePixels last = lastPicture(file);
    GameSession session(GameSession::Options{.arguments = {"--replay", file}});

    // The countdown at the recorded pace: each digit is shown for its second.
    for (const char digit : {'3', '2', '1'}) {
        const FramePixels shown = countdownDigit(digit);
        EXPECT_EQ(session.waitForFrame(
                      kStretchedPicture,
                      [&](const FrameRgb& f) { return compareRegion(f, shown, kDigitCell); }),
                  "")
            << "the countdown's " << digit;
        if (digit == '3') {
            // Keys of the game, queued for the race: the replay must not take them.
            session.x().type("88884");
        }
    }
    EXPECT_EQ(session.waitForFrame(
                  kStretchedPicture,
                  [&](const FrameRgb& f) { return compareRegion(f, last, kWholeFrame); }),
              "")
        << "not the recording's last picture";
    // The recording is over: every look at the window for half a second finds the same picture.
    const auto held = session.x().capture(session.window());
    for (const auto until = std::chrono::steady_clock::now() + 500ms;
         std::chrono::steady_clock::now() < until;) {
        ASSERT_EQ(session.x().capture(session.window()), held) << "the last picture did not hold";
    }

    session.x().tap(XK_F4, {XK_Alt_L});
    const auto status = session.game().waitExit(kExitTimeout);
    ASSERT_TRUE(status);
    EXPECT_EQ(describeStatus(*status), "exit code 0");
    // How it ended, in one line, as --verify says it.
    // Space refused on the blank page had no effect, and version 1 has no check of it: it is
    // not counted, and the line goes to standard error too.
    const std::string line =
        file +
        ": verified 33 passes and 8 keys; 1 key had no effect and no check covers it (a version 1 "
        "file)\n";
    EXPECT_EQ(session.game().standardOutput(), line);
    EXPECT_EQ(session.game().standardError(), line);
}

// A viewer whose standard output is a pipe that nobody reads any more ends as a close of its
// window does once it has said how the replay ended: exit code 0 for a run that verifies, 1 for
// one that departs, never killed by the signal of a broken pipe.
TEST_F(ReplayWindowTest, AViewerWhoseOutputPipeClosesEndsAsACloseDoes) {
    VirtualScreen screen(kScreenWidth, kScreenHeight);
    const std::string sound = testing::testRunsDir() + "/keys-into-a-left-pass.rpl";
    std::ifstream in(sound, std::ios::binary);
    std::ostringstream read;
    read << in.rdbuf();
    std::string text = read.str();
    // The final digest's last hex digit, which the closing line's checksum does not cover.
    char& digit = text[text.rfind(' ') - 1];
    digit = digit == '0' ? '1' : '0';
    const std::string forged = path("forged.rpl");
    std::ofstream(forged, std::ios::binary) << text;
    for (const auto& [file, exitCode] : {std::pair{sound, 0}, std::pair{forged, 1}}) {
        // `true` has ended, its end of the pipe closed, long before the replay ends.
        std::string command = "'";
        command.append(kGameProgram).append("' --replay '").append(file);
        command.append("' --speed max | true; exit \"${PIPESTATUS[0]}\"");
        Process shell(Process::Options{.argv = {"/bin/bash", "-c", command},
                                       .environment = {{"DISPLAY", screen.displayName()}}});
        const auto status = shell.waitExit(kExitTimeout * 4);
        ASSERT_TRUE(status) << file;
        EXPECT_EQ(describeStatus(*status), "exit code " + std::to_string(exitCode))
            << file << ": " << shell.standardError();
    }
}

// A run ended while the countdown shows its "2": the replay ends on the frame after the file's
// last call, the picture a headless replay to that call draws, and holds it.
TEST_F(ReplayWindowTest, ReplayEndsOnTheFrameAfterTheFilesLastCall) {
    const std::string file = path("countdown.rpl");
    {
        GameSession session(GameSession::Options{.arguments = {"--record", file}});
        ASSERT_EQ(session.waitForFirstPage(), "");
        session.x().type(" ");
        const FramePixels two = countdownDigit('2');
        ASSERT_EQ(session.waitForFrame(
                      kStretchedPicture,
                      [&](const FrameRgb& f) { return compareRegion(f, two, kDigitCell); }),
                  "");
        session.end(Ending::CtrlBreak);
        ASSERT_TRUE(session.game().waitExit(kExitTimeout));
    }
    const FramePixels last = lastPicture(file);
    // The end, not the pace (the test above keeps that): as fast as the viewer plays.
    GameSession session(GameSession::Options{.arguments = {"--replay", file, "--speed", "max"}});
    const std::string wrong = session.waitForFrame(
        kStretchedPicture, [&](const FrameRgb& f) { return compareRegion(f, last, kWholeFrame); });
    EXPECT_EQ(wrong, "") << "not the picture after the file's last call";
    const auto held = session.x().capture(session.window());
    for (const auto until = std::chrono::steady_clock::now() + 500ms;
         std::chrono::steady_clock::now() < until;) {
        ASSERT_EQ(session.x().capture(session.window()), held) << "the last picture did not hold";
    }
    session.end(Ending::AltF4);
    ASSERT_TRUE(session.game().waitExit(kExitTimeout));
}

}  // namespace
}  // namespace racer::e2e
