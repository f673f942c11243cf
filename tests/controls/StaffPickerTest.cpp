// The searchable staff picker as the home screen uses it: staff entries,
// the case-insensitive name search, picking, clearing and closing.
#include "app/controls/CommonDropdownButtonSimplified.h"
#include "app/controls/StaffEntries.h"
#include "app/utils/Dimensions.h"

#include <QLineEdit>
#include <QListView>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

using app::Staff;

// The entries are chosen for their edge cases: "ali" occurs in both "Ali Khan" and "KHALID", which
// tests case folding, and member 10 has no name, so it can be found by id but by no search text.
std::vector<Staff> staffs() {
    return {Staff{7, "Ali Khan", 1}, Staff{8, "Bilal", 2}, Staff{9, "KHALID", std::nullopt},
            Staff{10, std::nullopt, 4}};
}

class StaffPickerTest : public ::testing::Test {
protected:
    StaffPickerTest() {
        window.resize(1280, 720);
        // Sizes come from this window from here on, so the root is set before a test builds a
        // picker.
        app::Dimensions::setRoot(&window);
        layout = new QVBoxLayout(&window);
        window.show();
    }
    // This body runs before the members are destroyed, so Dimensions lets go of the window while
    // it still exists.
    ~StaffPickerTest() override { app::Dimensions::setSource({}); }

    app::CommonDropdownButtonSimplified* makePicker(std::optional<QString> value = std::nullopt) {
        // The window is the parent and deletes the picker, so tests never do. A pick is recorded
        // by appending the chosen value to changes, which lets a test check both what was picked
        // and how often.
        auto* picker = new app::CommonDropdownButtonSimplified(
            {app::staffEntries(staffs()), value, QStringLiteral("Select Staff"),
             QStringLiteral("Search staff"), 0.48 * 1280,
             [this](const QString& chosen) { changes << chosen; }, &app::staffSearchMatch},
            &window);
        layout->addWidget(picker);
        // The window is already visible, and a child added to a visible parent stays hidden until
        // it is shown.
        picker->show();
        return picker;
    }

    QWidget window;
    QVBoxLayout* layout;
    QStringList changes;
};

struct SearchCase {
    const char* search;
    QStringList shown;
};

TEST_F(StaffPickerTest, SearchIsACaseInsensitiveSubstringOfTheNameFilteredOnEveryChange) {
    auto* list = makePicker()->openList();
    ASSERT_NE(list, nullptr);
    const SearchCase cases[] = {
        {"ali", {"Ali Khan", "KHALID"}},
        {"ALI", {"Ali Khan", "KHALID"}},
        {"", {"Ali Khan", "Bilal", "KHALID", ""}},
        {"khan", {"Ali Khan"}},
        {"zz", {}},
        {"a", {"Ali Khan", "Bilal", "KHALID"}}, // the nameless member only while the search is empty
    };
    for (const auto& c : cases) {
        auto* field = list->findChild<QLineEdit*>("searchField");
        // The same list serves all cases, so the previous search is selected and deleted first.
        // The new text then arrives key by key, as from a user, and the list is refiltered on the
        // way; for the empty case nothing is typed and the deletion alone must bring all four
        // entries back.
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClicks(field, c.search);
        EXPECT_EQ(list->shownTexts(), c.shown) << c.search;
        // The model counts the filtered rows, not the four entries behind them.
        EXPECT_EQ(list->model()->rowCount(), c.shown.size());
        // With no match, as for "zz", there is no row 0 to ask for its accessible text.
        if (!c.shown.isEmpty()) {
            EXPECT_EQ(list->model()->index(0, 0).data(Qt::AccessibleTextRole).toString(), c.shown.front());
        }
    }
}

TEST_F(StaffPickerTest, TheClearButtonListsEveryoneAgainAndTheCloseButtonPicksNothing) {
    auto* picker = makePicker();
    auto* list = picker->openList();
    list->setSearchText(QStringLiteral("bil"));
    EXPECT_EQ(list->shownTexts(), QStringList{"Bilal"});
    QTest::mouseClick(list->findChild<QToolButton*>("searchClearButton"), Qt::LeftButton);
    EXPECT_EQ(list->searchText(), "");
    EXPECT_EQ(list->shownTexts().size(), 4);

    // The list is deleted some time after it closes, so a QPointer, which turns null on deletion,
    // is watched instead of the raw pointer, which would dangle.
    QPointer<kit::ui::SearchableList> opened = list;
    QTest::mouseClick(list->findChild<QToolButton*>("searchCloseButton"), Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return opened.isNull(); }, 2000));
    EXPECT_TRUE(changes.isEmpty());
    EXPECT_EQ(picker->openedList(), nullptr);
}

TEST_F(StaffPickerTest, PickingClosesTheListAndHandsOverTheIdAndTheNextOpeningSearchesAfresh) {
    auto* picker = makePicker();
    auto* list = picker->openList();
    list->setSearchText(QStringLiteral("khal"));
    auto* view = list->findChild<QListView*>("searchResults");
    QPointer<kit::ui::SearchableList> opened = list;
    // visualRect is in viewport coordinates, so the click must go to the viewport and not to the
    // view itself.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                      view->visualRect(list->model()->index(0, 0)).center());
    // "khal" leaves KHALID as row 0, so the result must be that entry's id, 9, and not 7, the id
    // of the first unfiltered entry. It is checked before any waiting, so the callback has to run
    // during the click.
    EXPECT_EQ(changes, QStringList{"9"});
    EXPECT_TRUE(QTest::qWaitFor([&] { return opened.isNull(); }, 2000));
    EXPECT_EQ(picker->openList()->searchText(), "");

    // Keyboard: type, Enter picks the first entry listed.
    auto* again = picker->openedList();
    QTest::keyClicks(again->findChild<QLineEdit*>("searchField"), "bil");
    // Enter goes to the search field, not the list; with only Bilal left it hands over 8.
    QTest::keyClick(again->findChild<QLineEdit*>("searchField"), Qt::Key_Return);
    EXPECT_EQ(changes, (QStringList{"9", "8"}));
}

TEST_F(StaffPickerTest, TheClosedBoxShowsTheSelectedMemberOrTheHint) {
    EXPECT_EQ(app::staffEntries(staffs())[0].value, "7");
    auto* chosen = makePicker(QStringLiteral("7"));
    EXPECT_EQ(chosen->shownText(), "Ali Khan");
    EXPECT_FALSE(chosen->showsHint());
    EXPECT_EQ(chosen->accessibleName(), "Select Staff");
    auto* none = makePicker();
    EXPECT_EQ(none->shownText(), "Select Staff");
    EXPECT_TRUE(none->showsHint());
    // A selected member without a name shows empty text but no hint: the hint depends on whether
    // an entry is selected, not on whether the text is empty.
    auto* nameless = makePicker(QStringLiteral("10"));
    EXPECT_EQ(nameless->shownText(), "");
    EXPECT_FALSE(nameless->showsHint());
}

// Opening the list starts on the chosen member, so Enter keeps the choice
// and the arrow keys move from it; with none chosen, on the first entry.
TEST_F(StaffPickerTest, TheOpenedListStartsOnTheChosenMember) {
    // Id 9 is the third entry, hence row 2. An id that matches nobody, 404, falls back to the
    // first row just as no value does.
    const struct {
        std::optional<QString> value;
        int currentRow;
    } cases[] = {{QStringLiteral("9"), 2}, {std::nullopt, 0}, {QStringLiteral("404"), 0}};
    for (const auto& c : cases) {
        auto* list = makePicker(c.value)->openList();
        auto* view = list->findChild<QListView*>("searchResults");
        EXPECT_EQ(view->currentIndex().row(), c.currentRow) << c.value.value_or("none").toStdString();
        list->dismiss();
    }
}

TEST_F(StaffPickerTest, TheOpenedListIsAtMostHalfTheWindowHighAndAsWideAsAsked) {
    std::vector<Staff> many;
    for (int i = 0; i < 500; ++i) {
        many.push_back(Staff{i, "Member " + std::to_string(i), i});
    }
    // Built by hand because makePicker fixes both the entries and the width.
    auto* picker = new app::CommonDropdownButtonSimplified({app::staffEntries(many), std::nullopt,
                                                            "Select Staff", "Search staff", 600,
                                                            [](const QString&) {}, &app::staffSearchMatch},
                                                           &window);
    layout->addWidget(picker);
    picker->show();
    auto* list = picker->openList();
    // Half of the 720 high window is 360; 500 rows of 40 would need 20000, so the cap is what
    // limits the height here.
    EXPECT_LE(list->height(), 360);
    EXPECT_EQ(list->width(), 600);
    auto* view = list->findChild<QListView*>("searchResults");
    EXPECT_EQ(view->sizeHintForRow(0), 40);
    // Uniform sizes let the view measure one row and reuse the result instead of measuring all
    // 500.
    EXPECT_TRUE(view->uniformItemSizes());
}

} // namespace
