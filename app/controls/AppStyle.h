#pragma once

#include <QColor>
#include <QFont>

namespace app {

// The application's colours and its one font family.
struct AppStyle {
    static inline const QColor kDarkBlue = QColor(0x27, 0x3D, 0x6D);
    static inline const QColor kRed = QColor(0xC6, 0x28, 0x28);
    static inline const QColor kGreen = QColor(0x2E, 0x7D, 0x32);
    static inline const QColor kFieldFill = QColor(0xFA, 0xFB, 0xFF);
    static inline const QColor kBorder = QColor(0xC9, 0xCD, 0xD6);
    static inline const QColor kDarkGrey = QColor(0x42, 0x42, 0x42);
    // Safe actions that undo nothing (Cancel, Reset): neither the dark blue
    // of the action a screen is for nor the red of one that destroys.
    static inline const QColor kNeutral = QColor(0x5F, 0x6B, 0x7A);
    static inline const QString kFontFamily = QStringLiteral("Lato");

    // Lato at `pixelSize` logical pixels and `weight` (CSS numbers: 400
    // regular, 500 medium, 600 semi-bold, 700 bold).
    static QFont font(double pixelSize, int weight = 400);

    // The left and right margin of every screen's header and body.
    static int pageMargin();
};

} // namespace app
