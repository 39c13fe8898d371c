#include "game/core/CarCatalogue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/headless/ScriptedPlatform.h"
#include "tests/support/FrameCompare.h"

namespace racer {
namespace {

using testing::blankFrame;
using testing::frameDifference;
using testing::paintCar;
using testing::Pixel;

struct ModelEntry {
    int number;
    std::string_view name;
    int body;
    int cabin;
    int glass;
    std::size_t strokes;
};

constexpr std::array<ModelEntry, 4> kDocumentedModels{{
    {1, "Hu Zx8", 33, 53, 31, 9},
    {2, "Zero Zxy", 38, 39, 31, 10},
    {3, "One Ux3", 19, 20, 31, 10},
    {4, "Fa 99x", 70, 123, 31, 10},
}};

TEST(CarCatalogueTest, FindsEachModelWithItsNameAndColours) {
    for (const ModelEntry& want : kDocumentedModels) {
        SCOPED_TRACE(want.name);
        const CarModel* model = findCarModel(static_cast<float>(want.number));
        ASSERT_NE(model, nullptr);
        EXPECT_EQ(model->number, want.number);
        EXPECT_EQ(model->name, want.name);
        EXPECT_EQ(model->bodyColor, want.body);
        EXPECT_EQ(model->cabinColor, want.cabin);
        EXPECT_EQ(model->glassColor, want.glass);
        EXPECT_EQ(model->strokes.size(), want.strokes);
    }
}

TEST(CarCatalogueTest, OnlyTheWholeNumbersOneToFourAreModels) {
    for (float notAModel : {0.0f, 5.0f, -1.0f, 1.5f, 0.99999994f, 4.0000005f,
                            std::numeric_limits<float>::quiet_NaN()}) {
        EXPECT_EQ(findCarModel(notAModel), nullptr) << notAModel;
    }
}

// Distinct colours for the three roles, so that every pixel shows which stroke drew it last.
constexpr std::uint8_t kBody = 1;
constexpr std::uint8_t kCabin = 2;
constexpr std::uint8_t kGlass = 3;

void draw(ScriptedPlatform& platform, int model, Pixel at) {
    drawCar(platform, static_cast<float>(model), static_cast<float>(at.x), static_cast<float>(at.y),
            kBody, kCabin, kGlass);
}

struct Placement {
    int model;
    Pixel at;
};

void PrintTo(const Placement& p, std::ostream* os) {
    *os << "model " << p.model << " at (" << p.at.x << ", " << p.at.y << ")";
}

class DrawCarTest : public ::testing::TestWithParam<Placement> {
  protected:
    ScriptedPlatform platform;
    void SetUp() override { platform.setScreenMode(); }
};

// At the origin every stroke, the slanted ones included, covers exactly the documented pixels,
// and the later strokes lie over the earlier ones: the rear pillar recolours (0, 5), the
// windscreen (12, 5) and, on model 1, the roof's front pixel (10, 0). Placed across an edge
// the car is clipped, nothing wraps round to the other side.
TEST_P(DrawCarTest, DrawsTheDocumentedPixels) {
    const Placement p = GetParam();
    draw(platform, p.model, p.at);

    FramePixels expected = blankFrame();
    paintCar(expected, p.at, p.model, kBody, kCabin, kGlass);
    EXPECT_EQ(frameDifference(platform.frame().snapshot(), expected), "");
}

INSTANTIATE_TEST_SUITE_P(AtTheOrigin, DrawCarTest,
                         ::testing::Values(Placement{1, {0, 0}}, Placement{2, {0, 0}},
                                           Placement{3, {0, 0}}, Placement{4, {0, 0}}));

// Corners where only straight strokes or whole slanted strokes cross an edge, so the clipped
// picture is the documented one with the outside pixels left out.
INSTANTIATE_TEST_SUITE_P(AcrossTheEdges, DrawCarTest,
                         ::testing::Values(Placement{3, {310, 190}}, Placement{1, {312, 195}},
                                           Placement{4, {-6, 0}}, Placement{3, {100, -8}},
                                           Placement{4, {200, 194}}, Placement{1, {-20, 50}},
                                           Placement{4, {330, 50}}));

TEST(DrawCarTest, ModelsOtherThanOneToFourDrawNothing) {
    for (float model : {0.0f, 5.0f, -1.0f, 2.5f}) {
        ScriptedPlatform platform;
        platform.setScreenMode();
        drawCar(platform, model, 10, 80, 33, 53, 31);
        EXPECT_EQ(frameDifference(platform.frame().snapshot(), blankFrame()), "") << model;
    }
}

TEST(DrawCarTest, TheCarDrawnSecondLiesOnTop) {
    ScriptedPlatform platform;
    platform.setScreenMode();
    drawCar(platform, 1, 100, 100, 33, 53, 31);
    drawCar(platform, 4, 104, 102, 70, 123, 31);

    FramePixels expected = blankFrame();
    paintCar(expected, {100, 100}, 1, 33, 53, 31);
    paintCar(expected, {104, 102}, 4, 70, 123, 31);
    EXPECT_EQ(frameDifference(platform.frame().snapshot(), expected), "");
    // Model 4's body row 5 runs over model 1's lower body rows.
    EXPECT_EQ(platform.frame().pixel(110, 107), 70);
}

}  // namespace
}  // namespace racer
