#pragma once

#include <cstdint>

#include "platform/headless/ScriptedPlatform.h"

namespace racer::testing {

// The golden run: the whole game on one script, which the golden trace and the replay tests
// both play. Paging on the selection screen, a level change each way, the wrap from level 1 to
// level 8, a forced redraw, one display change and one Pause.
inline constexpr std::uint32_t kGoldenTimeOfDayMs = 10 * 3'600'000 + 17'000;
// The clock moves on with every poll, so the readings and with them the colours vary.
inline constexpr std::uint32_t kGoldenMsPerPoll = 7;

void goldenScript(ScriptedPlatform& platform);

}  // namespace racer::testing
