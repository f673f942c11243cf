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

// A monitor's work area (the screen without the task bar), in physical
// pixels.
struct WorkArea {
    int left;
    int top;
    int right;
    int bottom;
};

// Places a window of `wanted` outer size fully on the work area: no larger
// than the work area less `margin` on each side, centred in it.
inline ScaledPlacement fitOnWorkArea(const ScaledPlacement& wanted, const WorkArea& area, int margin) {
    const int roomWidth = area.right - area.left - 2 * margin;
    const int roomHeight = area.bottom - area.top - 2 * margin;
    const int width = wanted.width < roomWidth ? wanted.width : (roomWidth > 0 ? roomWidth : wanted.width);
    const int height =
        wanted.height < roomHeight ? wanted.height : (roomHeight > 0 ? roomHeight : wanted.height);
    return {area.left + (area.right - area.left - width) / 2,
            area.top + (area.bottom - area.top - height) / 2, width, height};
}
