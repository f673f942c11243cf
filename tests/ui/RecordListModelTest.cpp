/*
 * Tests a list model that holds no records: it asks two callbacks, one for the row count and one
 * for a row's data. The model keeps the count from its last reset, so a change in the records
 * shows after a refresh of the bound group. Edits go through a third callback, and changed rows
 * are announced singly.
 */
#include "kit/ui/RecordListModel.h"

#include "kit/Controller.h"
#include "kit/ui/RecordListView.h"

#include <QSignalSpy>
#include <gtest/gtest.h>
#include <vector>

namespace {

// A controller's list of records shown through the model: the records stay
// in the controller, the model reads them.
struct Lists : ::testing::Test {
    Lists()
        : model([this] { return static_cast<int>(names.size()); },
                [this](int row, int role) -> QVariant {
                    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) {
                        // There is no range check here, so the model has to keep rows beyond the
                        // records away from this callback.
                        return names[row];
                    }
                    return {};
                }) {}

    // The controller and the names are declared before the model, whose callbacks read the names,
    // so they outlive it.
    kit::Controller controller;
    std::vector<QString> names{"Ada", "Grace"};
    kit::ui::RecordListModel model;
};

TEST_F(Lists, RefreshOfItsGroupOrTheScreenResetsTheModelOnce) {
    model.bindRefresh(controller, "staffs");
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);

    // The records grow to 200,000 while the model still reports 2, because no refresh has been
    // sent yet.
    names.assign(200000, "Linus");
    EXPECT_EQ(model.rowCount(), 2) << "views learn of new records only through a reset";
    struct Case {
        QStringList groups;
        int resets;
    };
    // A group that is not bound gives no reset, two groups including the bound one give a single
    // reset, and an empty list refreshes the whole screen.
    const Case cases[] = {{{"user"}, 0}, {{"staffs"}, 1}, {{"user", "staffs"}, 1}, {{}, 1}};
    for (const auto& c : cases) {
        resets.clear();
        controller.update(c.groups);
        EXPECT_EQ(resets.count(), c.resets) << c.groups.join(",").toStdString();
    }
    EXPECT_EQ(inserted.count(), 0) << "never rebuilt row by row";
    EXPECT_EQ(model.rowCount(), 200000);
    EXPECT_EQ(model.index(199999).data(Qt::AccessibleTextRole).toString(), "Linus");
}

TEST_F(Lists, RowsOutsideTheRecordsReadAsNothing) {
    model.reset();
    names.pop_back(); // shrunk, not yet announced
    EXPECT_EQ(model.index(0).data().toString(), "Ada");
    // Row 1 is inside the count of 2 taken at the reset but past the single name left. Row 5 is
    // outside both.
    EXPECT_FALSE(model.index(1).data().isValid());
    EXPECT_FALSE(model.index(5).data().isValid());
    EXPECT_EQ(model.flags(model.index(1)), Qt::NoItemFlags);
}

TEST_F(Lists, EditedRowIsAnnouncedAlone) {
    model.setSetData([this](int row, const QVariant& value, int role) {
        if (role != Qt::EditRole) {
            return false;
        }
        names[row] = value.toString();
        return true;
    });
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    EXPECT_TRUE(model.setData(model.index(1), "Hopper"));
    // The callback refuses this role, so the value is dropped and no change is announced.
    EXPECT_FALSE(model.setData(model.index(1), "ignored", Qt::CheckStateRole));
    EXPECT_EQ(names[1], "Hopper");

    names[0] = "Lovelace";
    model.rowChanged(0);
    // Row 7 does not exist and must stay silent; the two signals counted below come from the
    // accepted edit and from row 0.
    model.rowChanged(7);
    ASSERT_EQ(changed.count(), 2);
    EXPECT_EQ(changed[0][0].toModelIndex().row(), 1);
    EXPECT_EQ(changed[1][0].toModelIndex().row(), 0);
}

TEST_F(Lists, ListViewMeasuresOneRowForAll) {
    kit::ui::RecordListView view;
    view.setModel(&model);
    EXPECT_TRUE(view.uniformItemSizes());
    EXPECT_EQ(view.editTriggers(), QAbstractItemView::NoEditTriggers);
}

} // namespace
