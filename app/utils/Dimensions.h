#pragma once

#include <QSizeF>
#include <functional>
#include <optional>

class QWidget;

namespace app {

// The screen-relative size constants of every screen. Each constant is
// computed from the window size the first time any constant is read and then
// kept: resizing the window later changes none of them. Controls that follow
// the window (the text-field heights, the picker) read `currentWindowSize()`
// on every build instead.
//
// Text has a floor: a font constant is never smaller than the system's font
// at the current scale (the body size, `font14`, is at least the system's
// size, larger constants at least as much larger, `font12` at least the
// system's size too), and the icon sizes grow with it. So text grows with
// the scale even where the window cannot (a small screen at 150 %), while
// gaps and radii stay window-relative.
//
// The window is the one holding the application's root widget (`setRoot`).
// Every reader is a screen being built or an action started from a screen,
// so the root exists by then; without a root the sizes read as zero.
class Dimensions {
public:
    using SizeSource = std::function<QSizeF()>;

    // The application's root; its window gives the sizes. Forgets the
    // constants computed so far (a new application object starts afresh).
    static void setRoot(QWidget* root);
    // Reads the sizes from `source` instead (tests); forgets the constants.
    static void setSource(SizeSource source);

    // The system's text size in logical pixels (tests); none: read it from
    // the system's font. Forgets the constants.
    static void setTextFloor(std::optional<double> pixels);
    // The window's logical size now, read anew on every call.
    static QSizeF currentWindowSize();
    // The system's text size at the current scale, in logical pixels.
    static double textFloor();

    static double screenHeight();
    static double screenWidth();

    static double height10();
    static double height15();
    static double height20(); // from the width, equal to width20
    static double height45();
    static double width10();
    static double width15();
    static double width20();
    static double radius10();
    static double radius20();
    static double radius30();
    static double font12();
    static double font14();
    static double font16();
    static double font20();
    static double font26();
    static double iconSize20();
    static double iconSize24();
};

} // namespace app
