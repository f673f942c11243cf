#pragma once

#include "kit/ui/LabelledSwitch.h"

#include <QStyledItemDelegate>

namespace app {

// Draws one classified punch of the sync list in two lines: "Staff: " and the
// name with the row's reason and the In/Out switch at the right, then "Date: "
// and "Time: " with the row's note between them (held back, to check, or
// checked), an amber bar at the edge when the row wants a look. The
// switch is drawn, not a widget, so a list of 200,000 rows costs only the
// rows on screen. A click on the switch or Space on the current row flips it
// through the model's IsOutRole.
class SyncRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    enum Role {
        StaffRole = Qt::UserRole + 1, // "Staff: " + name
        DateRole,                     // "Date: dd-MM-yyyy"
        TimeRole,                     // "Time: hh:mm AM"
        IsOutRole,                    // bool; editable
        ToCheckRole,                  // held back, why the day wants a look, or "checked"; may be empty
        ReasonRole,                   // why the row is In or Out ("alternation", …)
        FlaggedRole,                  // bool: held back or its day is to check
    };

    explicit SyncRowDelegate(QObject* parent = nullptr);

    static kit::ui::LabelledSwitch::Look switchLook();

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

    // Where the switch of a row drawn in `row` lies.
    QRect switchRect(const QStyleOptionViewItem& option, const QRect& row) const;

private:
    static void flip(QAbstractItemModel* model, const QModelIndex& index);
};

} // namespace app
