/*
 * Drives a Navigator over a real QStackedWidget: routes are pushed and popped, dialogs are opened
 * above them, and the keyboard focus left behind is checked. The fixture supplies two pages, one
 * with a controller and one without; the shortcut test builds its own window and navigator, and
 * the focus test adds pages to the shared one. Results are read both from the navigator (current
 * screen, route names, dialog count) and from the Qt widgets themselves. Freed screens and awaited
 * dialog results are checked after a turn of the event loop, so the place of each processEvents()
 * call is part of what is tested.
 */
#include "kit/ui/Navigator.h"

#include "kit/Container.h"
#include "tests/support/Await.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QStackedWidget>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// The text changes only in onInit(), so a label built from it shows whether initialisation had run
// by then: "ready" if so, "not initialised" if the view was built too early.
class GreetingController : public kit::Controller {
public:
    QCoro::Task<> onInit() override {
        greeting = "ready";
        co_return;
    }
    QString greeting = "not initialised";
};

class NavigatorTest : public ::testing::Test {
protected:
    NavigatorTest() : navigator(container, &host) {
        // The second callback registers the controller that the first one fetches with get(), so
        // the navigator has to run it, and the controller's onInit(), before it builds the view.
        navigator.addPage({"/home",
                           [](kit::Container& c) {
                               auto* label = new QLabel(c.get<GreetingController>().greeting);
                               label->setObjectName("homeView");
                               return label;
                           },
                           [](kit::Container& c) {
                               c.emplace<GreetingController>();
                           }});
        navigator.addPage({"/setting", [](kit::Container&) { return new QLabel("settings"); }, {}});
    }

    // The navigator is given references to the other two, so it is declared last: it is
    // constructed after them and destroyed before them.
    QStackedWidget host;
    kit::Container container;
    kit::ui::Navigator navigator;
};

TEST_F(NavigatorTest, ScreenIsBuiltAfterItsControllerIsInitialisedAndTheTopOneShows) {
    navigator.push("/home");
    auto* home = qobject_cast<QLabel*>(navigator.currentScreen());
    ASSERT_NE(home, nullptr);
    EXPECT_EQ(home->text(), "ready");
    navigator.push("/setting");
    // The settings label has no object name, so the screen is identified by the "route" property
    // it carries once it is shown.
    EXPECT_EQ(navigator.currentScreen()->property("route").toString(), "/setting");
    // The covered screen stays in the stack; pushing adds a widget and does not replace one.
    EXPECT_EQ(host.count(), 2);
}

TEST_F(NavigatorTest, AClosedScreenLeavesAtOnceAndIsFreedOnTheNextTurn) {
    navigator.push("/home");
    navigator.push("/setting");
    // QPointer turns null when the widget is destroyed, which lets the test tell leaving the stack
    // from being freed.
    QPointer<QWidget> setting = navigator.currentScreen();
    EXPECT_TRUE(navigator.back());
    EXPECT_EQ(navigator.currentScreen()->objectName(), "homeView");
    EXPECT_EQ(host.count(), 1);
    // Straight after back() the widget is out of the stack but still exists; it may be gone only
    // after the event loop has turned.
    EXPECT_FALSE(setting.isNull());
    QApplication::processEvents();
    EXPECT_TRUE(setting.isNull());
}

// Opening a dialog returns at once (no event loop of its own); its outcome
// is awaited. Back closes the dialog, and only the dialog.
TEST_F(NavigatorTest, DialogsAreAsynchronousAndBackClosesOnlyTheDialog) {
    navigator.push("/home");
    navigator.push("/setting");
    auto* dialog = new QDialog;
    const auto ref = navigator.openDialog(dialog);
    EXPECT_TRUE(ref.isOpen());
    EXPECT_EQ(navigator.openDialogCount(), 1);
    EXPECT_TRUE(dialog->isModal());

    bool done = false;
    // Neither Rejected (0) nor Accepted (1), so the final check cannot pass on a value that was
    // never assigned.
    int result = -1;
    // The lambda needs a name: a coroutine reaches its captures through the closure object, which
    // must still exist when the coroutine resumes. Called as a temporary, it would leave them
    // dangling after the first suspension.
    auto waiter = [&]() -> QCoro::Task<> {
        result = co_await ref.result();
        done = true;
    };
    waiter();
    // The task has run as far as its co_await and is suspended there, as the dialog is still open.
    EXPECT_FALSE(done);
    EXPECT_TRUE(navigator.back());
    QApplication::processEvents();
    EXPECT_TRUE(done);
    EXPECT_EQ(result, QDialog::Rejected);
    EXPECT_FALSE(ref.isOpen());
    EXPECT_EQ(navigator.routes().names(), (QStringList{"/home", "/setting"}));
}

// A key the window gets while a dialog is open (before the window manager has
// activated the dialog) runs none of the screens' shortcuts, neither a
// QShortcut nor a button's; once the dialog has closed they work again. A
// dialog closes with the route it was opened over, not with another one.
TEST_F(NavigatorTest, ScreensShortcutsAreOffWhileADialogIsOpenAndItsRouteLeavingClosesIt) {
    // Shortcuts fire only in an active window, so this test shows a window of its own with the
    // stack inside it.
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* screens = new QStackedWidget;
    layout->addWidget(screens);
    kit::Container scoped;
    kit::ui::Navigator shown(scoped, screens);
    int shortcuts = 0;
    int clicks = 0;
    shown.addPage({"/home", [](kit::Container&) { return new QLabel("home"); }, {}});
    shown.addPage({"/sync",
                   [&](kit::Container&) {
                       auto* screen = new QWidget;
                       auto* button = new QPushButton("Reload", screen);
                       button->setShortcut(QKeySequence(Qt::Key_F5));
                       QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });
                       auto* shortcut = new QShortcut(QKeySequence(Qt::Key_Escape), screen);
                       // With this context the shortcut answers only while the screen or a child
                       // of it has the focus, hence the focus policy below and the setFocus() call
                       // before each round of keys.
                       shortcut->setContext(Qt::WidgetWithChildrenShortcut);
                       QObject::connect(shortcut, &QShortcut::activated, [&] { ++shortcuts; });
                       screen->setFocusPolicy(Qt::StrongFocus);
                       return screen;
                   },
                   {}});
    window.show();
    QApplication::setActiveWindow(&window);
    shown.push("/home");
    // Opened over /home before /sync is pushed, so the two dialogs belong to different routes and
    // popping one route can be seen to spare the other dialog.
    const auto onHome = shown.openDialog(new QDialog);
    shown.push("/sync");
    shown.currentScreen()->setFocus();
    // Sends the keys straight to the screen, past the open dialog. Without the wait, the click
    // count could be read before a delayed click arrives, and a zero would prove nothing.
    const auto press = [&] {
        QTest::keyClick(shown.currentScreen(), Qt::Key_Escape);
        QTest::keyClick(shown.currentScreen(), Qt::Key_F5);
        QTest::qWait(300); // a button's shortcut clicks it after a moment
    };
    const auto onSync = shown.openDialog(new QDialog);
    press();
    EXPECT_EQ(shortcuts, 0);
    EXPECT_EQ(clicks, 0);

    // Pops the route itself. back() would not do here, since with a dialog open it closes the
    // dialog and leaves the routes alone.
    EXPECT_TRUE(shown.routes().pop());
    EXPECT_FALSE(onSync.isOpen());
    EXPECT_TRUE(onHome.isOpen());
    onHome.close();
    EXPECT_EQ(shown.openDialogCount(), 0);
    shown.push("/sync");
    QApplication::processEvents();
    QApplication::setActiveWindow(&window);
    shown.currentScreen()->setFocus();
    // The same keys now count once each, which also shows that the zeros above did not come from
    // keys that never reached the screen.
    press();
    EXPECT_EQ(shortcuts, 1);
    EXPECT_EQ(clicks, 1);
}

TEST_F(NavigatorTest, ClosingADialogThatIsAlreadyClosedClosesNothingElse) {
    navigator.push("/home");
    navigator.push("/setting");
    const auto first = navigator.openDialog(new QDialog);
    first.close(QDialog::Accepted);
    const auto second = navigator.openDialog(new QDialog);
    // This late call must neither close the second dialog, now the top one, nor replace the
    // Accepted result that the first was closed with.
    first.close(); // the operation finished after the dialog was closed by hand
    EXPECT_TRUE(second.isOpen());
    EXPECT_EQ(navigator.routes().names(), (QStringList{"/home", "/setting"}));
    EXPECT_EQ(testsupport::await(first.result()), QDialog::Accepted);
    second.close(QDialog::Accepted);
    EXPECT_EQ(testsupport::await(second.result()), QDialog::Accepted);
    EXPECT_EQ(navigator.openDialogCount(), 0);
}

TEST_F(NavigatorTest, ADialogFreedByItsParentCountsAsCancelled) {
    auto* parent = new QWidget;
    auto* dialog = new QDialog(parent);
    const auto ref = navigator.openDialog(dialog);
    // The dialog is destroyed as a child of this widget, with no close() or button to settle it.
    // The ref outlives it and still has to give a result, or a waiting coroutine would never
    // resume.
    delete parent;
    EXPECT_FALSE(ref.isOpen());
    EXPECT_EQ(testsupport::await(ref.result()), QDialog::Rejected);
}

// The screen that comes up has the keyboard, so a screen reader speaks it at
// once: a new screen on its first control, a screen gone back to on the
// control it was left from.
TEST_F(NavigatorTest, TheShownScreenHasTheKeyboardAndGoingBackGivesItsControlBack) {
    // Returns a page builder. The inner lambda keeps only the pointer to the name, which stays
    // valid because the callers pass string literals. Buttons are named after page and position,
    // such as "list.second".
    const auto form = [](const char* name) {
        return [name](kit::Container&) {
            auto* screen = new QWidget;
            auto* layout = new QVBoxLayout(screen);
            // The heading comes first in the layout but takes no keyboard focus, so the first
            // control is the button after it.
            layout->addWidget(new QLabel(QStringLiteral("A heading")));
            for (const char* button : {"first", "second"}) {
                auto* b = new QPushButton(QString::fromLatin1(button));
                b->setObjectName(QString::fromLatin1(name) + QLatin1Char('.') + QString::fromLatin1(button));
                layout->addWidget(b);
            }
            return screen;
        };
    };
    navigator.addPage({"/list", form("list"), {}});
    navigator.addPage({"/detail", form("detail"), {}});
    host.show();
    QApplication::setActiveWindow(&host);
    // QApplication::focusWidget() is null while no window of the application is active, so the
    // checks below depend on this.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
    const auto focused = [] {
        return QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString();
    };

    navigator.push("/list");
    EXPECT_EQ(focused(), "list.first");
    // Moves the focus off the first button. Otherwise going back could not tell a restored control
    // from a fresh choice of the first one.
    host.findChild<QPushButton*>("list.second")->setFocus();
    navigator.push("/detail");
    EXPECT_EQ(focused(), "detail.first");
    navigator.back();
    EXPECT_EQ(focused(), "list.second");
}

} // namespace
