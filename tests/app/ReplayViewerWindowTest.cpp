// The replay viewer in the real window: a faster speed reaches the same last picture as the
// recorded pace, a seek back or forward and a step land on the frame that a headless replay to
// the pass in the window's title draws, and the end is told in the title and on standard output.

#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <charconv>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <variant>

#include "game/GameLoop.h"
#include "game/core/GameState.h"
#include "platform/headless/ScriptedPlatform.h"
#include "replay/engine/ReplayEngine.h"
#include "replay/format/ReplayFormat.h"
#include "replay/watching/ReplayTimeline.h"
#include "replay/watching/ReplayViewer.h"
#include "tests/app/GameScreens.h"
#include "tests/app/GameSession.h"
#include "tests/app/Programs.h"
#include "tests/support/SourceTree.h"

namespace racer::e2e {
namespace {

constexpr Rect kWholeFrame{0, 0, kFrameWidth, kFrameHeight};
constexpr Milliseconds kExitTimeout = 15s;

std::string runPath(const std::string& name) {
    return testing::testRunsDir() + "/" + name;
}

std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

Replay readRun(const std::string& path) {
    auto parsed = parseReplay(readText(path));
    if (const auto* error = std::get_if<ReplayFileError>(&parsed)) {
        ADD_FAILURE() << path << ": line " << error->line << ": " << error->what;
        return {};
    }
    return std::get<Replay>(std::move(parsed));
}

// What a plain replay from the start by the replay engine alone draws at pass boundary
// `boundary` (0 is the start; P is the end of pass P - 1), or at its end when it ends before.
FramePixels headlessFrame(const Replay& replay, std::uint64_t boundary) {
    HeadlessStage stage;
    ReplayCursor file(std::make_shared<const PackedReplay>(replay));
    ReplayEngine engine(file, stage);
    while (!engine.ended() && !(engine.run().atBoundary && engine.run().boundary >= boundary)) {
        engine.runPhase(ReplayEngine::Drive::Headless);
    }
    FramePixels frame{};
    stage.platform().frame().snapshot(frame);
    return frame;
}

// The window's title while a replay plays: "Passage Racer: FILE: 0:12 / 0:39, pass 270 of 890,
// 1x, paused", or on the way to a far seek "Passage Racer: FILE: seeking to 0:30 ... 40 %".
struct Title {
    std::string text;
    std::optional<std::uint64_t> pass;  // nothing once the replay has ended, or while seeking
    bool paused = false;
    bool seeking = false;
};

Title readTitle(GameSession& session) {
    Title title;
    title.text = session.x().title(session.window()).value_or("");
    const std::size_t at = title.text.rfind(", pass ");
    if (at != std::string::npos) {
        const char* digits = title.text.data() + at + 7;
        std::uint64_t pass = 0;
        if (std::from_chars(digits, title.text.data() + title.text.size(), pass).ec ==
            std::errc{}) {
            title.pass = pass;
        }
    }
    title.paused = title.text.ends_with(", paused");
    title.seeking = title.text.find(": seeking to ") != std::string::npos;
    return title;
}

// Waits until the title satisfies `done`; returns the last title read.
Title waitForTitle(GameSession& session, const std::function<bool(const Title&)>& done,
                   Milliseconds timeout = kScreenTimeout) {
    Title title;
    waitFor(
        [&] {
            title = readTitle(session);
            return done(title);
        },
        timeout, 10ms);
    return title;
}

std::string showsFrame(GameSession& session, const FramePixels& expected) {
    return session.waitForFrame(kStretchedPicture, [&](const FrameRgb& f) {
        return compareRegion(f, expected, kWholeFrame);
    });
}

// A run played whole at a speed, or one that departs from its recording: the window ends on the
// picture a headless replay ends on, and the title and standard output say how it ended, as
// --verify says it; a departure is told on standard error too and fails the program.
enum class Forged : std::uint8_t {
    No,
    // The middle checkpoint's last digest changed, the closing line's checksum made right
    // again: a file that reads well and departs at that pass.
    MiddleCheckpoint,
    // The closing line's final digest changed, which its checksum does not cover: only the
    // state at the recording's last call can tell.
    FinalDigest,
};

struct EndCase {
    const char* name;
    const char* speed;
    Forged forged;
};

void PrintTo(const EndCase& c, std::ostream* os) {
    *os << c.name;
}

class ReplayViewerEnd : public ::testing::TestWithParam<EndCase> {
  protected:
    void SetUp() override {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "racer-viewer-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    // A copy of the committed run, forged.
    [[nodiscard]] std::string forgedCopy(const std::string& name, Forged forged) const {
        std::string text = readText(runPath(name));
        const std::size_t closing = text.rfind("\nend ") + 1;
        if (forged == Forged::MiddleCheckpoint) {
            const std::size_t middle = text.find("\np ", text.size() / 2);
            const std::size_t lineEnd = text.find('\n', middle + 1);
            char& digit = text[lineEnd - 1];
            digit = digit == '0' ? '1' : '0';
            const std::size_t crcAt = text.rfind(' ') + 1;
            text.replace(crcAt, 8, checksumText(crc32(std::string_view(text).substr(0, closing))));
        } else {
            // "end CALLS DIGEST CRC": the digest's last hex digit.
            char& digit = text[text.rfind(' ') - 1];
            digit = digit == '0' ? '1' : '0';
        }
        const std::string path = (folder_ / name).string();
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

  private:
    std::filesystem::path folder_;
};

TEST_P(ReplayViewerEnd, EndsOnTheHeadlessLastPictureAndSaysHowInTheTitleAndOnStandardOutput) {
    const EndCase& c = GetParam();
    const std::string name = "keys-into-a-left-pass.rpl";
    const bool departs = c.forged != Forged::No;
    const std::string file = departs ? forgedCopy(name, c.forged) : runPath(name);
    const Replay replay = readRun(file);
    const FramePixels last = headlessFrame(replay, ~std::uint64_t{0});
    // What --verify says of the same file.
    Process verify(Process::Options{.argv = {kGameProgram, "--verify", file},
                                    .environment = {{"DISPLAY", std::nullopt}}});
    ASSERT_TRUE(verify.waitExit(60s));
    const std::string line = verify.standardOutput() + verify.standardError();
    ASSERT_NE(line.find(departs ? ": the run departs" : ": verified "), std::string::npos) << line;

    GameSession session(GameSession::Options{.arguments = {"--replay", file, "--speed", c.speed}});
    const std::string endTitle = "Passage Racer: " + line.substr(0, line.size() - 1);
    const Title title = waitForTitle(session, [&](const Title& t) { return t.text == endTitle; });
    EXPECT_EQ(title.text, endTitle);
    EXPECT_EQ(showsFrame(session, last), "") << "not the last picture of a headless replay";
    EXPECT_TRUE(waitFor([&] { return session.game().standardOutput() == line; }, kScreenTimeout))
        << session.game().standardOutput();
    session.end(GameSession::Ending::AltF4);
    const auto status = session.game().waitExit(kExitTimeout);
    ASSERT_TRUE(status);
    EXPECT_EQ(describeStatus(*status), departs ? "exit code 1" : "exit code 0");
    EXPECT_EQ(session.game().standardError(), departs ? line : "");
}

INSTANTIATE_TEST_SUITE_P(Speeds, ReplayViewerEnd,
                         ::testing::Values(
                             // name, --speed, how the file is forged; the recorded pace and a
                             // multiple of it each keep their own test, and a departure, which
                             // is not about the pace, comes as fast as it can
                             EndCase{"RecordedPace", "1", Forged::No},
                             EndCase{"Eight", "8", Forged::No},
                             EndCase{"AsFastAsItCan", "max", Forged::No},
                             EndCase{"Departing", "max", Forged::MiddleCheckpoint},
                             EndCase{"FinalDigestForged", "max", Forged::FinalDigest}),
                         [](const auto& test) { return std::string(test.param.name); });

// Paused, every seek key and the step land on the frame that a headless replay to the pass the
// title names draws, and the replay stays paused.
TEST(ReplayViewerWindow, SeeksAndStepsLandOnTheHeadlessFrameOfThePassInTheTitle) {
    const std::string file = runPath("idle-race-rival-level.rpl");
    const Replay replay = readRun(file);
    const ReplayTimeline timeline{PackedReplay(replay)};
    GameSession session(
        GameSession::Options{.arguments = {"--replay", file, "--start", "0:30", "--speed", "1/4"}});
    // The start runs the replay headless to 0:30 before the title first tells anything: slow
    // under a sanitizer, so only a hang is bounded here. Pause is pressed once the title tells,
    // when the window surely watches its keys.
    Title title = waitForTitle(
        session, [](const Title& t) { return t.pass.has_value(); }, 120s);
    ASSERT_TRUE(title.pass) << title.text;
    session.x().tap(XK_Pause);
    title = waitForTitle(session, [](const Title& t) { return t.paused; });
    ASSERT_TRUE(title.paused) << title.text;
    ASSERT_TRUE(title.pass) << title.text;
    EXPECT_NE(title.text.find(", 1/4x, paused"), std::string::npos) << title.text;
    // Where --start put it, or on from there.
    EXPECT_GE(*title.pass, timeline.boundaryAt(30'000)) << title.text;

    struct Press {
        const char* name;
        KeySymbol key;
    };
    const Press presses[] = {{"Left", XK_Left},   {"Left", XK_Left},   {"Home", XK_Home},
                             {"Right", XK_Right}, {"step", XK_period}, {"Right", XK_Right},
                             {"End", XK_End},     {"Left", XK_Left},   {"step", XK_period},
                             {"step", XK_period}, {"Right", XK_Right}};
    for (const Press& press : presses) {
        const Title before = title;
        SCOPED_TRACE(std::string(press.name) + " from \"" + before.text + "\"");
        session.x().tap(press.key);
        // Where it lands: the seek's way may be told before.
        title = waitForTitle(session,
                             [&](const Title& t) { return t.text != before.text && !t.seeking; });
        ASSERT_NE(title.text, before.text) << "the title did not change";
        if (!title.pass) {
            // The end: the last picture, and the line --verify says.
            EXPECT_EQ(title.text, "Passage Racer: " + file + ": verified 890 passes and 1 key");
            EXPECT_EQ(showsFrame(session, headlessFrame(replay, ~std::uint64_t{0})), "");
            continue;
        }
        EXPECT_TRUE(title.paused) << title.text;
        if (std::string_view(press.name) == "step") {
            EXPECT_EQ(*title.pass, *before.pass + 1) << title.text;
        }
        if (std::string_view(press.name) == "Home") {
            EXPECT_EQ(*title.pass, 0U) << title.text;
        }
        EXPECT_EQ(showsFrame(session, headlessFrame(replay, *title.pass)), "")
            << "not the headless frame of pass " << *title.pass;
    }
    // And it stays where it landed: paused, nothing moves on.
    EXPECT_EQ(session.waitUntilHeld(), "");
    EXPECT_EQ(readTitle(session).text, title.text);
    session.end(GameSession::Ending::AltF4);
    const auto status = session.game().waitExit(kExitTimeout);
    ASSERT_TRUE(status);
    EXPECT_EQ(describeStatus(*status), "exit code 0");
}

}  // namespace
}  // namespace racer::e2e
