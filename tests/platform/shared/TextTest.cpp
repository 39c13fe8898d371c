/*
 * Prints through a Screen and compares its whole frame, pixel for pixel, with a second frame built
 * beside it. The fixture gives both frames the same fill; a test prints, puts what should have
 * come out into `expected`, then compares, so a stray write fails as surely as a missing one. Rows
 * and columns of text count from 1. The cursor carries over from one print to the next, so the
 * order of prints and cursor checks within a test matters.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <string>

#include "platform/shared/Screen.h"
#include "tests/support/FrameCompare.h"

namespace racer {
namespace {

constexpr std::uint8_t kUntouched = 99;

// Paints what one text cell must look like into a frame copy: glyph bits in `ink`, the rest 0.
void paintCell(FramePixels& pixels, int row, int column, unsigned char glyph, std::uint8_t ink) {
    // Built by count, so that glyph 0 is still a string of one character; taken as a C string it
    // would be empty and paint nothing.
    testing::paintText(pixels, row, column, std::string(1, static_cast<char>(glyph)), ink);
}

// A screen whose frame starts with a colour that text never paints, so that every pixel text
// writes, background included, shows.
class TextTest : public ::testing::Test {
  protected:
    TextTest() {
        screen.setScreenMode();
        // The fill comes after the mode is set, so that nothing the mode set leaves in the frame
        // can differ from `expected`.
        screen.frame().fill(kUntouched);
        expected.fill(kUntouched);
    }

    void expectFrameAsPainted() {
        const FramePixels actual = screen.frame().snapshot();
        const auto mismatch = std::mismatch(actual.begin(), actual.end(), expected.begin());
        if (mismatch.first != actual.end()) {
            // Index to x and y: in a frame 320 wide, index 1700 is reported as (100,5). The pixel
            // values are widened to int because a uint8_t would be streamed as a character.
            const auto i = static_cast<std::size_t>(mismatch.first - actual.begin());
            ADD_FAILURE() << "first wrong pixel at (" << i % kFrameWidth << "," << i / kFrameWidth
                          << "): " << int{*mismatch.first} << " instead of "
                          << int{*mismatch.second};
        }
    }

    void expectCursor(int row, int column) {
        EXPECT_EQ(screen.cursorRow(), row);
        EXPECT_EQ(screen.cursorColumn(), column);
    }

    Screen screen;
    FramePixels expected{};
};

TEST_F(TextTest, EveryByteValuePaintsItsWholeGlyphCell) {
    screen.setTextColor(14);
    // 256 values at 40 a row fill six rows and 16 cells of a seventh: row 7 starts at byte 240,
    // and its column 17 would be byte 256, where the inner loop stops.
    for (int row = 1; row * kTextColumns - kTextColumns < 256; ++row) {
        std::string text;
        for (int column = 1; column <= kTextColumns; ++column) {
            const int byte = (row - 1) * kTextColumns + column - 1;
            if (byte > 255) {
                break;
            }
            text.push_back(static_cast<char>(byte));
            paintCell(expected, row, column, static_cast<unsigned char>(byte), 14);
        }
        screen.locateCursor(row, 1);
        screen.printText(text);
        // A row filled to column 40 moves the cursor down one row, not two.
        expectCursor(row + 1, 1);
    }
    expectFrameAsPainted();
    // The comparison means something only if the font lights pixels.
    EXPECT_GT(std::count(expected.begin(), expected.end(), 14), 256);
}

// The glyph bits become pixels the right way round: the left half block lights the four left
// columns of its cell, the upper half block the four top rows.
TEST_F(TextTest, HalfBlocksShowWhichWayTheGlyphBitsRun) {
    screen.setTextColor(5);
    screen.locateCursor(2, 3);
    screen.printText("\xDD\xDF");
    for (int y = 0; y < kCellSize; ++y) {
        for (int x = 0; x < kCellSize; ++x) {
            const auto at = [&](int cellColumn) {
                // Worked out by hand rather than with paintCell, so the check does not lean on the
                // helper's own bit order. Text row 2 starts at pixel row 8 and text column 3 at x
                // = 16, hence 8 + y and cell columns 2 and 3 counted from 0.
                return static_cast<std::size_t>(8 + y) * kFrameWidth +
                       static_cast<std::size_t>(cellColumn * kCellSize + x);
            };
            expected[at(2)] = x < 4 ? 5 : 0;
            expected[at(3)] = y < 4 ? 5 : 0;
        }
    }
    expectFrameAsPainted();
}

TEST_F(TextTest, PrintsFromTheCursorThenMovesToColumnOneOfTheNextRow) {
    screen.setTextColor(2);
    screen.locateCursor(5, 10);
    screen.printText("Ab");
    paintCell(expected, 5, 10, 'A', 2);
    paintCell(expected, 5, 11, 'b', 2);
    expectCursor(6, 1);

    screen.printText("c");
    paintCell(expected, 6, 1, 'c', 2);
    expectCursor(7, 1);

    // An empty string paints nothing but still ends its row.
    screen.printText("");
    expectCursor(8, 1);
    expectFrameAsPainted();
}

TEST_F(TextTest, TextPastColumn40IsClippedNotWrapped) {
    screen.setTextColor(4);
    screen.locateCursor(3, 38);
    screen.printText("ABCDEFGH");
    paintCell(expected, 3, 38, 'A', 4);
    paintCell(expected, 3, 39, 'B', 4);
    paintCell(expected, 3, 40, 'C', 4);
    expectFrameAsPainted();
    expectCursor(4, 1);
}

TEST_F(TextTest, TextOnRowsPast25OrBeforeTheFirstCellIsClipped) {
    screen.setTextColor(4);
    screen.locateCursor(25, 40);
    screen.printText("Z");
    paintCell(expected, 25, 40, 'Z', 4);
    expectCursor(26, 1);
    screen.printText("nothing below the last row");
    expectCursor(27, 1);

    screen.locateCursor(0, 1);
    screen.printText("nothing above the first row");
    // x and y fall on columns -1 and 0, so Q is the first to land on the screen, in column 1.
    screen.locateCursor(2, -1);
    screen.printText("xyQ");
    paintCell(expected, 2, 1, 'Q', 4);
    // Extreme positions must neither paint nor wrap round into the frame: from INT_MIN, even 300
    // characters end far left of column 1.
    screen.locateCursor(INT_MAX, INT_MAX);
    screen.printText("far away");
    screen.locateCursor(1, INT_MIN);
    screen.printText(std::string(300, 'W'));
    expectFrameAsPainted();
}

TEST_F(TextTest, ColourIsTakenModulo256AndClearHomesTheCursor) {
    screen.setTextColor(256 + 9);
    screen.locateCursor(1, 1);
    screen.printText("\xDB");
    paintCell(expected, 1, 1, 0xDB, 9);
    expectFrameAsPainted();
    EXPECT_GT(std::count(expected.begin(), expected.end(), 9), 0);

    screen.locateCursor(12, 7);
    screen.clearScreen();
    expectCursor(1, 1);
    // The colour reads back as it was set, 265, though it paints as 9. Clearing leaves it alone,
    // while setting the mode below puts it back to 15.
    EXPECT_EQ(screen.textColor(), 256 + 9);
    const FramePixels cleared = screen.frame().snapshot();
    EXPECT_TRUE(std::all_of(cleared.begin(), cleared.end(), [](auto p) { return p == 0; }));

    screen.locateCursor(12, 7);
    screen.setScreenMode();
    expectCursor(1, 1);
    EXPECT_EQ(screen.textColor(), 15);
}

}  // namespace
}  // namespace racer
