/*
 * Shows two labels side by side on a rounded track and fills the half that is active. The checked
 * state, kept by the Qt button base, picks the right half when on and the left when off. Each
 * toggle refreshes the texts for assistive technology and repaints. Measuring and drawing work
 * from their arguments alone, and the widget passes in its own font, look and state.
 */
#include "LabelledSwitch.h"

#include <QAccessible>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

namespace kit::ui {

namespace {

constexpr int kPadX = 12;
constexpr int kPadY = 5;
constexpr int kInset = 3;

} // namespace

LabelledSwitch::LabelledSwitch(Look look, QWidget* parent)
    : QAbstractButton(parent), m_look(std::move(look)) {
    setCheckable(true);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Needed once here, because toggled is emitted only on a change and would leave the initial
    // state undescribed.
    describe();
    connect(this, &QAbstractButton::toggled, this, [this] {
        describe();
        update();
    });
}

void LabelledSwitch::describe() {
    // Read aloud as, for example, "Out" after the name.
    setAccessibleDescription(activeLabel());
    // Not what is drawn: painting takes both labels from the look.
    setText(activeLabel());
}

QSize LabelledSwitch::sizeHint() const {
    return sizeFor(font(), m_look);
}

QSize LabelledSwitch::sizeFor(const QFont& font, const Look& look) {
    const QFontMetrics metrics(font);
    // Both halves take the wider label's width, so toggling never changes the size. Labels 30 and
    // 20 wide give 30 + 24 = 54 per half and 2 * 54 + 6 = 114 in all.
    const int half =
        std::max(metrics.horizontalAdvance(look.offLabel), metrics.horizontalAdvance(look.onLabel)) +
        2 * kPadX;
    return {2 * half + 2 * kInset, metrics.height() + 2 * kPadY + 2 * kInset};
}

void LabelledSwitch::paint(QPainter& painter, const QRect& box, const QFont& font, const Look& look,
                           bool checked, bool focused) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF track = QRectF(box).adjusted(0.5, 0.5, -0.5, -0.5);
    const double radius = track.height() / 2;
    painter.setPen(focused ? QPen(QColor(0x27, 0x3D, 0x6D), 2) : Qt::NoPen);
    painter.setBrush(look.track);
    painter.drawRoundedRect(track, radius, radius);

    const QRectF inner = track.adjusted(kInset, kInset, -kInset, -kInset);
    const QRectF left(inner.left(), inner.top(), inner.width() / 2, inner.height());
    const QRectF right(inner.center().x(), inner.top(), inner.width() / 2, inner.height());
    const QRectF active = checked ? right : left;
    painter.setPen(Qt::NoPen);
    painter.setBrush(checked ? look.onColor : look.offColor);
    painter.drawRoundedRect(active, active.height() / 2, active.height() / 2);

    QFont bold = font;
    bold.setWeight(QFont::DemiBold);
    painter.setFont(bold);
    // The label on the filled half is white and the other uses the inactive colour, so the two
    // swap with the state.
    painter.setPen(checked ? look.inactiveText : QColor(Qt::white));
    painter.drawText(left, Qt::AlignCenter, look.offLabel);
    painter.setPen(checked ? QColor(Qt::white) : look.inactiveText);
    painter.drawText(right, Qt::AlignCenter, look.onLabel);
    painter.restore();
}

void LabelledSwitch::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Keeps the natural size even if the widget is larger, and shrinks if it is smaller. A hint
    // 114 wide in a widget 200 wide is drawn from x = 43.
    const QSize size = sizeHint().boundedTo(this->size());
    const QRect box(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size);
    paint(painter, box, font(), m_look, isChecked(), hasFocus());
}

} // namespace kit::ui
