#include "kit/ui/KeyboardConventions.h"

#include "app/controls/CommonDropdownButtonSimplified.h"
#include "app/controls/CustomElevatedButton.h"
#include "app/utils/Dimensions.h"
#include "kit/Container.h"
#include "kit/ui/Navigator.h"
#include "kit/ui/RecordListModel.h"
#include "kit/ui/RecordListView.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// A screen with every kind of button, an Enter shortcut for its main action
// (as the sync screen has) and a check box.
struct Screen {
    Screen() {
        kit::ui::installKeyboardConventions();
        window.resize(600, 300);
        auto* row = new QHBoxLayout(&window);
        push = new QPushButton(QStringLiteral("Plain"));
        custom =
            new app::CustomElevatedButton(QStringLiteral("Link suggested"), [this] { ++pressed["custom"]; });
        tool = new QToolButton;
        tool->setFocusPolicy(Qt::StrongFocus);
        check = new QCheckBox(QStringLiteral("Only days to check"));
        field = new QLineEdit;
        for (QWidget* w : std::initializer_list<QWidget*>{push, custom, tool, check, field}) {
            row->addWidget(w);
        }
        QObject::connect(push, &QPushButton::clicked, [this] { ++pressed["push"]; });
        QObject::connect(tool, &QToolButton::clicked, [this] { ++pressed["tool"]; });
        auto* main = new QShortcut(QKeySequence(Qt::Key_Return), &window);
        main->setContext(Qt::WidgetWithChildrenShortcut);
        QObject::connect(main, &QShortcut::activated, [this] { ++pressed["main"]; });
        window.show();
        QApplication::setActiveWindow(&window);
    }

    QWidget window;
    QPushButton* push;
    app::CustomElevatedButton* custom;
    QToolButton* tool;
    QCheckBox* check;
    QLineEdit* field;
    std::map<std::string, int> pressed;
};

// Enter presses the focused button of any kind, once, and never the screen's
// main action with it; on any other control the main action runs.
TEST(KeyboardConventions, EnterPressesTheFocusedButtonElseTheScreensMainAction) {
    Screen screen;
    const struct {
        const char* what;
        QWidget* focus;
        Qt::Key key;
        std::map<std::string, int> pressed;
    } cases[] = {
        {"push button, Return", screen.push, Qt::Key_Return, {{"push", 1}}},
        {"own button, keypad Enter", screen.custom, Qt::Key_Enter, {{"custom", 1}}},
        {"tool button, Return", screen.tool, Qt::Key_Return, {{"tool", 1}}},
        {"check box, Return", screen.check, Qt::Key_Return, {{"main", 1}}},
        {"field, Return", screen.field, Qt::Key_Return, {{"main", 1}}},
    };
    for (const auto& c : cases) {
        screen.pressed.clear();
        c.focus->setFocus();
        ASSERT_TRUE(c.focus->hasFocus()) << c.what;
        QTest::keyClick(c.focus, c.key);
        EXPECT_EQ(screen.pressed, c.pressed) << c.what;
    }
    EXPECT_FALSE(screen.check->isChecked()) << "Enter leaves a check box as it is";

    screen.pressed.clear();
    screen.custom->setBusy(true);
    screen.custom->setFocus();
    QTest::keyClick(screen.custom, Qt::Key_Return);
    EXPECT_TRUE(screen.pressed.empty()) << "a busy button takes Enter and does nothing";
}

// In a dialog, Enter presses the focused button, not the default one.
TEST(KeyboardConventions, InADialogEnterPressesTheFocusedButton) {
    kit::ui::installKeyboardConventions();
    QDialog dialog;
    auto* row = new QHBoxLayout(&dialog);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"));
    auto* ok = new QPushButton(QStringLiteral("OK"));
    ok->setDefault(true);
    row->addWidget(cancel);
    row->addWidget(ok);
    int cancelled = 0;
    int confirmed = 0;
    QObject::connect(cancel, &QPushButton::clicked, [&] { ++cancelled; });
    QObject::connect(ok, &QPushButton::clicked, [&] { ++confirmed; });
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    cancel->setFocus();
    QTest::keyClick(cancel, Qt::Key_Return);
    EXPECT_EQ(cancelled, 1);
    EXPECT_EQ(confirmed, 0);
}

// A dialog opens with the keyboard on its first input, skipping its close
// cross and buttons; without an input, on its default button.
TEST(KeyboardConventions, ADialogOpensOnItsFirstInput) {
    kit::Container container;
    QStackedWidget host;
    host.resize(800, 600);
    host.show();
    QApplication::setActiveWindow(&host);
    kit::ui::Navigator navigator(container, &host);

    auto* form = new QDialog;
    auto* column = new QVBoxLayout(form);
    auto* close = new QToolButton;
    close->setFocusPolicy(Qt::StrongFocus);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"));
    auto* field = new QLineEdit;
    column->addWidget(close);
    column->addWidget(cancel);
    column->addWidget(field);
    kit::ui::DialogRef opened = navigator.openDialog(form);
    EXPECT_EQ(form->focusWidget(), field);
    opened.close();

    auto* question = new QDialog;
    auto* buttons = new QHBoxLayout(question);
    auto* questionClose = new QToolButton;
    questionClose->setFocusPolicy(Qt::StrongFocus);
    auto* no = new QPushButton(QStringLiteral("No"));
    auto* yes = new QPushButton(QStringLiteral("Yes"));
    no->setDefault(true);
    buttons->addWidget(questionClose);
    buttons->addWidget(yes);
    buttons->addWidget(no);
    opened = navigator.openDialog(question);
    EXPECT_EQ(question->focusWidget(), no);
    opened.close();
}

// A list reached from the keyboard selects its first row, or the row it had
// last, and that row is what assistive technology finds focused in it (the
// offscreen platform sends no events to a screen reader; the tree answers).
TEST(KeyboardConventions, AListReachedWithTabSelectsItsRowForAScreenReader) {
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* before = new QLineEdit;
    auto* list = new kit::ui::RecordListView;
    std::vector<int> records{10, 20, 30};
    auto* model = new kit::ui::RecordListModel(
        [&] { return int(records.size()); },
        [&](int row, int role) -> QVariant {
            const QString text = QStringLiteral("Punch %1").arg(records[std::size_t(row)]);
            return role == Qt::DisplayRole || role == Qt::AccessibleTextRole ? QVariant(text) : QVariant();
        },
        list);
    model->setRowKey([&](int row) { return std::uint64_t(records[std::size_t(row)]); });
    list->setModel(model);
    column->addWidget(before);
    column->addWidget(list);
    window.show();
    QApplication::setActiveWindow(&window);
    const auto focusedRowText = [&] {
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(list);
        QAccessibleInterface* row = accessible ? accessible->focusChild() : nullptr;
        return row ? row->text(QAccessible::Name) : QString();
    };

    before->setFocus();
    QTest::keyClick(before, Qt::Key_Tab);
    ASSERT_TRUE(list->hasFocus());
    QCoreApplication::processEvents();
    EXPECT_EQ(list->currentIndex().row(), 0);
    EXPECT_TRUE(list->selectionModel()->isSelected(list->currentIndex()));
    EXPECT_EQ(focusedRowText(), QStringLiteral("Punch 10"));

    // Down to the third row, away, the list rebuilt with a row in front and
    // its current row lost; back again.
    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Down);
    before->setFocus();
    records = {5, 10, 20, 30};
    model->reset();
    QCoreApplication::processEvents();
    list->selectionModel()->clearCurrentIndex();
    QTest::keyClick(before, Qt::Key_Tab);
    ASSERT_TRUE(list->hasFocus());
    QCoreApplication::processEvents();
    EXPECT_EQ(list->currentIndex().data().toString(), QStringLiteral("Punch 30")) << "the row it had last";
    EXPECT_TRUE(list->selectionModel()->isSelected(list->currentIndex()));
    EXPECT_EQ(focusedRowText(), QStringLiteral("Punch 30"));
}

} // namespace
