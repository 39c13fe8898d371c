#pragma once

#include <array>
#include <span>
#include <string_view>

namespace racer {

class Platform;

enum class ColorRole { Body, Cabin, Glass };

// One straight one-pixel stroke of a car drawing, as offsets from the car's top-left corner.
// The line runs from the first end to the second; the order is part of the picture.
struct CarStroke {
    int dx1;
    int dy1;
    int dx2;
    int dy2;
    ColorRole colorRole;
};

struct CarModel {
    int number;  // 1..4
    std::string_view name;
    int bodyColor;
    int cabinColor;
    int glassColor;
    std::span<const CarStroke> strokes;  // in drawing order
};

// The four car models, numbered 1 to 4 (index 0 is model 1). Every model fits a 16x11 box.
extern const std::array<CarModel, 4> kCarCatalogue;

// The catalogue entry of a model number, or nullptr for any number other than 1..4.
const CarModel* findCarModel(float model);

// Draws the strokes of `model` with its corner at (x, y), in list order, each in its role's
// colour through roundToIndex. Any other model number draws nothing.
void drawCar(Platform& platform, float model, float x, float y, float bodyColor, float cabinColor,
             float glassColor);

}  // namespace racer
