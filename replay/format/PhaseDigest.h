#pragma once

#include <cstdint>

#include <string_view>

#include "game/core/GamePhase.h"
#include "platform/shared/Frame.h"
#include "replay/format/ReplayFormat.h"

namespace racer {

struct GameState;

// The checkpoint a recording writes after every phase and a replay checks: 8 bits of a hash of
// everything the phase can change (every field of the state, the frame, the random generator,
// the count of platform calls), chained through the whole run, so that once a replay departs
// every later digest is a fresh chance to notice it. The same on every machine and in the page:
// only integer arithmetic on bit patterns, in a fixed byte order.
class PhaseDigest {
  public:
    // Something was drawn since the last digest: the frame is hashed again only then.
    void frameDrawn() { frameDrawn_ = true; }

    // An input line, as a run meets it (version 3 on): its kind, its call, its time in
    // milliseconds (modulo 2^32, as a recording counts it) and a key's bytes, carried on into
    // the chain, so that the next digest depends on it.
    void input(InputKind kind, std::uint64_t call, std::uint32_t ms, std::string_view key);

    // After a phase: its digest, the top 8 bits of the chain.
    std::uint8_t next(GamePhase ran, const GameState& state, std::uint64_t calls,
                      std::uint32_t randomState, const Frame& frame) {
        return static_cast<std::uint8_t>(step(ran, state, calls, randomState, frame) >> 56);
    }
    // Where a recording ends, within the phase that runs: the chain carried on over the state
    // as it is, whole, so that the inputs after the last phase's end are checked too.
    std::uint64_t closing(GamePhase running, const GameState& state, std::uint64_t calls,
                          std::uint32_t randomState, const Frame& frame) {
        return step(running, state, calls, randomState, frame);
    }

    // The same chain: every digest from here on comes out alike.
    bool operator==(const PhaseDigest&) const = default;

  private:
    std::uint64_t step(GamePhase phase, const GameState& state, std::uint64_t calls,
                       std::uint32_t randomState, const Frame& frame);

    std::uint64_t chain_ = 0x5061'7373'6167'6552ULL;
    std::uint64_t frameHash_ = 0;
    bool frameDrawn_ = true;
};

}  // namespace racer
