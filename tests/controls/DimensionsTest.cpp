/*
 * Checks the sizes that the interface derives from its window, and the shared controls that use
 * them. The tests put a window of their own choosing behind Dimensions, read its constants and
 * compare them with numbers worked out from the width or height. The constants settle on the first
 * window size they see, so a test that needs another size sets up a new fake window. Source and
 * text floor are shared by the whole program, which is why the fake window installs them when it
 * is made and clears them when it goes.
 */
#include "app/utils/Dimensions.h"

#include "app/controls/CommonDropdownButtonSimplified.h"
#include "app/controls/CustomElevatedButton.h"
#include "app/controls/CustomText.h"
#include "app/controls/CustomTextformfield.h"
#include "app/controls/LoginTextFormField.h"

#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

using app::Dimensions;

namespace {

// A window whose size the test sets.
// A window whose size the test sets, on a system whose text is 12 logical
// pixels (9 points, as on Windows and on the offscreen platform).
struct FakeWindow {
    // Read through the installed source at every query, so assigning to it later acts as a resize.
    QSizeF size;
    FakeWindow(double width, double height, double systemText = 12) : size(width, height) {
        Dimensions::setTextFloor(systemText);
        // The source captures this, so the object has to stay where it was created for as long as
        // the source is installed.
        Dimensions::setSource([this] { return size; });
    }
    // Clears the shared state, or later tests would inherit this text floor and call a source that
    // points to a dead object.
    ~FakeWindow() {
        Dimensions::setTextFloor(std::nullopt);
        Dimensions::setSource({});
    }
};

TEST(Dimensions, AtTheReferenceWindowEachConstantIsTheNumberInItsName) {
    // The sizes scale from this window: height10 is the height divided by 78, and 780 / 78 = 10.
    FakeWindow window(392, 780);
    EXPECT_NEAR(Dimensions::height10(), 10, 0.01);
    EXPECT_NEAR(Dimensions::radius10(), 10, 0.01);
    EXPECT_NEAR(Dimensions::font16(), 16, 0.01);
    EXPECT_NEAR(Dimensions::height45(), 45.01, 0.01);
    EXPECT_NEAR(Dimensions::width15(), 15.00, 0.01);
    EXPECT_NEAR(Dimensions::height20(), 20, 0.01);
    EXPECT_NEAR(Dimensions::width20(), 20, 0.01);
    EXPECT_NEAR(Dimensions::iconSize20(), 19.26, 0.01);
    const std::pair<double, double> named[] = {
        {Dimensions::height15(), 15}, {Dimensions::width10(), 10}, {Dimensions::radius20(), 20},
        {Dimensions::radius30(), 30}, {Dimensions::font12(), 12},  {Dimensions::font14(), 14},
        {Dimensions::font20(), 20},   {Dimensions::font26(), 26},  {Dimensions::iconSize24(), 24}};
    for (const auto& [value, number] : named) {
        EXPECT_NEAR(value, number, 0.01) << number;
    }
}

// height20 follows the width: on a wide window it is far larger than font20.
TEST(Dimensions, OnAWideWindowHeight20ComesFromTheWidth) {
    // 20 of 392 is the width divided by 19.6, and 1280 / 19.6 = 65.31. The font follows the height
    // instead: 690 / 39 = 17.69.
    FakeWindow window(1280, 690);
    EXPECT_NEAR(Dimensions::height20(), 65.31, 0.01);
    EXPECT_NEAR(Dimensions::width20(), 65.31, 0.01);
    EXPECT_NEAR(Dimensions::font20(), 17.69, 0.01);
}

// Text never shrinks below the system's text at the current scale (sizes are
// logical pixels, so a floor of 12 is 18 physical pixels at 150 %): where the
// scaled window cannot be 1.5 times as large, text still grows with the scale.
TEST(Dimensions, TextNeverFallsBelowTheSystemsText) {
    // At a height of 480, font14 would be 480 / 55.71 = 8.6, so the floor of 12 takes over. The
    // larger sizes keep their proportion to it: font20 becomes 12 * 20 / 14 = 17.1 where 480 / 39
    // would give 12.3. The first two rows share one logical window, as 1920 x 1080 divided by 1.5
    // is 1280 x 720.
    const struct {
        const char* what;
        QSizeF window; // logical
        double systemText;
        double font12, font14, font20, icon24;
    } cases[] = {
        {"1280 x 720 at 100 %: as designed", {1280, 720}, 12, 12, 720 / 55.71, 720 / 39.0, 720 / 32.5},
        {"1920 x 1080 at 150 %: as designed", {1280, 720}, 12, 12, 720 / 55.71, 720 / 39.0, 720 / 32.5},
        {"1280 x 720 at 150 %: the floor", {853, 480}, 12, 12, 12, 12 * 20 / 14.0, 12 * 24 / 14.0},
        {"1366 x 768 at 150 %: the floor", {910, 512}, 12, 12, 12, 12 * 20 / 14.0, 12 * 24 / 14.0},
        {"large system text", {1280, 720}, 16, 16, 16, 16 * 20 / 14.0, 16 * 24 / 14.0},
    };
    for (const auto& c : cases) {
        FakeWindow window(c.window.width(), c.window.height(), c.systemText);
        EXPECT_NEAR(Dimensions::font12(), c.font12, 0.01) << c.what;
        EXPECT_NEAR(Dimensions::font14(), c.font14, 0.01) << c.what;
        EXPECT_NEAR(Dimensions::font20(), c.font20, 0.01) << c.what;
        EXPECT_NEAR(Dimensions::iconSize24(), c.icon24, 0.01) << c.what;
        for (const double size : {Dimensions::font12(), Dimensions::font14(), Dimensions::font16(),
                                  Dimensions::font20(), Dimensions::font26()}) {
            EXPECT_GE(size, c.systemText) << c.what;
        }
        // The floor applies to text and icons; a gap may shrink with the window, here to 480 / 78
        // = 6.2.
        EXPECT_NEAR(Dimensions::height10(), c.window.height() / 78, 0.01) << c.what << ": gaps stay relative";
    }
    // The body text of a 150 % picture on a 1280 x 720 screen, in physical
    // pixels, against the same screen at 100 %.
    double at100 = 0;
    {
        // The braces end this window before the next one installs its own source and floor.
        FakeWindow window(1280, 720);
        at100 = Dimensions::font14();
    }
    FakeWindow scaled(853, 480);
    // 12 * 1.5 = 18 against 12.92 * 1.3 = 16.8. Without the floor the left side would be 8.62 *
    // 1.5 = 12.9, no larger than at 100 %.
    EXPECT_GT(Dimensions::font14() * 1.5, at100 * 1.3);
}

TEST(Dimensions, AfterAResizeTheConstantsStayWhileTheFieldsAndThePickerFollowTheWindow) {
    FakeWindow window(1280, 720);
    // These reads come before the resize on purpose: the first use is what fixes the size that the
    // constants are computed from.
    const double font14 = Dimensions::font14();
    const double gap = Dimensions::height10();
    window.size = QSizeF(1280, 1000);
    EXPECT_EQ(Dimensions::font14(), font14);
    EXPECT_EQ(Dimensions::height10(), gap);
    EXPECT_EQ(Dimensions::screenHeight(), 720);
    EXPECT_EQ(Dimensions::font20(), 720 / 39.0)
        << "a constant first read after the resize still uses the first size";
    // Unlike screenHeight, this asks the source again and sees the new size.
    EXPECT_EQ(Dimensions::currentWindowSize().height(), 1000);

    // Declared before the controls that are given it, so it is destroyed after them.
    kit::Observable<QString> text;
    app::CustomTextformfield dateField(text, [] {});
    app::LoginTextFormField loginField(text);
    app::CommonDropdownButtonSimplified picker({});
    EXPECT_EQ(dateField.height(), 60);
    EXPECT_EQ(loginField.height(), 70);
    EXPECT_EQ(picker.height(), 55);
    // A font's pixel size is a whole number, so the constant is rounded before comparing.
    EXPECT_EQ(dateField.font().pixelSize(), qRound(Dimensions::font16()));
}

TEST(SharedControls, DefaultsOfTextAndButton) {
    FakeWindow window(392, 780);
    app::CustomText text(QStringLiteral("Employee ID: 7"));
    EXPECT_EQ(text.color(), QColor(Qt::black));
    EXPECT_EQ(text.font().pixelSize(), 14);
    EXPECT_EQ(text.font().weight(), QFont::DemiBold);
    EXPECT_EQ(text.font().family(), "Lato");

    int pressed = 0;
    app::CustomElevatedButton button(QStringLiteral("Filter"), [&] { ++pressed; });
    EXPECT_EQ(button.backgroundColor(), QColor(0x27, 0x3D, 0x6D));
    EXPECT_TRUE(button.styleSheet().contains("color: white"));
    EXPECT_TRUE(button.styleSheet().contains("border-radius: 10px"));
    EXPECT_EQ(button.accessibleName(), "Filter");
    button.click();
    button.setBusy(true);
    button.click();
    EXPECT_EQ(pressed, 1) << "a busy button ignores presses";
    button.setBusy(false);
    // The label must read the same once the busy state is over.
    EXPECT_EQ(button.text(), "Filter");
}

TEST(SharedControls, TheDateFieldTakesNoTypingAndRunsItsActionOnClickOrKey) {
    FakeWindow window(1280, 720);
    kit::Observable<QString> text(QStringLiteral("01-03-2025"));
    int taps = 0;
    app::CustomTextformfield field(text, [&] { ++taps; });
    EXPECT_TRUE(field.isReadOnly());
    EXPECT_EQ(field.text(), "01-03-2025");
    QTest::keyClicks(&field, "x");
    EXPECT_EQ(field.text(), "01-03-2025");
    QTest::mouseClick(&field, Qt::LeftButton);
    QTest::keyClick(&field, Qt::Key_Space);
    // One for the mouse and one for the space key. The x typed earlier must not count, or there
    // would be three.
    EXPECT_EQ(taps, 2);
    text.set(QStringLiteral("31-03-2025"));
    EXPECT_EQ(field.text(), "31-03-2025") << "the controller's text shows";
}

} // namespace
