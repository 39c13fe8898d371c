// Feeds arbitrary bytes to the replay file's reader: it must take them or refuse them with a
// line number, never crash or hang; what it takes must hold together; and a file it takes
// replays headless to an outcome, whatever its inputs and checkpoints say, the same whether it
// is read whole or as it goes.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <utility>
#include <variant>

#include "platform/shared/GameClock.h"
#include "replay/engine/ReplayEngine.h"
#include "replay/engine/ReplayQueue.h"
#include "replay/format/ReplayFormat.h"
#include "replay/watching/ReplayViewer.h"

namespace {

void require(bool holds, const char* what) {
    if (!holds) {
        std::fprintf(stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}

// Replays stay short per input: a file whose inputs reach further is only read.
constexpr std::uint64_t kMostCallsReplayed = 300'000;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using racer::InputKind;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto result = racer::parseReplay(text);
    if (const auto* error = std::get_if<racer::ReplayFileError>(&result)) {
        require(error->line >= 1, "an error without a line");
        require(!error->what.empty(), "an error that says nothing");
        return 0;
    }
    const racer::Replay& replay = std::get<racer::Replay>(result);
    require(replay.lastLine >= 2, "a replay without its header and start");
    require(replay.startTimeOfDayMs < racer::kMillisecondsPerDay, "a start past midnight");
    std::uint64_t call = 0;
    for (const racer::ReplayInput& input : replay.inputs) {
        require(input.call > call && input.call - call <= racer::kMostCallsBetweenLines,
                "inputs out of order or too far apart");
        require(input.kind != InputKind::Key || input.keyLength == 1 ||
                    (input.keyLength == 2 && input.key[0] == '\0'),
                "a key the game cannot get");
        require(input.line > 2 && input.line <= replay.lastLine, "an input outside the file");
        call = input.call;
    }
    for (std::size_t i = 0; i < replay.checkpoints.size(); ++i) {
        const racer::ReplayCheckpoint& checkpoint = replay.checkpoints[i];
        require(checkpoint.pass == i && checkpoint.digestCount > 0 &&
                    checkpoint.firstDigest + checkpoint.digestCount <= replay.digests.size(),
                "checkpoints that do not add up");
    }
    require(!replay.totalCalls || (*replay.totalCalls >= call &&
                                   *replay.totalCalls - call <= racer::kMostCallsBetweenLines),
            "a closing count that does not fit");
    // A file cut short may still run up to kMostCallsBetweenLines calls past its last input,
    // looking for a checkpoint it lacks: the bound that keeps a replay from running on.
    if (replay.totalCalls.value_or(call) <= kMostCallsReplayed) {
        const racer::ReplayOutcome whole = racer::verifyReplay(replay);
        // Read as it goes, in pieces, the replay ends the same.
        std::size_t at = 0;
        racer::ReplayQueue queue([text, &at]() -> std::string_view {
            const std::string_view piece = text.substr(at, 13);
            at += piece.size();
            return piece;
        });
        require(racer::describe(racer::verifyReplay(std::move(queue))) == racer::describe(whole),
                "a replay read as it goes that ends otherwise than one read whole");
        // Watched to its end, the replay ends as its verification does.
        racer::HeadlessStage stage;
        racer::ReplayViewer viewer(replay, stage);
        viewer.seekToEnd();
        require(viewer.ended() && racer::describe(viewer.outcome()) == racer::describe(whole),
                "a watched replay that ends otherwise than its verification");
    }
    return 0;
}
