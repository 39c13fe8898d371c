#pragma once

#include "platform/shared/GameClock.h"
#include "platform/shared/KeyQueue.h"
#include "platform/shared/Platform.h"
#include "platform/shared/Random.h"
#include "platform/shared/Screen.h"

namespace racer {

// The parts every platform shares: the screen, the key queue, the game clock and the random
// generator. What differs between the desktop and the tests (keyboard polling, waiting, full
// screen) is left to the concrete platforms.
class PlatformCore : public Platform {
  public:
    explicit PlatformCore(GameClock clock) : clock_(clock) {}

    void setScreenMode() override { screen_.setScreenMode(); }
    void clearScreen() override { screen_.clearScreen(); }
    void drawLine(float x1, float y1, float x2, float y2, int color) override {
        screen_.drawLine(x1, y1, x2, y2, color);
    }
    void setTextColor(int color) override { screen_.setTextColor(color); }
    void locateCursor(int row, int column) override { screen_.locateCursor(row, column); }
    void printText(std::string_view text) override { screen_.printText(text); }

    float readClock() override { return clock_.readClock(); }
    void reseed(double seed) override { random_.reseed(seed); }
    float nextRandom() override { return random_.nextRandom(); }

    [[nodiscard]] Screen& screen() { return screen_; }
    [[nodiscard]] const Screen& screen() const { return screen_; }
    [[nodiscard]] const Frame& frame() const { return screen_.frame(); }
    [[nodiscard]] KeyQueue& keys() { return keys_; }
    [[nodiscard]] const GameClock& clock() const { return clock_; }
    [[nodiscard]] RandomGenerator& random() { return random_; }

  private:
    Screen screen_;
    KeyQueue keys_;
    GameClock clock_;
    RandomGenerator random_;
};

}  // namespace racer
