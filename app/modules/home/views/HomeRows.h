#pragma once

#include <QRect>
#include <QString>
#include <QStyledItemDelegate>

namespace app {

class HomeController;

// What the rows of the two lists say, as one line for assistive technology
// and as the texts the delegates paint.
struct UserRow {
    int uid = 0;
    QString id;        // "Employee ID: 7"
    QString name;      // "Employee Name: Ana"
    QString linked;    // "Linked Staff: José", empty when not linked
    QString suggested; // "Suggested: José" for an unlinked user with a suggestion
    QString action;    // "Change Staff" or "Assign Staff"
    QString spoken() const;
};
UserRow userRow(const HomeController& controller, int row);

struct AttendanceRow {
    QString name;   // "Employee Name: Ana"
    QString linked; // "Linked Staff: José"
    QString date;   // "Date: 10-03-2025"
    QString time;   // "Time: 08:05 AM"
    QString spoken() const;
};
AttendanceRow attendanceRow(const HomeController& controller, int row);

// Paints a Users row: the id and name on the left, the link and a raised
// "Assign Staff" / "Change Staff" button on the right. A click on that
// button opens the row's Assign staff dialog (Enter does the same from the
// keyboard, through the list).
class UserRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    UserRowDelegate(HomeController& controller, QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

    // Where the row's button is painted.
    QRect buttonRect(const QRect& row) const;

private:
    HomeController& m_controller;
};

// Paints an Attendances row: two lines, each with a text at either end.
class AttendanceRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    AttendanceRowDelegate(HomeController& controller, QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    HomeController& m_controller;
};

} // namespace app
