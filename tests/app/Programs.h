#pragma once

// The programs the end-to-end tests start: the game as this build made it, with its variants, and
// the X server and window manager found when the build was configured. Their paths live in one
// file that the build generates (see CMakeLists.txt here), so that no other object of the tests
// differs between two clones and a compiler cache serves them all.
namespace racer::e2e {

extern const char* const kGameProgram;         // passage-racer
extern const char* const kPadGameProgram;      // passage-racer-pads: the game with a virtual pad
extern const char* const kMetricsGameProgram;  // passage-racer-metrics: with a presentation hook
extern const char* const kXvfbProgram;
extern const char* const kOpenboxProgram;

}  // namespace racer::e2e
