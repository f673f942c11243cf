// The terminal settings screen, opened above the home screen and driven
// through its widgets; what it stores is read back from the store.
#include "app/controls/CustomElevatedButton.h"
#include "tests/support/AppHarness.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

class SettingViewTest : public ::testing::Test {
protected:
    void open() {
        if (app.navigator->routes().names() != QStringList{"/home"}) {
            app.open(QStringLiteral("/home"));
        }
        ASSERT_TRUE(app.navigator->push(QStringLiteral("/setting")));
        QApplication::processEvents();
        address = app.find<QLineEdit>("ipAddressField");
        port = app.find<QLineEdit>("portField");
        useTcp = app.find<QCheckBox>("useTcpCheckBox");
        save = app.find<app::CustomElevatedButton>("saveButton");
        back = app.find<QToolButton>("settingBackButton");
        ASSERT_TRUE(address && port && useTcp && save && back);
    }

    void type(QLineEdit* field, const QString& text) {
        field->setFocus();
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClicks(field, text);
    }

    bool closed() {
        return QTest::qWaitFor([&] { return app.navigator->routes().names() == QStringList{"/home"}; }, 2000);
    }

    testsupport::AppHarness app;
    QLineEdit* address = nullptr;
    QLineEdit* port = nullptr;
    QCheckBox* useTcp = nullptr;
    app::CustomElevatedButton* save = nullptr;
    QToolButton* back = nullptr;
};

TEST_F(SettingViewTest, AnEmptyStoreShowsTheDefaults) {
    open();
    EXPECT_EQ(address->text(), "192.168.1.201");
    EXPECT_EQ(port->text(), "4370");
    EXPECT_TRUE(useTcp->isChecked());
    EXPECT_EQ(useTcp->text(), "Uncheck to use UDP");
}

TEST_F(SettingViewTest, SavingStoresTheValuesAsTypedAndTheNextVisitShowsThem) {
    open();
    type(address, "127.0.0.1");
    type(port, "not a port");
    QTest::mouseClick(useTcp, Qt::LeftButton);
    EXPECT_FALSE(useTcp->isChecked());
    QTest::mouseClick(save, Qt::LeftButton);
    ASSERT_TRUE(closed());
    EXPECT_EQ(app.store->ipAddress(), "127.0.0.1");
    EXPECT_EQ(app.store->port(), "not a port");
    EXPECT_EQ(app.store->useTcp(), false);
    EXPECT_EQ(app.store->store()->value("USE_TCP"), nlohmann::ordered_json(false));

    open();
    EXPECT_EQ(address->text(), "127.0.0.1");
    EXPECT_EQ(port->text(), "not a port");
    EXPECT_FALSE(useTcp->isChecked());
}

// A store that cannot be written (a full disk, a folder gone read-only) is
// said on the screen, which stays with the values as typed; a later Save
// that works stores them.
TEST_F(SettingViewTest, ASaveThatCannotBeWrittenSaysWhyAndKeepsTheScreen) {
    open();
    bool failing = true;
    app.store->store()->setBeforeReplace([&](const QString&) {
        if (failing) {
            throw std::runtime_error("no space left on device");
        }
    });
    type(port, "5001");
    QTest::mouseClick(save, Qt::LeftButton);
    QApplication::processEvents();
    const auto shown = app.notifier->history();
    ASSERT_FALSE(shown.isEmpty());
    EXPECT_EQ(shown.back().kind, kit::Notification::Kind::Error);
    EXPECT_EQ(shown.back().message, "The settings could not be saved: no space left on device");
    EXPECT_EQ((app.navigator->routes().names()), (QStringList{"/home", "/setting"}));
    EXPECT_EQ(port->text(), "5001");
    EXPECT_FALSE(testsupport::readFile(app.store->store()->filePath()).contains("5001"));

    failing = false;
    QTest::mouseClick(save, Qt::LeftButton);
    ASSERT_TRUE(closed());
    EXPECT_TRUE(testsupport::readFile(app.store->store()->filePath()).contains(R"("PORT":"5001")"));
}

// Save writes only what was changed on the screen: a port and transport that
// another program (pelodex-cli) stored while the screen was open are kept.
TEST_F(SettingViewTest, SaveWritesOnlyTheChangedValues) {
    app.store->ipAddress(QStringLiteral("10.0.0.1"));
    app.store->save();
    open();
    {
        kit::JsonStore other(app.store->store()->filePath(), app.store->store()->backupPath());
        other.open();
        other.setValue("PORT", "5001");
        other.setValue("USE_TCP", false);
        other.flush();
    }
    type(address, "10.0.0.2");
    QTest::mouseClick(save, Qt::LeftButton);
    ASSERT_TRUE(closed());
    EXPECT_EQ(testsupport::readFile(app.store->store()->filePath()),
              QByteArray(R"({"PORT":"5001","USE_TCP":false,"IP_ADDRESS":"10.0.0.2"})"));

    // Nothing changed: nothing is written.
    open();
    const int writes = app.store->store()->fileWrites();
    QTest::mouseClick(save, Qt::LeftButton);
    ASSERT_TRUE(closed());
    EXPECT_EQ(app.store->store()->fileWrites(), writes);
}

// An empty text counts as stored: the next visit shows it, not the default.
TEST_F(SettingViewTest, AnEmptyAddressIsStoredAndShownEmptyNextTime) {
    open();
    type(address, "");
    QTest::keyClick(address, Qt::Key_Return);
    ASSERT_TRUE(closed()) << "Enter saves";
    EXPECT_EQ(app.store->ipAddress(), "");
    open();
    EXPECT_EQ(address->text(), "");
    EXPECT_EQ(port->text(), "4370");
}

TEST_F(SettingViewTest, GoingBackStoresNothing) {
    app.store->port(QStringLiteral("5000"));
    // The Back button, Alt+Left and Escape.
    for (const int way : {0, 1, 2}) {
        open();
        type(address, "10.0.0.9");
        type(port, "1");
        QTest::mouseClick(useTcp, Qt::LeftButton);
        if (way == 1) {
            QTest::keySequence(&app.window, QKeySequence::Back);
        } else if (way == 2) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        } else {
            QTest::mouseClick(back, Qt::LeftButton);
        }
        ASSERT_TRUE(closed());
        EXPECT_FALSE(app.store->ipAddress());
        EXPECT_EQ(app.store->port(), "5000");
        EXPECT_FALSE(app.store->useTcp());
    }
}

TEST_F(SettingViewTest, TabFollowsReadingOrderWithNamesEqualToTheLabelsAndEnterOnBackGoesBack) {
    open();
    back->setFocus();
    std::vector<QWidget*> order{back};
    for (int i = 0; i < 4; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        order.push_back(QApplication::focusWidget());
    }
    EXPECT_EQ(order, (std::vector<QWidget*>{back, address, port, useTcp, save}));
    EXPECT_EQ(back->accessibleName(), "Back");
    EXPECT_EQ(address->accessibleName(), "IP Address");
    EXPECT_EQ(port->accessibleName(), "Port");
    EXPECT_EQ(useTcp->accessibleName(), "Uncheck to use UDP");
    EXPECT_EQ(save->accessibleName(), "Save");

    type(port, "1234");
    back->setFocus();
    QTest::keyClick(back, Qt::Key_Return);
    ASSERT_TRUE(closed());
    EXPECT_FALSE(app.store->port()) << "Enter on the back button goes back without saving";
}

TEST_F(SettingViewTest, TheAddressFieldIsTwiceAsWideAsThePortField) {
    open();
    EXPECT_NEAR(double(address->width()) / port->width(), 2.0, 0.1);
    EXPECT_EQ(address->y(), port->y());
}

} // namespace
