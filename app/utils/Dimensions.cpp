/*
 * One process-wide state holds a size source and a slot for each constant. Reading a constant goes
 * through once(), which stores the first result; the derived sizes divide screenHeight() or
 * screenWidth(), which are kept the same way, while currentWindowSize() asks the source each time.
 * Installing a source empties the slots, so it has to happen before the screens read their sizes.
 * The state has no lock, so all calls belong on the UI thread.
 */
#include "Dimensions.h"

#include <QPointer>
#include <QWidget>
#include <array>
#include <optional>

namespace app {

namespace {

// Each name is the index of a slot in State::values; kCount must stay last because it gives the
// array its length.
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
    kCount
};

struct State {
    Dimensions::SizeSource source;
    std::array<std::optional<double>, kCount> values;
};

State& state() {
    static State s;
    return s;
}

// Computes the constant on its first read, then keeps it.
template <typename Compute> double once(Constant which, Compute compute) {
    // `compute` may call once() again for the screen height or width; that fills another slot of a
    // fixed array, so this reference stays valid. Whatever the first read gives is kept until
    // setSource runs.
    auto& slot = state().values[which];
    if (!slot) {
        slot = compute();
    }
    return *slot;
}

} // namespace

void Dimensions::setRoot(QWidget* root) {
    // Becomes null when the widget is destroyed, so the stored source never follows a dangling
    // pointer.
    QPointer<QWidget> guarded(root);
    setSource([guarded]() -> QSizeF {
        if (!guarded) {
            return {};
        }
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

// A window 780 high and 392 wide gives about the number in each name: 780 / 78 = 10 here, 392 /
// 26.13 = 15 in width15. iconSize20 comes out a little smaller, 780 / 40.5 = 19.3.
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
    return once(kFont12, [] { return screenHeight() / 65; });
}
double Dimensions::font14() {
    return once(kFont14, [] { return screenHeight() / 55.71; });
}
double Dimensions::font16() {
    return once(kFont16, [] { return screenHeight() / 48.75; });
}
double Dimensions::font20() {
    return once(kFont20, [] { return screenHeight() / 39; });
}
double Dimensions::font26() {
    return once(kFont26, [] { return screenHeight() / 30; });
}
double Dimensions::iconSize20() {
    return once(kIconSize20, [] { return screenHeight() / 40.5; });
}
double Dimensions::iconSize24() {
    return once(kIconSize24, [] { return screenHeight() / 32.5; });
}

} // namespace app
