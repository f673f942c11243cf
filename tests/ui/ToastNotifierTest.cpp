/*
 * Sends notifications through SnackBar and checks what ToastNotifier makes of them, both in its
 * own lists and in the frames it puts into the window. The fixture covers toasts laid over a
 * window: colour, position, how long they stay and how they are dismissed. A separate test gives
 * the notifier a strip widget and checks that toasts take room there instead of covering the
 * screen. visible() is what is on screen now, while history() also keeps what has gone.
 */
#include "kit/ui/ToastNotifier.h"

#include "app/utils/SnackBar.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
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

    // Looks the frames up afresh by object name at each call. A frame found here need not be on
    // screen, so a test that cares checks isVisible() as well.
    QList<QFrame*> toasts() const { return window.findChildren<QFrame*>("notification"); }

    // The notifier points to the window and the snack bar to the notifier, so the order of
    // declaration matters for construction and destruction alike.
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
    // The success colour is compared with what background() returns, but the error colour is fixed
    // here, so changing that red also means changing this line.
    EXPECT_TRUE(widgets[1]->styleSheet().contains("#c62828"));
    EXPECT_EQ(widgets[0]->findChild<QLabel*>("notificationTitle")->text(), "Success");
    EXPECT_LT(widgets[0]->y(), widgets[1]->y());
    EXPECT_LT(widgets[0]->y(), 100);
}

TEST_F(ToastNotifierTest, BottomNotificationSitsAtTheBottom) {
    snackBar.bottom("Connect first");
    const auto widgets = toasts();
    ASSERT_EQ(widgets.size(), 1);
    // The window is 600 high, so the toast has to start below 300.
    EXPECT_GT(widgets[0]->y(), window.height() / 2);
    EXPECT_EQ(notifier.visible().front().position, kit::Notification::Position::Bottom);
}

// A failure stays until it is dismissed, a success at least 5 s whatever it
// asked for; information goes after its duration.
TEST_F(ToastNotifierTest, FailuresStayUntilDismissedAndSuccessesAtLeastFiveSeconds) {
    using N = kit::Notification;
    // An empty "stays" means until dismissed. A success that asks for 100 ms gets 5000 ms, one
    // that asks for 8000 ms keeps it, and an error ignores its 1500 ms.
    const struct {
        N::Kind kind;
        std::chrono::milliseconds asked;
        std::optional<std::chrono::milliseconds> stays;
    } cases[] = {
        {N::Kind::Error, 1500ms, std::nullopt}, {N::Kind::Error, N::kUntilDismissed, std::nullopt},
        {N::Kind::Success, 100ms, 5000ms},      {N::Kind::Success, 8000ms, 8000ms},
        {N::Kind::Info, 100ms, 100ms},
    };
    for (const auto& c : cases) {
        N notification;
        notification.kind = c.kind;
        notification.duration = c.asked;
        // The rule is a static function of the notification, so the whole table is checked without
        // waiting for a timer.
        EXPECT_EQ(kit::ui::ToastNotifier::onScreenFor(notification), c.stays) << int(c.kind);
    }

    // Now with real timers: both start out visible, and the count falls to one when the 100 ms
    // information expires by itself.
    snackBar.bottom("Connect first", 100ms);
    snackBar.error("Login Failed", "Please fill both email & password");
    ASSERT_TRUE(QTest::qWaitFor([&] { return notifier.visible().size() == 1; }, 20000));
    EXPECT_EQ(notifier.visible().front().title, "Login Failed");
    QTest::qWait(200);
    ASSERT_EQ(notifier.visible().size(), 1) << "an error goes only when dismissed";
    QFrame* error = nullptr;
    // The frame of the expired notification may still be a child of the window, so the one that is
    // visible is taken.
    for (QFrame* toast : toasts()) {
        if (toast->isVisible()) {
            error = toast;
        }
    }
    ASSERT_NE(error, nullptr);
    auto* dismiss = error->findChild<QAbstractButton*>("dismissNotificationButton");
    ASSERT_NE(dismiss, nullptr);
    EXPECT_EQ(dismiss->accessibleName(), "Dismiss");
    dismiss->click();
    EXPECT_TRUE(notifier.visible().isEmpty());
    // Expiry and dismissal empty visible() but leave both entries in the history.
    EXPECT_EQ(notifier.history().size(), 2);
}

// Given a strip below the screen, a notification takes room there: the
// screen's controls stay uncovered.
TEST(ToastStrip, NotificationsTakeRoomBelowTheScreenInsteadOfCoveringIt) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* screen = new QWidget;
    auto* field = new QLineEdit(screen);
    field->move(0, 0);
    // The stretch factor gives the spare height to the screen, so the strip gets only what its
    // content needs.
    layout->addWidget(screen, 1);
    auto* strip = new QWidget;
    layout->addWidget(strip);
    kit::ui::ToastNotifier notifier(&window, strip);
    window.resize(800, 600);
    window.show();
    app::SnackBar(notifier).error("Error", "The terminal at 127.0.0.1:9 refused the connection.");
    // Lets the layout make room for the toast before positions are read.
    QApplication::processEvents();
    const auto toasts = window.findChildren<QFrame*>("notification");
    ASSERT_EQ(toasts.size(), 1);
    // The toast's own position is relative to its parent, so it is mapped to the window, which is
    // what the screen's geometry is relative to.
    const QRect toast(toasts[0]->mapTo(&window, QPoint(0, 0)), toasts[0]->size());
    EXPECT_TRUE(toasts[0]->isVisible());
    // QRect::bottom() is the last row inside the rectangle: for a screen 550 high at the top it is
    // 549, and a toast right below starts at 550.
    EXPECT_GE(toast.top(), screen->geometry().bottom()) << "below the screen";
    EXPECT_LE(toast.bottom(), window.height());
    // With the one above, six errors have been sent. Errors do not expire, so only the strip's
    // limit can bring the visible count down to three.
    for (int i = 0; i < 5; ++i) {
        app::SnackBar(notifier).error("Error", QString::number(i));
    }
    EXPECT_EQ(notifier.visible().size(), 3) << "the strip holds the newest few";
}

} // namespace
