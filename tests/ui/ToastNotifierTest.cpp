/*
 * Sends notifications through app::SnackBar and checks what ToastNotifier then reports and which
 * frames stand in the window. The fixture builds a window, a notifier on it and a snack bar on the
 * notifier for each test, and finds the frames again by object name. Colour, title and position
 * are read from the frames themselves. The last test runs the event loop until both frames are
 * destroyed.
 */
#include "kit/ui/ToastNotifier.h"

#include "app/utils/SnackBar.h"

#include <QFrame>
#include <QLabel>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

class ToastNotifierTest : public ::testing::Test {
protected:
    ToastNotifierTest() : notifier(&window), snackBar(notifier) {
        window.resize(800, 600);
        window.show();
    }

    QList<QFrame*> toasts() const { return window.findChildren<QFrame*>("notification"); }

    // The order matters: members are built from top to bottom, and each of the two below is given
    // the one above it.
    QWidget window;
    kit::ui::ToastNotifier notifier;
    app::SnackBar snackBar;
};

TEST_F(ToastNotifierTest, SuccessIsGreenAtTheTopAndErrorRedBelowIt) {
    snackBar.success("Success", "Staff Assigned Successfully");
    snackBar.error("Error", "Invalid credentials");
    const auto shown = notifier.visible();
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown[0].kind, kit::Notification::Kind::Success);
    EXPECT_EQ(shown[1].message, "Invalid credentials");

    const auto widgets = toasts();
    ASSERT_EQ(widgets.size(), 2);
    EXPECT_TRUE(widgets[0]->styleSheet().contains(
        kit::ui::ToastNotifier::background(kit::Notification::Kind::Success).name()));
    EXPECT_TRUE(widgets[1]->styleSheet().contains("#c62828"));
    EXPECT_EQ(widgets[0]->findChild<QLabel*>("notificationTitle")->text(), "Success");
    EXPECT_LT(widgets[0]->y(), widgets[1]->y());
    EXPECT_LT(widgets[0]->y(), 100);
}

TEST_F(ToastNotifierTest, BottomNotificationSitsAtTheBottom) {
    snackBar.bottom("Connect first");
    const auto widgets = toasts();
    ASSERT_EQ(widgets.size(), 1);
    // The window is 600 high, so the top edge must lie below 300.
    EXPECT_GT(widgets[0]->y(), window.height() / 2);
    EXPECT_EQ(notifier.visible().front().position, kit::Notification::Position::Bottom);
}

// Checks the order in which they go, not the moment: a loaded machine may
// run both timers late, but never the longer one first.
TEST_F(ToastNotifierTest, NotificationsGoAfterTheirDurationShortestFirst) {
    snackBar.success("Login", "Login Success", 100ms);
    snackBar.error("Login Failed", "Please fill both email & password", 1500ms);
    EXPECT_EQ(notifier.visible().size(), 2);
    QStringList gone;
    for (QFrame* toast : toasts()) {
        // The title is read now and captured by value, because a toast being destroyed can no
        // longer be asked for it.
        const QString title = toast->findChild<QLabel*>("notificationTitle")->text();
        QObject::connect(toast, &QObject::destroyed, [&gone, title] { gone << title; });
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return gone.size() == 2; }, 20000));
    EXPECT_EQ(gone, (QStringList{"Login", "Login Failed"}));
    EXPECT_TRUE(notifier.visible().isEmpty());
    // The history still holds both after they have left the visible list.
    EXPECT_EQ(notifier.history().size(), 2);
}

} // namespace
