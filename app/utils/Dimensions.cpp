/*
 * Turns the window's size into the size constants that screens read, keeping one cached value per
 * constant. A getter gives once() its slot and a formula; the formulas read screenHeight(),
 * screenWidth() or textFloor(), which are cached the same way, so a first font read fills three
 * slots. All of it shares one function-local State, and each setter replaces an input and empties
 * the whole cache. Nothing here locks, so calls belong on the GUI thread.
 */
#include "Dimensions.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <algorithm>
#include <array>
#include <optional>

namespace app {

namespace {

// These values index State::values, so kCount must stay last: it gives the array its length.
enum Constant {
    kScreenHeight,
    kScreenWidth,
    kHeight10,
    kHeight15,
    kHeight20,
    kHeight45,
    kWidth10,
    kWidth15,
    kWidth20,
    kRadius10,
    kRadius20,
    kRadius30,
    kFont12,
    kFont14,
    kFont16,
    kFont20,
    kFont26,
    kIconSize20,
    kIconSize24,
    kTextFloor,
    kCount
};

struct State {
    Dimensions::SizeSource source;
    std::optional<double> textFloor; // given by a test
    std::array<std::optional<double>, kCount> values;
};

State& state() {
    static State s;
    return s;
}

// Computes the constant on its first read, then keeps it.
template <typename Compute> double once(Constant which, Compute compute) {
    // Computing may call once() again for another slot. The reference stays good because the array
    // never moves, but a formula must not read its own constant.
    auto& slot = state().values[which];
    if (!slot) {
        slot = compute();
    }
    return *slot;
}

// A text constant of design size `size`: window-relative, never below the
// system's text at the current scale.
double text(double relative, double size) {
    // With a floor of 21, size 16 needs at least 21 * 16 / 14 = 24, while size 12 counts as 14 and
    // needs 21.
    return std::max(relative, Dimensions::textFloor() * std::max(size, 14.0) / 14.0);
}

// Unlike text(), sizes under 14 would not be raised here: the floor scales straight with the
// design size, so 20 with a floor of 21 gives 30.
double icon(double relative, double size) {
    return std::max(relative, Dimensions::textFloor() * size / 14.0);
}

} // namespace

void Dimensions::setTextFloor(std::optional<double> pixels) {
    state().textFloor = pixels;
    state().values.fill(std::nullopt);
}

double Dimensions::textFloor() {
    return once(kTextFloor, [] {
        if (state().textFloor) {
            return *state().textFloor;
        }
        // Points are logical: the device pixel ratio makes them larger on
        // a scaled screen.
        const QFont system = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
        // A QFont set in points reports a pixel size of -1, so only a font set in pixels returns
        // here.
        if (system.pixelSize() > 0) {
            return double(system.pixelSize());
        }
        const QScreen* screen = QGuiApplication::primaryScreen();
        const double dpi = screen ? screen->logicalDotsPerInchY() : 96.0;
        // A point is 1/72 inch: 10.5 points at 96 dpi give 14 pixels.
        return system.pointSizeF() > 0 ? system.pointSizeF() * dpi / 72.0 : 12.0;
    });
}

void Dimensions::setRoot(QWidget* root) {
    // The source can outlive the widget, so it holds a QPointer, which turns null when the widget
    // is destroyed.
    QPointer<QWidget> guarded(root);
    setSource([guarded]() -> QSizeF {
        if (!guarded) {
            return {};
        }
        // The window is looked up on each call, so a root moved into another window later is still
        // followed.
        return QSizeF(guarded->window()->size());
    });
}

void Dimensions::setSource(SizeSource source) {
    state().source = std::move(source);
    state().values.fill(std::nullopt);
}

QSizeF Dimensions::currentWindowSize() {
    return state().source ? state().source() : QSizeF();
}

double Dimensions::screenHeight() {
    return once(kScreenHeight, [] { return currentWindowSize().height(); });
}

double Dimensions::screenWidth() {
    return once(kScreenWidth, [] { return currentWindowSize().width(); });
}

double Dimensions::height10() {
    return once(kHeight10, [] { return screenHeight() / 78; });
}
double Dimensions::height15() {
    return once(kHeight15, [] { return screenHeight() / 52; });
}
double Dimensions::height20() {
    return once(kHeight20, [] { return screenWidth() / 19.6; });
}
double Dimensions::height45() {
    return once(kHeight45, [] { return screenHeight() / 17.33; });
}
double Dimensions::width10() {
    return once(kWidth10, [] { return screenWidth() / 39.2; });
}
double Dimensions::width15() {
    return once(kWidth15, [] { return screenWidth() / 26.13; });
}
double Dimensions::width20() {
    return once(kWidth20, [] { return screenWidth() / 19.6; });
}
double Dimensions::radius10() {
    return once(kRadius10, [] { return screenHeight() / 78; });
}
double Dimensions::radius20() {
    return once(kRadius20, [] { return screenHeight() / 39; });
}
double Dimensions::radius30() {
    return once(kRadius30, [] { return screenHeight() / 26; });
}
double Dimensions::font12() {
    return once(kFont12, [] { return text(screenHeight() / 65, 12); });
}
double Dimensions::font14() {
    return once(kFont14, [] { return text(screenHeight() / 55.71, 14); });
}
double Dimensions::font16() {
    return once(kFont16, [] { return text(screenHeight() / 48.75, 16); });
}
double Dimensions::font20() {
    return once(kFont20, [] { return text(screenHeight() / 39, 20); });
}
double Dimensions::font26() {
    return once(kFont26, [] { return text(screenHeight() / 30, 26); });
}
double Dimensions::iconSize20() {
    return once(kIconSize20, [] { return icon(screenHeight() / 40.5, 20); });
}
double Dimensions::iconSize24() {
    return once(kIconSize24, [] { return icon(screenHeight() / 32.5, 24); });
}

} // namespace app
