// The hash of docs/replay-format.md, written here again from the note alone, as a second reader
// would: it must give every checkpoint's digest and the closing line's final digest of files of
// every version, the lines of a version 3 file mixed in where the note says.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "game/core/GameState.h"
#include "replay/engine/ReplayEngine.h"
#include "replay/engine/ReplaySource.h"
#include "replay/format/PackedReplay.h"
#include "replay/format/ReplayFormat.h"
#include "tests/replay/RecordedRun.h"
#include "tests/support/SourceTree.h"

namespace racer {
namespace {

constexpr std::uint64_t kP1 = 0x9E3779B185EBCA87ULL;
constexpr std::uint64_t kP2 = 0xC2B2AE3D27D4EB4FULL;

// Unsigned products wrap modulo 2^64, which the hash relies on. The two shifts add up to 64 and
// make a rotation left by 31, so the order in which values are mixed matters.
std::uint64_t noteMix(std::uint64_t h, std::uint64_t v) {
    const std::uint64_t x = h ^ (v * kP2);
    return ((x << 31) | (x >> 33)) * kP1;
}

// Every step can be undone (the multipliers are odd), so different values stay different. It
// closes a whole input or phase step, not each value mixed.
std::uint64_t noteFinal(std::uint64_t x) {
    x ^= x >> 30;
    x *= 0xBF58476D1CE4E5B9ULL;
    x ^= x >> 27;
    x *= 0x94D049BB133111EBULL;
    return x ^ (x >> 31);
}

// Eight pixels make one word, the first in the lowest byte: pixels 1, 2 and then six zeros give
// 0x0201. Building it with shifts gives the same word on a machine of either byte order.
std::uint64_t noteFrameHash(const Frame& frame) {
    std::uint64_t hash = kP2;
    const FramePixels& pixels = frame.pixels();
    for (std::size_t word = 0; word < pixels.size() / 8; ++word) {
        std::uint64_t value = 0;
        for (std::size_t byte = 0; byte < 8; ++byte) {
            value |= std::uint64_t{pixels[word * 8 + byte]} << (8 * byte);
        }
        hash = noteMix(hash, value);
    }
    return hash;
}

// The chain as the note tells it.
struct NoteChain {
    // Carried from step to step, so a difference in one phase also reaches the digests after it.
    std::uint64_t chain = 0x5061737361676552ULL;

    void input(const ReplayInput& input) {
        // The 256 keeps an input step apart from a phase step, which starts with the phase's own
        // small number.
        std::uint64_t h = noteMix(chain, 256 + static_cast<std::uint64_t>(input.kind));
        h = noteMix(h, input.call);
        // Only the low 32 bits of the time count: 2^32 + 5 is mixed as 5.
        h = noteMix(h, input.ms % (std::uint64_t{1} << 32));
        h = noteMix(h, input.keyLength);
        for (const char c : input.keyText()) {
            // Without the cast, a byte of 0x80 or more would be sign-extended to 64 bits where
            // char is signed.
            h = noteMix(h, static_cast<unsigned char>(c));
        }
        chain = noteFinal(h);
    }

    // The order of the mixes is part of the format. The full 64 bits are returned, and the caller
    // takes what it compares.
    std::uint64_t phase(GamePhase phase, std::uint64_t calls, std::uint32_t random,
                        const Frame& frame, const GameState& state) {
        std::uint64_t h = noteMix(chain, static_cast<std::uint64_t>(phase));
        h = noteMix(h, calls);
        h = noteMix(h, random);
        h = noteMix(h, noteFrameHash(frame));
        for (const GameStateNumber& number : kGameStateNumbers) {
            std::uint32_t bits = 0;
            // The float's bits are taken, not its value, so 0.0 and -0.0 hash differently.
            std::memcpy(&bits, &(state.*number.member), sizeof bits);
            h = noteMix(h, bits);
        }
        h = noteMix(h, state.lastKey.size());
        for (const char c : state.lastKey) {
            h = noteMix(h, static_cast<unsigned char>(c));
        }
        chain = noteFinal(h);
        return chain;
    }
};

struct NoteFile {
    std::string name;
    std::string text;
};

void PrintTo(const NoteFile& f, std::ostream* os) {
    *os << f.name;
}

class FormatNoteHash : public ::testing::TestWithParam<NoteFile> {};

TEST_P(FormatNoteHash, GivesEveryDigestOfTheFile) {
    const auto parsed = parseReplay(GetParam().text);
    ASSERT_TRUE(std::holds_alternative<Replay>(parsed)) << std::get<ReplayFileError>(parsed).what;
    const Replay& replay = std::get<Replay>(parsed);
    // Files of earlier versions keep their input lines out of the chain, and the lambda below then
    // does nothing.
    const bool linesMixed = replay.version >= kInputDigestVersion;

    // The engine plays the run; the note's chain is computed beside it from the file's lines
    // and what the run shows after each phase.
    HeadlessStage stage;
    ReplayCursor file(std::make_shared<const PackedReplay>(replay));
    ReplayEngine engine(file, stage);
    NoteChain note;
    std::size_t nextInput = 0;
    // `nextInput` lives outside the lambda, so each line is mixed once. With lines at calls 4, 10
    // and 12, a phase ending at call 10 takes the first two and leaves the third for later.
    const auto mixLinesUpTo = [&](std::uint64_t calls) {
        for (; linesMixed && nextInput < replay.inputs.size() &&
               replay.inputs[nextInput].call <= calls;
             ++nextInput) {
            note.input(replay.inputs[nextInput]);
        }
    };
    std::size_t checkpoint = 0;
    std::size_t phaseInPass = 0;
    int phasesChecked = 0;
    while (!engine.ended()) {
        // Read before the phase runs, because the engine's own phase moves on when it ends.
        const GamePhase running = engine.run().phase;
        engine.runPhase(ReplayEngine::Drive::Headless);
        // The phase in which the recording stopped has no digest in a checkpoint; the final digest
        // below covers it.
        if (engine.ended()) {
            break;
        }
        // The lines must go in before the phase that consumed them, or every later digest differs.
        mixLinesUpTo(engine.run().calls);
        const std::uint64_t chain =
            note.phase(running, engine.run().calls, stage.platform().random().state(),
                       stage.platform().frame(), engine.state());
        // A redraw opens a new pass. What ran before the first redraw belongs to checkpoint 0, and
        // the count keeps a redraw that is the very first phase from skipping that checkpoint.
        if (running == GamePhase::SceneRedraw && phasesChecked > 0) {
            ++checkpoint;
            phaseInPass = 0;
        }
        ASSERT_LT(checkpoint, replay.checkpoints.size());
        const ReplayCheckpoint& own = replay.checkpoints[checkpoint];
        ASSERT_LT(phaseInPass, own.digestCount) << "pass " << checkpoint;
        // The file keeps only the top byte of each phase's chain. All passes share one list: with
        // firstDigest 6, phase 2 of the pass is entry 8.
        ASSERT_EQ(chain >> 56, replay.digests[own.firstDigest + phaseInPass])
            << "pass " << checkpoint << ", phase " << phaseInPass;
        ++phaseInPass;
        ++phasesChecked;
    }
    EXPECT_TRUE(engine.outcome().matched()) << describe(engine.outcome());
    // Keeps a run that ends almost at once from passing with hardly anything compared.
    EXPECT_GT(phasesChecked, 5);
    if (replay.finalDigest) {
        // Where the recording ended, within the phase that ran: one more step.
        const std::uint64_t calls = *replay.totalCalls;
        // Takes in the inputs read since the last phase that ended.
        mixLinesUpTo(calls);
        EXPECT_EQ(note.phase(engine.run().phase, calls, stage.platform().random().state(),
                             stage.platform().frame(), engine.state()),
                  *replay.finalDigest);
    }
}

std::string committed(const std::string& file) {
    std::ifstream in(testing::testRunsDir() + "/" + file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The older versions come from kept files, while the version 3 runs are recorded afresh.
INSTANTIATE_TEST_SUITE_P(
    Files, FormatNoteHash,
    ::testing::Values(
        NoteFile{"VersionOne", committed("level-change-both-ways.rpl")},
        NoteFile{"VersionTwo", committed("keys-into-a-left-pass.rpl")},
        NoteFile{"VersionThreeGolden",
                 testing::recordScripted(testing::goldenScript, testing::kGoldenTimeOfDayMs).text},
        NoteFile{"VersionThreeIgnoredKeyAndQuit", testing::recordScripted([](ScriptedPlatform& p) {
                                                      p.type(" ").emptyPolls(60).type("x");
                                                      p.emptyPolls(30).typeAll({"a", "b"});
                                                  }).text}),
    [](const auto& test) { return test.param.name; });

// The note's worked counts, read from the note, against the calls each phase of a recorded run
// makes: every model's page, the race's first pass and an idle pass.
std::string noteText() {
    // Binary mode leaves line ends as they are, since one phrase searched for includes a newline.
    std::ifstream in(testing::sourcePath("docs/replay-format.md"), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The numbers of a sum "A + B + ... = T" in the note that follows `after`.
std::vector<std::uint64_t> noteSum(const std::string& note, const std::string& after) {
    const std::size_t from = note.find(after);
    EXPECT_NE(from, std::string::npos) << after;
    std::vector<std::uint64_t> terms;
    const std::size_t start = from + after.size();
    // Reading stops before the "=", so "1 + 20 + 3 = 24" gives 1, 20 and 3, and the total is not
    // checked.
    std::istringstream sum(note.substr(start, note.find('=', start) - start));
    for (std::string word; sum >> word;) {
        if (word != "+") {
            terms.push_back(std::stoull(word));
        }
    }
    return terms;
}

// Plays a recorded run phase by phase, takes each phase's calls as the growth of the running
// total, and compares them with the figures read from the note's prose.
TEST(FormatNote, WorkedCountsAreTheCallsTheGameMakes) {
    const std::string note = noteText();
    // "9 for model 1's page, 10 for model 2's, ..."
    std::map<int, std::uint64_t> pageLines;
    const std::regex lines(R"((\d+) for model (\d)'s)");
    for (auto it = std::sregex_iterator(note.begin(), note.end(), lines);
         it != std::sregex_iterator(); ++it) {
        // "10 for model 2's" is stored as 10 under key 2; emplace keeps the first mention if a
        // model is named again.
        pageLines.emplace(std::stoi((*it)[2]), std::stoull((*it)[1]));
    }
    ASSERT_EQ(pageLines.size(), 4U) << "the note names the lines of models 1 to 4";

    // Every model's page, each left at its first poll, model 2 taken, a move key at the race's
    // first poll, then a pass left idle.
    const std::string text = testing::recordScripted([](ScriptedPlatform& p) {
                                 // The pages shown are 1, 2, 3, 4, 3 and 2. The long idle stretch
                                 // forces a redraw, which ends the idle pass so that its InputWait
                                 // is counted too.
                                 p.type("6").type("6").type("6").type("4").type("4");
                                 p.type(" ").type("6").emptyPolls(20'100);
                             }).text;
    const Replay replay = std::get<Replay>(parseReplay(text));
    HeadlessStage stage;
    ReplayCursor file(std::make_shared<const PackedReplay>(replay));
    ReplayEngine engine(file, stage);
    std::map<int, std::uint64_t> pageCalls;
    // Entry 0 gathers what runs before the first redraw, so the race's first pass is entry 1 and
    // the idle pass entry 2.
    std::vector<std::map<GamePhase, std::uint64_t>> passes(1);
    while (!engine.ended()) {
        const GamePhase running = engine.run().phase;
        // Taken before the phase, since the key that ends a page may change the model.
        const float model = engine.state().playerModel;
        const std::uint64_t before = engine.run().calls;
        engine.runPhase(ReplayEngine::Drive::Headless);
        if (engine.ended()) {
            break;
        }
        const std::uint64_t calls = engine.run().calls - before;
        if (running == GamePhase::SelectionScreen) {
            pageCalls[static_cast<int>(model)] = calls;
        }
        // The new entry is opened before the count is stored, so the redraw is counted in the pass
        // it begins.
        if (running == GamePhase::SceneRedraw) {
            passes.emplace_back();
        }
        passes.back()[running] = calls;
    }
    ASSERT_GE(passes.size(), 3U);
    for (const auto& [model, count] : pageLines) {
        // The clear, the text colour, the cursor, the name, the lines and the one poll.
        EXPECT_EQ(pageCalls[model], 4 + count + 1) << "model " << model << "'s page";
    }
    EXPECT_EQ(pageCalls[1], 14U) << "the note's model 1 page left at its first poll";

    // One value serves both passes, which assumes the rival keeps its model through the run.
    const float rival = engine.state().rivalModel;
    // One call plus the lines of both cars: with 10 lines for model 2 and 9 for a rival of model
    // 1, 1 + 10 + 9 = 20.
    const std::uint64_t redraw = 1 + pageLines[2] + pageLines[static_cast<int>(rival)];
    const std::vector<std::uint64_t> first = noteSum(note, "a key at its first poll, makes\n");
    const std::vector<std::uint64_t> idle = noteSum(note, "and an idle pass ");
    // Term 0 of each sum is the redraw, which depends on the rival's model and is therefore
    // checked against `redraw`.
    ASSERT_EQ(first.size(), 6U);
    ASSERT_EQ(idle.size(), 4U);
    const auto& race = passes[1];
    EXPECT_EQ(race.at(GamePhase::SceneRedraw), redraw);
    EXPECT_EQ(race.at(GamePhase::WallSweep), first[1]);
    EXPECT_EQ(race.at(GamePhase::Countdown), first[2]);
    EXPECT_EQ(race.at(GamePhase::BoostUpdate), first[3]);
    EXPECT_EQ(race.at(GamePhase::RivalStep), first[4]);
    EXPECT_EQ(race.at(GamePhase::InputWait), first[5]);
    const auto& quiet = passes[2];
    EXPECT_EQ(quiet.at(GamePhase::SceneRedraw), redraw);
    EXPECT_EQ(quiet.at(GamePhase::WallSweep), idle[1]);
    // The countdown phase still runs in an idle pass but makes no calls, so the idle sum has no
    // term for it; at() would throw if the phase were absent.
    EXPECT_EQ(quiet.at(GamePhase::Countdown), 0U);
    EXPECT_EQ(quiet.at(GamePhase::BoostUpdate), idle[2]);
    EXPECT_EQ(quiet.at(GamePhase::InputWait), idle[3]);
}

}  // namespace
}  // namespace racer
