/*
 * Paints a list row from the model's roles and turns a click on its switch, or a key press, into a
 * change of IsOutRole. The size, the painting and the hit test use the same constants and fonts,
 * and the last two share switchRect(), so the switch reacts exactly where it is drawn. Nothing
 * about a row is remembered here: flip() writes to the model, and the next paint reads the result
 * back.
 */
#include "SyncRowDelegate.h"

#include "app/controls/AppStyle.h"
#include "app/utils/Dimensions.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace app {
namespace {

// kPadX is the margin at both ends of a row and also the gap before the switch and between name
// and reason.
constexpr int kPadX = 16;
constexpr int kPadY = 8;
constexpr int kLineGap = 6;

// The fallback of 14 covers the case that Dimensions gives no positive size.
QFont textFont() {
    return AppStyle::font(Dimensions::font14() > 0 ? Dimensions::font14() : 14, 600);
}

QFont switchFont() {
    return AppStyle::font(Dimensions::font14() > 0 ? Dimensions::font14() : 14, 700);
}

} // namespace

SyncRowDelegate::SyncRowDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

// Off stands for In and on for Out, so the value of IsOutRole can go to the switch unchanged.
kit::ui::LabelledSwitch::Look SyncRowDelegate::switchLook() {
    kit::ui::LabelledSwitch::Look look;
    look.offLabel = QStringLiteral("In");
    look.onLabel = QStringLiteral("Out");
    look.offColor = AppStyle::kGreen;
    look.onColor = AppStyle::kRed;
    return look;
}

// The first line is as high as the taller of text and switch, and the last pixel is the
// separator's. With a text height of 20 and a switch of 24 this gives 8 + 24 + 6 + 20 + 8 + 1 =
// 67.
QSize SyncRowDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
    const QFontMetrics metrics(textFont());
    const QSize toggle = kit::ui::LabelledSwitch::sizeFor(switchFont(), switchLook());
    const int first = std::max(metrics.height(), toggle.height());
    // As wide as the list: a width measured before the vertical scroll bar
    // came would leave the rows wider than the list, with a horizontal one.
    return {1, kPadY + first + kLineGap + metrics.height() + kPadY + 1};
}

// QRect::right() is the last pixel inside, hence the + 1. In a row from 0 to 399 a switch 60 wide
// starts at 324 and ends at 383, which leaves 16 pixels free.
QRect SyncRowDelegate::switchRect(const QStyleOptionViewItem&, const QRect& row) const {
    const QSize toggle = kit::ui::LabelledSwitch::sizeFor(switchFont(), switchLook());
    return {row.right() - kPadX - toggle.width() + 1, row.top() + kPadY, toggle.width(), toggle.height()};
}

void SyncRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                            const QModelIndex& index) const {
    painter->save();
    const QRect row = option.rect;
    const bool selected = option.state & QStyle::State_Selected;
    const bool focused = option.state & QStyle::State_HasFocus;
    painter->fillRect(row, selected ? QColor(0xE8, 0xED, 0xF7) : QColor(Qt::white));
    painter->setPen(AppStyle::kBorder);
    painter->drawLine(row.left() + kPadX, row.bottom(), row.right() - kPadX, row.bottom());

    const QRect toggle = switchRect(option, row);
    const QFontMetrics metrics(textFont());
    painter->setFont(textFont());
    painter->setPen(Qt::black);
    // With the switch at 324 in a row that starts at 0, this line is 292 wide, from 16 to 307, and
    // stops 16 pixels before the switch.
    const QRect firstLine(row.left() + kPadX, toggle.top(), toggle.left() - row.left() - 2 * kPadX,
                          toggle.height());
    // The reason, right-aligned before the switch, in grey; the name takes
    // what is left.
    const QString reason = index.data(ReasonRole).toString();
    QFont small = textFont();
    small.setWeight(QFont::Normal);
    const QFontMetrics smallMetrics(small);
    const int reasonWidth = reason.isEmpty() ? 0 : smallMetrics.horizontalAdvance(reason);
    if (!reason.isEmpty()) {
        // Saved once more so that the name below is drawn in the full weight and in black again.
        painter->save();
        painter->setFont(small);
        painter->setPen(AppStyle::kNeutral);
        painter->drawText(firstLine, Qt::AlignRight | Qt::AlignVCenter, reason);
        painter->restore();
    }
    QRect nameLine = firstLine;
    // A reason 80 wide moves the name's right end from 307 to 211; without a reason the name has
    // the whole line.
    nameLine.setRight(firstLine.right() - (reasonWidth > 0 ? reasonWidth + kPadX : 0));
    painter->drawText(nameLine, Qt::AlignLeft | Qt::AlignVCenter,
                      metrics.elidedText(index.data(StaffRole).toString(), Qt::ElideRight, nameLine.width()));
    const QRect secondLine(row.left() + kPadX, toggle.bottom() + 1 + kLineGap, row.width() - 2 * kPadX,
                           metrics.height());
    painter->drawText(secondLine, Qt::AlignLeft | Qt::AlignVCenter, index.data(DateRole).toString());
    painter->drawText(secondLine, Qt::AlignRight | Qt::AlignVCenter, index.data(TimeRole).toString());
    const QString toCheck = index.data(ToCheckRole).toString();
    if (!toCheck.isEmpty()) {
        // A row that wants a look: an amber bar at the row's edge and its
        // note, in the middle of the date line; a checked day's note in green.
        const QColor amber(0xB2, 0x6A, 0x00);
        const bool flagged = index.data(FlaggedRole).toBool();
        if (flagged) {
            painter->fillRect(QRect(row.left(), row.top() + 2, 4, row.height() - 4), amber);
        }
        painter->setPen(flagged ? amber : AppStyle::kGreen);
        QFont italic = textFont();
        italic.setItalic(true);
        painter->setFont(italic);
        const QFontMetrics italicMetrics(italic);
        const QRect middle(secondLine.left() + secondLine.width() / 4, secondLine.top(),
                           secondLine.width() / 2, secondLine.height());
        painter->drawText(middle, Qt::AlignCenter,
                          italicMetrics.elidedText(toCheck, Qt::ElideRight, middle.width()));
    }

    kit::ui::LabelledSwitch::paint(*painter, toggle, switchFont(), switchLook(),
                                   index.data(IsOutRole).toBool(), focused);
    painter->restore();
}

// True tells the view that the event is used up. The flip comes on release, not on press, and only
// for the left button on the switch; a key has no position, so it needs no hit test.
bool SyncRowDelegate::editorEvent(QEvent* event, QAbstractItemModel* model,
                                  const QStyleOptionViewItem& option, const QModelIndex& index) {
    switch (event->type()) {
    case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton &&
            kit::ui::LabelledSwitch::hit(switchRect(option, option.rect), mouse->position().toPoint())) {
            flip(model, index);
            return true;
        }
        return false;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        // Taken on the switch so that the press does not start anything else.
        auto* mouse = static_cast<QMouseEvent*>(event);
        return kit::ui::LabelledSwitch::hit(switchRect(option, option.rect), mouse->position().toPoint());
    }
    case QEvent::KeyPress: {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Space || key->key() == Qt::Key_Select) {
            flip(model, index);
            return true;
        }
        return false;
    }
    default:
        return false;
    }
}

void SyncRowDelegate::flip(QAbstractItemModel* model, const QModelIndex& index) {
    // The role must be named: the setter in SyncView refuses any other, the default EditRole
    // included.
    model->setData(index, !index.data(IsOutRole).toBool(), IsOutRole);
}

} // namespace app
