// The terminal settings screen, opened above the home screen and driven
// through its widgets; what it stores is read back from the store.
#include "app/controls/CustomElevatedButton.h"
#include "tests/support/AppHarness.h"
#include "tests/support/ReadingOrder.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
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
        dayStart = app.find<QLineEdit>("dayStartField");
        inOut = app.find<QComboBox>("inOutFromField");
        ASSERT_TRUE(address && port && useTcp && save && back && dayStart && inOut);
    }

    // Replaces the text with key presses, as a user would. The old content is selected and deleted
    // first, so an empty text leaves the field empty.
    void type(QLineEdit* field, const QString& text) {
        field->setFocus();
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClicks(field, text);
    }

    // Polls for up to two seconds until home is the only route left, and gives false when the time
    // runs out.
    bool closed() {
        return QTest::qWaitFor([&] { return app.navigator->routes().names() == QStringList{"/home"}; }, 2000);
    }

    testsupport::AppHarness app;
    QLineEdit* address = nullptr;
    QLineEdit* port = nullptr;
    QCheckBox* useTcp = nullptr;
    app::CustomElevatedButton* save = nullptr;
    QToolButton* back = nullptr;
    QLineEdit* dayStart = nullptr;
    QComboBox* inOut = nullptr;
};

TEST_F(SettingViewTest, AnEmptyStoreShowsTheDefaults) {
    open();
    EXPECT_EQ(address->text(), "192.168.1.201");
    EXPECT_EQ(port->text(), "4370");
    EXPECT_TRUE(useTcp->isChecked());
    EXPECT_EQ(useTcp->text(), "Uncheck to use UDP");
}

// The 24-hour clock, where offered, is stored by Save alone, also when the
// terminal's values stay as they were.
TEST_F(SettingViewTest, TheTwentyFourHourClockIsStoredBySave) {
    open();
    auto* clock = app.window.findChild<QCheckBox*>("time24HourCheckBox");
    ASSERT_NE(clock, nullptr);
    if (!clock->isVisible()) {
        GTEST_SKIP() << "this computer's locale writes times with AM and PM";
    }
    EXPECT_FALSE(clock->isChecked());
    QTest::mouseClick(clock, Qt::LeftButton);
    EXPECT_FALSE(app.store->time24Hour()) << "nothing is stored before Save";
    QTest::mouseClick(save, Qt::LeftButton);
    ASSERT_TRUE(closed());
    EXPECT_EQ(app.store->time24Hour(), true);
    open();
    EXPECT_TRUE(app.window.findChild<QCheckBox*>("time24HourCheckBox")->isChecked());
}

TEST_F(SettingViewTest, SavingStoresTheValuesAndTheNextVisitShowsThem) {
    open();
    type(address, "127.0.0.1");
    type(port, "5001");
    QTest::mouseClick(useTcp, Qt::LeftButton);
    EXPECT_FALSE(useTcp->isChecked());
    QTest::mouseClick(save, Qt::LeftButton);
    ASSERT_TRUE(closed());
    EXPECT_EQ(app.store->ipAddress(), "127.0.0.1");
    EXPECT_EQ(app.store->port(), "5001");
    EXPECT_EQ(app.store->useTcp(), false);
    EXPECT_EQ(app.store->store()->value("USE_TCP"), nlohmann::ordered_json(false));

    open();
    EXPECT_EQ(address->text(), "127.0.0.1");
    EXPECT_EQ(port->text(), "5001");
    EXPECT_FALSE(useTcp->isChecked());
}

// A store that cannot be written (a full disk, a folder gone read-only) is
// said on the screen, which stays with the values as typed; a later Save
// that works stores them.
TEST_F(SettingViewTest, ASaveThatCannotBeWrittenSaysWhyAndKeepsTheScreen) {
    open();
    // The hook holds this flag by reference, so setting it to false later lets the same hook pass
    // and the second Save succeed.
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
    // The failed save must leave the file without the new port, while the field above still shows
    // it.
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

// A wrong address or port is said under its field as it is typed (and read
// out with the field), Save is off, and neither Save nor Enter stores it:
// Enter takes the focus to the field that is wrong.
TEST_F(SettingViewTest, AWrongValueIsSaidUnderItsFieldAndNothingIsStored) {
    const QString addressFault = "Enter an IPv4 address such as 192.168.1.201";
    const QString portFault = "Enter a port from 1 to 65535";
    const struct {
        const char* address;
        const char* port;
        QString addressSays;
        QString portSays;
    } cases[] = {
        {"abc", "4370", addressFault, ""},           {"", "4370", addressFault, ""},
        {"192.168.1.256", "4370", addressFault, ""}, {"127.1", "4370", addressFault, ""},
        {"10.0.0.1", "99999", "", portFault},        {"10.0.0.1", "", "", portFault},
        {"10.0.0.1", "04370", "", portFault},        {"10.0.0.1", "0", "", portFault},
        {"abc", "port", addressFault, portFault},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.address) + " / " + c.port);
        open();
        auto* addressSays = app.find<QLabel>("ipAddressFieldFault");
        auto* portSays = app.find<QLabel>("portFieldFault");
        ASSERT_TRUE(addressSays && portSays);
        EXPECT_EQ(addressSays->text(), "");
        EXPECT_EQ(portSays->text(), "");
        EXPECT_TRUE(save->isEnabled());
        const int writes = app.store->store()->fileWrites();

        type(address, c.address);
        type(port, c.port);
        EXPECT_EQ(addressSays->text(), c.addressSays);
        EXPECT_EQ(portSays->text(), c.portSays);
        EXPECT_TRUE(addressSays->isVisible() && portSays->isVisible());
        EXPECT_EQ(address->accessibleDescription(), c.addressSays);
        EXPECT_EQ(port->accessibleDescription(), c.portSays);
        EXPECT_FALSE(save->isEnabled());

        QTest::mouseClick(save, Qt::LeftButton);
        QTest::keyClick(port, Qt::Key_Return);
        QApplication::processEvents();
        EXPECT_EQ(QApplication::focusWidget(), c.addressSays.isEmpty() ? port : address);
        EXPECT_EQ((app.navigator->routes().names()), (QStringList{"/home", "/setting"}));
        EXPECT_FALSE(app.store->ipAddress());
        EXPECT_FALSE(app.store->port());
        EXPECT_EQ(app.store->store()->fileWrites(), writes);

        // Put right, the faults go and Save works again.
        type(address, "10.0.0.7");
        type(port, "4371");
        EXPECT_EQ(addressSays->text(), "");
        EXPECT_EQ(portSays->text(), "");
        EXPECT_EQ(address->accessibleDescription(), "");
        EXPECT_TRUE(save->isEnabled());
        back->click();
        ASSERT_TRUE(closed());
    }
}

// A value stored before it was checked is shown as it is, with its fault,
// and the screen stores nothing until it is put right. Spaces pasted around
// a value are not stored.
TEST_F(SettingViewTest, AStoredWrongValueIsSaidAtOnceAndSpacesAroundAValueAreDropped) {
    app.store->ipAddress(QStringLiteral("abc"));
    app.store->port(QStringLiteral("99999"));
    open();
    EXPECT_EQ(address->text(), "abc");
    EXPECT_EQ(app.find<QLabel>("ipAddressFieldFault")->text(), "Enter an IPv4 address such as 192.168.1.201");
    EXPECT_EQ(app.find<QLabel>("portFieldFault")->text(), "Enter a port from 1 to 65535");
    EXPECT_FALSE(save->isEnabled());

    type(address, " 10.0.0.8 ");
    type(port, "4372 ");
    EXPECT_TRUE(save->isEnabled());
    QTest::keyClick(port, Qt::Key_Return);
    ASSERT_TRUE(closed()) << "Enter saves";
    EXPECT_EQ(app.store->ipAddress(), "10.0.0.8");
    EXPECT_EQ(app.store->port(), "4372");
}

TEST_F(SettingViewTest, GoingBackStoresNothing) {
    // Only the port is stored beforehand. Each way back is thus checked twice over: the stored
    // 5000 must not become the typed 1, and the address and TCP choice must stay absent.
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
            // Escape goes to whichever widget has the focus after the typing and the click, as a
            // real key press would.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        } else {
            QTest::mouseClick(back, Qt::LeftButton);
        }
        ASSERT_TRUE(closed());
        // False here means that nothing is stored; an address saved as empty would count as a
        // value.
        EXPECT_FALSE(app.store->ipAddress());
        EXPECT_EQ(app.store->port(), "5000");
        EXPECT_FALSE(app.store->useTcp());
    }
}

TEST_F(SettingViewTest, TabFollowsReadingOrderWithNamesEqualToTheLabelsAndEnterOnBackGoesBack) {
    open();
    back->setFocus();
    // The 24-hour clock is offered only where this computer's locale uses it.
    auto* clock = app.window.findChild<QCheckBox*>("time24HourCheckBox");
    ASSERT_NE(clock, nullptr);
    std::vector<QWidget*> expected{back, address, port, useTcp};
    if (clock->isVisible()) {
        expected.push_back(clock);
    }
    expected.insert(expected.end(), {dayStart, inOut, save});
    std::vector<QWidget*> order{back};
    for (std::size_t i = 1; i < expected.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        order.push_back(QApplication::focusWidget());
    }
    EXPECT_EQ(order, expected);
    testsupport::expectReadingOrder(QList<QWidget*>(expected.begin(), expected.end()));
    EXPECT_EQ(back->accessibleName(), "Back");
    EXPECT_EQ(address->accessibleName(), "IP Address");
    EXPECT_EQ(port->accessibleName(), "Port");
    EXPECT_EQ(useTcp->accessibleName(), "Uncheck to use UDP");
    EXPECT_EQ(dayStart->accessibleName(), "Work day starts at");
    EXPECT_EQ(inOut->accessibleName(), "Check-in and check-out from");
    for (QWidget* field : {static_cast<QWidget*>(dayStart), static_cast<QWidget*>(inOut)}) {
        // The label above the field says the same and takes the focus to it.
        const auto labels = app.window.findChildren<QLabel*>();
        const auto label =
            std::find_if(labels.begin(), labels.end(), [&](const QLabel* l) { return l->buddy() == field; });
        ASSERT_NE(label, labels.end());
        EXPECT_EQ((*label)->text(), field->accessibleName());
    }
    EXPECT_EQ(save->accessibleName(), "Save");

    type(port, "1234");
    back->setFocus();
    QTest::keyClick(back, Qt::Key_Return);
    ASSERT_TRUE(closed());
    EXPECT_FALSE(app.store->port()) << "Enter on the back button goes back without saving";
}

// "Work day starts at": a time HH:MM as `pelodex-cli settings --day-start`
// takes it. A wrong one is said under the field, Save is off and Enter takes
// the focus there; a right one is stored alone, under DAY_START, as
// HH:MM, and shown on the next visit.
TEST_F(SettingViewTest, TheDayStartIsCheckedAsTypedAndStoredAlone) {
    const QString fault = "Enter a time from 00:00 to 23:59";
    const struct {
        const char* typed;
        const char* stored; // nullptr: refused
    } cases[] = {
        {"07:00", "07:00"}, {" 23:59 ", "23:59"},  {"7:00", nullptr},
        {"24:00", nullptr}, {"07:60", nullptr},    {"0700", nullptr},
        {"", nullptr},      {"07:00 am", nullptr}, {"-1:00", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        app.store->store()->remove("DAY_START");
        app.store->save();
        open();
        auto* says = app.find<QLabel>("dayStartFieldFault");
        ASSERT_NE(says, nullptr);
        EXPECT_EQ(dayStart->text(), "00:00") << "the default";
        EXPECT_EQ(says->text(), "");
        const QByteArray before = testsupport::readFile(app.store->store()->filePath());

        type(dayStart, c.typed);
        if (!c.stored) {
            EXPECT_EQ(says->text(), fault);
            EXPECT_EQ(dayStart->accessibleDescription(), fault);
            EXPECT_FALSE(save->isEnabled());
            QTest::mouseClick(save, Qt::LeftButton);
            address->setFocus();
            QTest::keyClick(address, Qt::Key_Return);
            QApplication::processEvents();
            EXPECT_EQ(QApplication::focusWidget(), dayStart) << "Enter goes to the field that is wrong";
            EXPECT_EQ((app.navigator->routes().names()), (QStringList{"/home", "/setting"}));
            EXPECT_EQ(testsupport::readFile(app.store->store()->filePath()), before);
            back->click();
            ASSERT_TRUE(closed());
            continue;
        }
        EXPECT_EQ(says->text(), "");
        EXPECT_TRUE(save->isEnabled());
        QTest::keyClick(dayStart, Qt::Key_Return);
        ASSERT_TRUE(closed()) << "Enter saves";
        EXPECT_EQ(app.store->dayStart(), c.stored);
        // Only the changed key is written.
        nlohmann::ordered_json expected = nlohmann::ordered_json::parse(before.toStdString());
        expected["DAY_START"] = c.stored;
        EXPECT_EQ(nlohmann::ordered_json::parse(
                      testsupport::readFile(app.store->store()->filePath()).toStdString()),
                  expected);
        open();
        EXPECT_EQ(dayStart->text(), c.stored);
        back->click();
        ASSERT_TRUE(closed());
    }
}

// "Check-in and check-out from" offers the two ways; the one chosen is
// stored alone under IN_OUT_FROM, a value another program stored meanwhile
// is kept, and a stored value this program does not read shows the default.
TEST_F(SettingViewTest, WhereCheckInAndOutComeFromIsChosenAndStoredAlone) {
    app.store->store()->setValue("IN_OUT_FROM", "keys");
    app.store->save();
    open();
    ASSERT_EQ(inOut->count(), 2);
    EXPECT_EQ(inOut->itemText(0), "Alternate In and Out");
    EXPECT_EQ(inOut->itemText(1), "The terminal's keys");
    EXPECT_EQ(inOut->currentText(), "Alternate In and Out") << "the default for a value it cannot read";
    EXPECT_TRUE(save->isEnabled());
    {
        kit::JsonStore other(app.store->store()->filePath(), app.store->store()->backupPath());
        other.open();
        other.setValue("DAY_START", "06:30");
        other.flush();
    }
    inOut->setFocus();
    QTest::keyClick(inOut, Qt::Key_Down);
    EXPECT_EQ(inOut->currentText(), "The terminal's keys");
    EXPECT_EQ(app.store->inOutFrom(), "keys") << "nothing is stored before Save";
    QTest::keyClick(inOut, Qt::Key_Return);
    ASSERT_TRUE(closed()) << "Enter saves";
    const auto stored =
        nlohmann::json::parse(testsupport::readFile(app.store->store()->filePath()).toStdString());
    EXPECT_EQ(stored, nlohmann::json::parse(R"({"IN_OUT_FROM":"terminal","DAY_START":"06:30"})"));

    open();
    EXPECT_EQ(inOut->currentText(), "The terminal's keys");
    EXPECT_EQ(dayStart->text(), "06:30");
    // Back again to alternation.
    QTest::keyClick(inOut, Qt::Key_Up);
    QTest::mouseClick(save, Qt::LeftButton);
    ASSERT_TRUE(closed());
    EXPECT_EQ(app.store->inOutFrom(), "alternate");
    EXPECT_EQ(app.store->dayStart(), "06:30");
}

TEST_F(SettingViewTest, TheAddressFieldIsTwiceAsWideAsThePortField) {
    open();
    // The tolerance accepts ratios from 1.9 to 2.1, for example 400 to 200 pixels; the equal y
    // below puts both fields on one row.
    EXPECT_NEAR(double(address->width()) / port->width(), 2.0, 0.1);
    EXPECT_EQ(address->y(), port->y());
}

} // namespace
