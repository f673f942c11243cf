#include "kit/ui/Navigator.h"

#include "kit/Container.h"
#include "tests/support/Await.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPointer>
#include <QStackedWidget>
#include <gtest/gtest.h>

namespace {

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
    EXPECT_EQ(navigator.currentScreen()->property("route").toString(), "/setting");
    EXPECT_EQ(host.count(), 2);
}

TEST_F(NavigatorTest, AClosedScreenLeavesAtOnceAndIsFreedOnTheNextTurn) {
    navigator.push("/home");
    navigator.push("/setting");
    QPointer<QWidget> setting = navigator.currentScreen();
    EXPECT_TRUE(navigator.back());
    EXPECT_EQ(navigator.currentScreen()->objectName(), "homeView");
    EXPECT_EQ(host.count(), 1);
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
    int result = -1;
    auto waiter = [&]() -> QCoro::Task<> {
        result = co_await ref.result();
        done = true;
    };
    waiter();
    EXPECT_FALSE(done);
    EXPECT_TRUE(navigator.back());
    QApplication::processEvents();
    EXPECT_TRUE(done);
    EXPECT_EQ(result, QDialog::Rejected);
    EXPECT_FALSE(ref.isOpen());
    EXPECT_EQ(navigator.routes().names(), (QStringList{"/home", "/setting"}));
}

TEST_F(NavigatorTest, ClosingADialogThatIsAlreadyClosedClosesNothingElse) {
    navigator.push("/home");
    navigator.push("/setting");
    const auto first = navigator.openDialog(new QDialog);
    first.close(QDialog::Accepted);
    const auto second = navigator.openDialog(new QDialog);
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
    delete parent;
    EXPECT_FALSE(ref.isOpen());
    EXPECT_EQ(testsupport::await(ref.result()), QDialog::Rejected);
}

} // namespace
