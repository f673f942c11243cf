// The kit's date picker, labelled switch, record list and notifications.
#include "kit/Container.h"
#include "kit/ui/AccessibleRoles.h"
#include "kit/ui/DatePicker.h"
#include "kit/ui/LabelledSwitch.h"
#include "kit/ui/Navigator.h"
#include "kit/ui/RecordListModel.h"
#include "kit/ui/RecordListView.h"
#include "kit/ui/ToastNotifier.h"
#include "tests/support/Await.h"

#include <QAccessible>
#include <QCalendarWidget>
#include <QFrame>
#include <QLabel>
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

// A list rebuilt under the keyboard (a filter, a new link, a tab) keeps its
// current row on the same record wherever it moved; a record that is gone
// leaves the current row alone. Typing does not search (it would build every
// row's text per key).
TEST(RecordListView, TheCurrentRowFollowsItsRecordAcrossRebuilds) {
    std::vector<int> records{10, 20, 30, 40, 50};
    kit::ui::RecordListModel model([&] { return static_cast<int>(records.size()); },
                                   [&](int row, int role) -> QVariant {
                                       return role == Qt::DisplayRole ? QVariant(records.at(row))
                                                                      : QVariant();
                                   });
    model.setRowKey([&](int row) { return static_cast<std::uint64_t>(records.at(row)); });
    kit::ui::RecordListView view;
    view.setModel(&model);
    view.show();
    view.setCurrentIndex(model.index(3)); // 40

    records = {5, 15, 40, 45}; // 40 moved up
    model.reset();
    QCoreApplication::processEvents();
    ASSERT_TRUE(view.currentIndex().isValid());
    EXPECT_EQ(view.currentIndex().data().toInt(), 40);

    view.setFocus();
    QTest::keyClicks(&view, QStringLiteral("45"));
    EXPECT_EQ(view.currentIndex().data().toInt(), 40);

    records = {1, 2, 3}; // gone
    model.reset();
    QCoreApplication::processEvents();
    EXPECT_FALSE(view.currentIndex().isValid() && view.currentIndex().data().toInt() == 40);
}

// What assistive technology is told each widget is. A screen reader takes
// the nearest "window" above the focused control for the window the user is
// in, so only the top level may be one; a notification must be one it speaks
// when it appears, named by its words, its icon a picture. Accessibility is
// switched on first, as a screen reader does: widgets then reach the tree as
// they are built, which is when their role is fixed.
TEST(AccessibleRoles, OneWindowPanelsInsideAndNotificationsAnnounced) {
    kit::ui::installAccessibleRoles();
    QAccessible::setActive(true);
    QWidget window;
    window.resize(800, 600);
    auto* inner = new QFrame(&window);
    auto* stack = new QStackedWidget(inner);
    auto* page = new QFrame;
    stack->addWidget(page);
    auto* label = new QLabel(QStringLiteral("Email"), page);
    kit::ui::ToastNotifier notifier(&window);
    window.show();
    kit::Notification notification;
    notification.kind = kit::Notification::Kind::Error;
    notification.icon = kit::Notification::Icon::Error;
    notification.title = QStringLiteral("Error");
    notification.message = QStringLiteral("The staff list could not be fetched: no reply");
    notifier.show(notification);
    auto* toast = window.findChild<QWidget*>(QStringLiteral("notification"));
    auto* icon = window.findChild<QWidget*>(QStringLiteral("notificationIcon"));
    ASSERT_NE(toast, nullptr);
    ASSERT_NE(icon, nullptr);

    const struct {
        const char* what;
        QObject* widget;
        QAccessible::Role role;
    } cases[] = {
        {"top level", &window, QAccessible::Window},       {"frame inside", inner, QAccessible::Pane},
        {"stack of screens", stack, QAccessible::Pane},    {"frame in the stack", page, QAccessible::Pane},
        {"label", label, QAccessible::StaticText},         {"notification", toast, QAccessible::Notification},
        {"notification icon", icon, QAccessible::Graphic},
    };
    for (const auto& c : cases) {
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(c.widget);
        ASSERT_NE(accessible, nullptr) << c.what;
        EXPECT_EQ(accessible->role(), c.role) << c.what;
    }
    EXPECT_EQ(QAccessible::queryAccessibleInterface(toast)->text(QAccessible::Name),
              QStringLiteral("Error: The staff list could not be fetched: no reply"));
    QAccessible::setActive(false);
}

} // namespace
