#include "HomeRows.h"

#include "app/controls/AppStyle.h"
#include "app/logic/AttendanceFilter.h"
#include "app/modules/home/controllers/HomeController.h"
#include "app/utils/Dimensions.h"
#include "kit/DateText.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

namespace app {
namespace {

QString nameOf(const std::optional<std::string>& name) {
    return name ? QString::fromStdString(*name) : QString();
}

QFont rowFont(int weight = 500) {
    return AppStyle::font(Dimensions::font14(), weight);
}

// Inner padding of a row: the screen-relative gap, but never a wide margin on
// a wide window.
int rowPadding() {
    // The bounds win over the scaled gap: 7 becomes 10, 15 stays 15 and 30 becomes 18.
    return qBound(10, qRound(Dimensions::width15()), 18);
}

// Height shared by both kinds of row: two text lines plus a scaled allowance of at least 18. With
// a line height of 17 and a scaled value of 15 that is 34 + 24 = 58. The painters take 6 off the
// top and bottom, so even the smallest allowance leaves 6 pixels beyond the two lines.
int rowHeight() {
    const QFontMetrics metrics(rowFont());
    return 2 * metrics.height() + qMax(18, qRound(Dimensions::height15() * 1.6));
}

// Focus and selection are shown independently, focus by the border and selection by the fill. The
// painter's pen and brush stay changed afterwards, so callers save and restore the painter around
// it and set their own pen before drawing text.
void paintBackground(QPainter* painter, const QStyleOptionViewItem& option) {
    // The inset of 3 above and below leaves 6 pixels between neighbouring cards.
    const QRect card = option.rect.adjusted(4, 3, -4, -3);
    const bool current = option.state & QStyle::State_HasFocus;
    const bool selected = option.state & QStyle::State_Selected;
    painter->setPen(QPen(current ? AppStyle::kDarkBlue : AppStyle::kBorder, current ? 2 : 1));
    painter->setBrush(selected ? QColor(0xEE, 0xF2, 0xFA) : QColor(Qt::white));
    // The half-pixel inset centres a one-pixel pen on whole pixels, which keeps the border's
    // straight edges sharp.
    painter->drawRoundedRect(QRectF(card).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
}

// "Linked Staff: Mei Chen", or every staff member on the id when several
// are: "Linked Staff: First, Second (2 staff members on one ID)".
QString linkedText(const HomeController& controller, std::int64_t uid) {
    const std::vector<const Staff*> staffs = controller.staffDirectory().allLinkedTo(uid);
    QStringList names;
    for (const Staff* staff : staffs) {
        names << nameOf(staff->name);
    }
    QString text = QStringLiteral("Linked Staff: ") + names.join(QStringLiteral(", "));
    if (staffs.size() > 1) {
        text += QStringLiteral(" (%1 staff members on one ID)").arg(staffs.size());
    }
    return text;
}

} // namespace

// Joins the row into one sentence, with the button's label last. A missing link is said outright,
// although the painted row shows no such text: user 7 without name, link or suggestion gives
// "Employee ID: 7, Employee Name: , Linked Staff: none, Assign Staff".
QString UserRow::spoken() const {
    QStringList parts{id, name, linked.isEmpty() ? QStringLiteral("Linked Staff: none") : linked};
    if (!suggested.isEmpty()) {
        parts << suggested;
    }
    parts << action;
    return parts.join(QStringLiteral(", "));
}

UserRow userRow(const HomeController& controller, int row) {
    UserRow out;
    const device::UserInfo& user = controller.users().at(static_cast<std::size_t>(row));
    out.uid = user.uid.value_or(0);
    out.id = QStringLiteral("Employee ID: ") + (user.uid ? QString::number(*user.uid) : QString());
    out.name = QStringLiteral("Employee Name: ") + user.name.value_or(QString());
    const Staff* staff = user.uid ? controller.linkedStaff(*user.uid) : nullptr;
    if (staff) {
        out.linked = linkedText(controller, *user.uid);
        out.action = QStringLiteral("Change Staff");
    } else {
        out.action = QStringLiteral("Assign Staff");
        if (const LinkSuggestion* suggestion = user.uid ? controller.suggestionFor(*user.uid) : nullptr) {
            out.suggested = QStringLiteral("Suggested: ") + suggestion->staffName;
        }
    }
    return out;
}

QString AttendanceRow::spoken() const {
    return QStringList{name, linked, date, time}.join(QStringLiteral(", "));
}

AttendanceRow attendanceRow(const HomeController& controller, int row) {
    AttendanceRow out;
    const device::AttendanceLog& punch = controller.filteredAttendances().at(static_cast<std::size_t>(row));
    const std::optional<std::int64_t> number = punchUserNumber(punch.id);
    const device::UserInfo* user = number ? controller.userByUid(*number) : nullptr;
    const Staff* staff = number ? controller.linkedStaff(*number) : nullptr;
    out.name = QStringLiteral("Employee Name: ") + (user ? user->name.value_or(QString()) : QString());
    out.linked = staff ? linkedText(controller, *number) : QStringLiteral("Linked Staff: ");
    out.date = QStringLiteral("Date: ") + kit::DateText::format(punch.timestamp, kit::DateText::dayPattern);
    out.time = QStringLiteral("Time: ") + kit::DateText::format(punch.timestamp, controller.timePattern());
    return out;
}

UserRowDelegate::UserRowDelegate(HomeController& controller, QObject* parent)
    : QStyledItemDelegate(parent), m_controller(controller) {}

// Places the button at the right edge, centred vertically. For a row 600 x 58 at the origin, with
// padding 15, a label 85 wide and a line height of 17, the width is 117 and the height 33, so x =
// 599 - 15 - 117 = 467 and y = 28 - 16 = 12.
QRect UserRowDelegate::buttonRect(const QRect& row) const {
    // One width for both labels, so that the buttons line up down the list.
    const QFontMetrics metrics(AppStyle::font(Dimensions::font14(), 600));
    const int width = std::max(metrics.horizontalAdvance(QStringLiteral("Assign Staff")),
                               metrics.horizontalAdvance(QStringLiteral("Change Staff"))) +
                      32;
    const int height = metrics.height() + 16;
    const int pad = rowPadding();
    return {row.right() - pad - width, row.center().y() - height / 2, width, height};
}

// Draws ID and name in the left half, the link or suggestion between the middle and the button,
// and the button last. The texts are elided to their share, so long names do not run into each
// other.
void UserRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                            const QModelIndex& index) const {
    const UserRow row = userRow(m_controller, index.row());
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    paintBackground(painter, option);
    const int pad = rowPadding();
    const QRect inner = option.rect.adjusted(pad, 6, -pad, -6);
    const QRect button = buttonRect(option.rect);

    painter->setFont(rowFont(600));
    painter->setPen(Qt::black);
    const QRect top(inner.left(), inner.top(), inner.width(), inner.height() / 2);
    const QRect bottom(inner.left(), inner.top() + inner.height() / 2, inner.width(), inner.height() / 2);
    const int leftWidth = inner.width() / 2;
    painter->drawText(QRect(top.left(), top.top(), leftWidth, top.height()), Qt::AlignLeft | Qt::AlignVCenter,
                      painter->fontMetrics().elidedText(row.id, Qt::ElideRight, leftWidth));
    // The font is set before the text is measured, because elidedText works with the painter's
    // current metrics.
    painter->setFont(rowFont(500));
    painter->drawText(QRect(bottom.left(), bottom.top(), leftWidth, bottom.height()),
                      Qt::AlignLeft | Qt::AlignVCenter,
                      painter->fontMetrics().elidedText(row.name, Qt::ElideRight, leftWidth));
    if (!row.linked.isEmpty()) {
        const int linkedRight = button.left() - pad;
        // With a row 600 wide, padding 15 and the button at 467, the text runs from 300 to 452, so
        // 152 pixels. On a very narrow row the difference turns negative, and the width is held at
        // 0.
        const int linkedWidth = qMax(0, linkedRight - (inner.left() + leftWidth));
        painter->setPen(AppStyle::kDarkBlue);
        painter->drawText(QRect(linkedRight - linkedWidth, inner.top(), linkedWidth, inner.height()),
                          Qt::AlignRight | Qt::AlignVCenter,
                          painter->fontMetrics().elidedText(row.linked, Qt::ElideRight, linkedWidth));
    } else if (!row.suggested.isEmpty()) {
        const int right = button.left() - pad;
        const int width = qMax(0, right - (inner.left() + leftWidth));
        QFont font = rowFont(500);
        font.setItalic(true);
        painter->setFont(font);
        painter->setPen(AppStyle::kDarkGrey);
        painter->drawText(QRect(right - width, inner.top(), width, inner.height()),
                          Qt::AlignRight | Qt::AlignVCenter,
                          painter->fontMetrics().elidedText(row.suggested, Qt::ElideRight, width));
    }

    // The raised button.
    painter->setPen(Qt::NoPen);
    // A translucent black copy, shifted down by 1.5, goes first so that the button covers all but
    // its lower edge, which reads as a shadow.
    painter->setBrush(QColor(0, 0, 0, 40));
    painter->drawRoundedRect(QRectF(button).translated(0, 1.5), 6, 6);
    painter->setBrush(AppStyle::kDarkBlue);
    painter->drawRoundedRect(QRectF(button), 6, 6);
    painter->setPen(Qt::white);
    painter->setFont(AppStyle::font(Dimensions::font14(), 600));
    painter->drawText(button, Qt::AlignCenter, row.action);
    painter->restore();
}

QSize UserRowDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
    return {1, rowHeight()}; // as wide as the list
}

// Acts on the release of the left button inside the drawn button and reports the event as handled.
// Everything else goes to the base class. Changing the button's place in buttonRect moves the
// clickable area with it.
bool UserRowDelegate::editorEvent(QEvent* event, QAbstractItemModel* model,
                                  const QStyleOptionViewItem& option, const QModelIndex& index) {
    if (event->type() == QEvent::MouseButtonRelease) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        const UserRow row = userRow(m_controller, index.row());
        if (mouse->button() == Qt::LeftButton &&
            buttonRect(option.rect).contains(mouse->position().toPoint())) {
            m_controller.assignStaffDialog(row.uid);
            return true;
        }
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

AttendanceRowDelegate::AttendanceRowDelegate(HomeController& controller, QObject* parent)
    : QStyledItemDelegate(parent), m_controller(controller) {}

// Draws two lines, each split between a left and a right text: names above, date and time below.
void AttendanceRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                  const QModelIndex& index) const {
    const AttendanceRow row = attendanceRow(m_controller, index.row());
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    paintBackground(painter, option);
    const int pad = rowPadding();
    const QRect inner = option.rect.adjusted(pad, 6, -pad, -6);
    const int half = inner.width() / 2;
    const QRect top(inner.left(), inner.top(), inner.width(), inner.height() / 2);
    const QRect bottom(inner.left(), inner.top() + inner.height() / 2, inner.width(), inner.height() / 2);
    // Draws with the font set at the time of the call, so the font must be chosen before each
    // line. Each text gives up 8 pixels of its half, which keeps at least 16 between them: an
    // inner width of 570 gives two halves of 285 and 277 for each text. An odd width leaves its
    // extra pixel to the right half.
    const auto line = [&](const QRect& band, const QString& left, const QString& right,
                          const QColor& rightColor) {
        painter->setPen(Qt::black);
        painter->drawText(QRect(band.left(), band.top(), half, band.height()),
                          Qt::AlignLeft | Qt::AlignVCenter,
                          painter->fontMetrics().elidedText(left, Qt::ElideRight, half - 8));
        painter->setPen(rightColor);
        painter->drawText(QRect(band.left() + half, band.top(), band.width() - half, band.height()),
                          Qt::AlignRight | Qt::AlignVCenter,
                          painter->fontMetrics().elidedText(right, Qt::ElideRight, band.width() - half - 8));
    };
    painter->setFont(rowFont(600));
    line(top, row.name, row.linked, AppStyle::kDarkBlue);
    painter->setFont(rowFont(500));
    line(bottom, row.date, row.time, AppStyle::kDarkGrey);
    painter->restore();
}

QSize AttendanceRowDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
    return {1, rowHeight()}; // as wide as the list
}

} // namespace app
