#include "game/core/CarCatalogue.h"

#include "platform/shared/NumberConversions.h"
#include "platform/shared/Platform.h"

namespace racer {

namespace {

constexpr ColorRole kBody = ColorRole::Body;
constexpr ColorRole kCabin = ColorRole::Cabin;
constexpr ColorRole kGlass = ColorRole::Glass;

// Each drawing: the body rows from the bottom row up, then the cabin, the windscreen last.
// Later strokes overwrite earlier ones, so this order is part of the picture.

constexpr std::array<CarStroke, 9> kHuZx8Strokes{{
    {0, 10, 15, 10, kBody},
    {0, 9, 15, 9, kBody},
    {0, 8, 15, 8, kBody},
    {0, 7, 15, 7, kBody},
    {0, 6, 12, 6, kBody},
    {0, 5, 12, 5, kBody},
    {0, 0, 10, 0, kCabin},  // flat roof
    {0, 0, 0, 5, kCabin},   // rear pillar up to the roof
    {10, 0, 12, 5, kGlass},
}};

constexpr std::array<CarStroke, 10> kZeroZxyStrokes{{
    {0, 10, 15, 10, kBody},
    {0, 9, 15, 9, kBody},
    {0, 8, 15, 8, kBody},
    {0, 7, 15, 7, kBody},
    {0, 6, 12, 6, kBody},
    {0, 5, 12, 5, kBody},
    {0, 3, 10, 0, kCabin},  // sloping roof
    {0, 3, 0, 5, kCabin},
    {5, 3, 5, 5, kCabin},
    {10, 3, 12, 5, kGlass},
}};

constexpr std::array<CarStroke, 10> kOneUx3Strokes{{
    {0, 10, 15, 10, kBody},
    {0, 9, 15, 9, kBody},
    {0, 8, 12, 8, kBody},
    {0, 7, 12, 7, kBody},
    {0, 6, 12, 6, kBody},
    {0, 5, 12, 5, kBody},
    {0, 0, 10, 0, kCabin},
    {0, 3, 0, 5, kCabin},  // rear pillar short of the roof
    {5, 3, 5, 5, kCabin},
    {10, 3, 12, 5, kGlass},
}};

constexpr std::array<CarStroke, 10> kFa99xStrokes{{
    {0, 10, 15, 10, kBody},
    {0, 9, 15, 9, kBody},
    {0, 8, 15, 8, kBody},
    {0, 7, 15, 7, kBody},
    {0, 6, 12, 6, kBody},
    {0, 5, 12, 5, kBody},
    {0, 0, 10, 0, kCabin},
    {0, 3, 0, 5, kCabin},
    {5, 0, 5, 5, kCabin},  // middle pillar from the roof
    {10, 3, 12, 5, kGlass},
}};

}  // namespace

const std::array<CarModel, 4> kCarCatalogue{{
    {1, "Hu Zx8", 33, 53, 31, kHuZx8Strokes},
    {2, "Zero Zxy", 38, 39, 31, kZeroZxyStrokes},
    {3, "One Ux3", 19, 20, 31, kOneUx3Strokes},
    {4, "Fa 99x", 70, 123, 31, kFa99xStrokes},
}};

const CarModel* findCarModel(float model) {
    // Exact equality on the single, models 1 to 4 in order: the field only ever holds whole
    // numbers, so 0, 5 or anything else matches no model.
    for (const CarModel& entry : kCarCatalogue) {
        if (model == static_cast<float>(entry.number)) {
            return &entry;
        }
    }
    return nullptr;
}

void drawCar(Platform& platform, float model, float x, float y, float bodyColor, float cabinColor,
             float glassColor) {
    const CarModel* car = findCarModel(model);
    if (car == nullptr) {
        return;
    }
    for (const CarStroke& stroke : car->strokes) {
        float color = bodyColor;
        if (stroke.colorRole == ColorRole::Cabin) {
            color = cabinColor;
        } else if (stroke.colorRole == ColorRole::Glass) {
            color = glassColor;
        }
        // The ends are single-precision sums, exact for the whole numbers the game holds; the
        // line's own single-precision stepping decides the slanted strokes' pixels.
        platform.drawLine(x + static_cast<float>(stroke.dx1), y + static_cast<float>(stroke.dy1),
                          x + static_cast<float>(stroke.dx2), y + static_cast<float>(stroke.dy2),
                          roundToIndex(color));
    }
}

}  // namespace racer
