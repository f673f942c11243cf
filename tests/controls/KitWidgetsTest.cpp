// The kit's date picker and labelled switch.
#include "kit/Container.h"
#include "kit/ui/DatePicker.h"
#include "kit/ui/LabelledSwitch.h"
#include "kit/ui/Navigator.h"
#include "tests/support/Await.h"

#include <QCalendarWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QTextCharFormat>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

class DatePickerTest : public ::testing::Test {
protected:
    DatePickerTest() : navigator(container, &host) { host.show(); }

    // Runs `act` on the open picker once it shows, then awaits the result.
    std::optional<QDate> pickWith(const std::function<void(kit::ui::DatePicker&)>& act) {
        QTimer::singleShot(0, [&] {
            auto* picker = host.window()->findChild<kit::ui::DatePicker*>();
            ASSERT_NE(picker, nullptr);
            act(*picker);
        });
        return testsupport::await(kit::ui::DatePicker::pick(navigator, options));
    }

    kit::Container container;
    QStackedWidget host;
    kit::ui::Navigator navigator;
    kit::ui::DatePicker::Options options{QDate(2025, 3, 15), QDate(1970, 1, 1), QDate(2075, 1, 1),
                                         QDate(2025, 3, 15)};
};

TEST_F(DatePickerTest, ConfirmGivesTheSelectedDayAndCancelGivesNothing) {
    EXPECT_EQ(pickWith([](kit::ui::DatePicker& picker) {
                  picker.setSelectedDate(QDate(2025, 3, 3));
                  picker.findChild<QPushButton*>("datePickerOk")->click();
              }),
              QDate(2025, 3, 3));
    EXPECT_EQ(pickWith([](kit::ui::DatePicker& picker) {
                  picker.setSelectedDate(QDate(2025, 3, 3));
                  picker.findChild<QPushButton*>("datePickerCancel")->click();
              }),
              std::nullopt);
    EXPECT_EQ(pickWith([this](kit::ui::DatePicker&) { navigator.closeTopDialog(); }), std::nullopt);
    EXPECT_EQ(navigator.openDialogCount(), 0);
}

TEST_F(DatePickerTest, OnlyDaysInTheRangeCanBeChosenAndTodayIsMarked) {
    kit::ui::DatePicker picker(options);
    EXPECT_EQ(picker.selectedDate(), QDate(2025, 3, 15));
    picker.setSelectedDate(QDate(1960, 5, 1));
    EXPECT_EQ(picker.selectedDate(), QDate(1970, 1, 1));
    picker.setSelectedDate(QDate(2080, 5, 1));
    EXPECT_EQ(picker.selectedDate(), QDate(2075, 1, 1));
    EXPECT_EQ(picker.calendar()->dateTextFormat(QDate(2025, 3, 15)).fontWeight(), QFont::Bold);
    EXPECT_NE(picker.calendar()->dateTextFormat(QDate(2025, 3, 16)).fontWeight(), QFont::Bold);
}

TEST(LabelledSwitch, TogglesBetweenItsTwoLabelsAndSaysWhichIsActive) {
    kit::ui::LabelledSwitch toggle({QStringLiteral("In"), QStringLiteral("Out")});
    toggle.setAccessibleName(QStringLiteral("Check-in or check-out"));
    toggle.show();
    EXPECT_EQ(toggle.activeLabel(), "In");
    QTest::mouseClick(&toggle, Qt::LeftButton);
    EXPECT_TRUE(toggle.isChecked());
    EXPECT_EQ(toggle.activeLabel(), "Out");
    EXPECT_EQ(toggle.accessibleDescription(), "Out");
    toggle.setFocus();
    QTest::keyClick(&toggle, Qt::Key_Space);
    EXPECT_EQ(toggle.activeLabel(), "In");
    EXPECT_EQ(toggle.sizeHint(), kit::ui::LabelledSwitch::sizeFor(toggle.font(), toggle.look()));
}

} // namespace
