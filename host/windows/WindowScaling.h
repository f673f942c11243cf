#pragma once

// A window's position and outer size in physical pixels.
struct ScaledPlacement {
    int x;
    int y;
    int width;
    int height;
};

// Scales an origin and a size given in logical pixels (96 DPI units) to a
// monitor's DPI, each value cut toward zero (12.5 becomes 12).
inline ScaledPlacement scalePlacement(int x, int y, int width, int height, unsigned int dpi) {
    const double factor = dpi / 96.0;
    const auto scale = [factor](int value) {
        return static_cast<int>(value * factor);
    };
    return {scale(x), scale(y), scale(width), scale(height)};
}
