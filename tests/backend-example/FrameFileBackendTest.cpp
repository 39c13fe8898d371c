// The frame-exact example backend on the committed replays: the run it plays matches every
// checkpoint of the recording while it draws, and the file holds the frames the game showed,
// ending with the picture a headless verification ends on.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "replay/engine/ReplayEngine.h"
#include "replay/format/ReplayFormat.h"
#include "tests/backend-example/FrameFileBackend.h"
#include "tests/support/SourceTree.h"

namespace racer {
namespace {

std::uint64_t fnv1a(const std::uint8_t* bytes, std::size_t size) {
    std::uint64_t hash = 0xCBF2'9CE4'8422'2325ULL;
    for (std::size_t i = 0; i < size; ++i) {
        hash = (hash ^ bytes[i]) * 0x0000'0100'0000'01B3ULL;
    }
    return hash;
}

class FrameFileBackend : public ::testing::TestWithParam<std::string_view> {};

TEST_P(FrameFileBackend, WritesEveryShownFrameOfACommittedReplay) {
    const std::string path = testing::testRunsDir() + "/" + std::string(GetParam());
    std::ifstream in(path, std::ios::binary);
    ASSERT_TRUE(in) << "cannot read " << path;
    std::ostringstream text;
    text << in.rdbuf();
    const auto parsed = parseReplay(text.str());
    ASSERT_TRUE(std::holds_alternative<Replay>(parsed)) << std::get<ReplayFileError>(parsed).what;
    const Replay& replay = std::get<Replay>(parsed);

    std::ostringstream file;
    const example::FrameFileRun run = example::writeReplayFrames(replay, file);
    // Every phase's digest, the frame's hash among what it covers, matched its checkpoint.
    EXPECT_TRUE(run.outcome.matched()) << describe(run.outcome);
    EXPECT_EQ(run.outcome.passes, replay.checkpoints.size());

    const std::string frames = file.str();
    ASSERT_GT(run.frames, 0U);
    ASSERT_EQ(frames.size(), run.frames * kFramePixels);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(frames.data());
    std::vector<std::uint64_t> hashes;
    for (std::uint64_t i = 0; i < run.frames; ++i) {
        hashes.push_back(fnv1a(bytes + i * kFramePixels, kFramePixels));
    }
    // Drawn since the one before, a frame is written; a pass draws at least its scene.
    EXPECT_GE(run.frames, run.outcome.passes);

    FramePixels verifiedLast{};
    const ReplayOutcome verified = verifyReplay(replay, {}, &verifiedLast);
    ASSERT_TRUE(verified.matched()) << describe(verified);
    EXPECT_EQ(hashes.back(), fnv1a(verifiedLast.data(), verifiedLast.size()))
        << "the file ends on another picture than the verification";
}

INSTANTIATE_TEST_SUITE_P(CommittedRuns, FrameFileBackend,
                         ::testing::Values("selection-paging.rpl", "countdown-cut-short.rpl",
                                           "level-change-both-ways.rpl",
                                           "idle-race-rival-level.rpl"),
                         [](const auto& instance) {
                             std::string name(instance.param.substr(0, instance.param.find('.')));
                             std::erase(name, '-');
                             return name;
                         });

}  // namespace
}  // namespace racer
