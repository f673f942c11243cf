/*
 * Draws a faint ring with a stronger arc over it, and turns the arc by repainting from a timer.
 * Showing the widget starts the timer and hiding it stops it, so a hidden indicator causes no
 * repaints. The angle survives a hide, so the arc goes on from where it stopped.
 */
#include "BusyIndicator.h"

#include <QPainter>

namespace kit::ui {

BusyIndicator::BusyIndicator(QColor color, int diameter, QWidget* parent)
    : QWidget(parent), m_color(color), m_diameter(diameter) {
    setObjectName(QStringLiteral("busyIndicator"));
    setAccessibleName(QStringLiteral("Busy"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_timer.setInterval(50);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        // Thirty degrees every 50 ms makes one turn in about 600 ms; the modulo keeps the angle
        // below 360.
        m_angle = (m_angle + 30) % 360;
        update();
    });
}

void BusyIndicator::setColor(const QColor& color) {
    m_color = color;
    update();
}

void BusyIndicator::setDiameter(int diameter) {
    m_diameter = diameter;
    updateGeometry();
    update();
}

void BusyIndicator::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double side = std::min(width(), height());
    const double stroke = std::max(2.0, side / 9);
    // Half a stroke is taken off each side because the pen is centred on the outline; otherwise
    // the ring would be cut at the widget's edge.
    const QRectF box((width() - side) / 2 + stroke / 2, (height() - side) / 2 + stroke / 2, side - stroke,
                     side - stroke);
    QColor faint = m_color;
    faint.setAlphaF(0.25);
    painter.setPen(QPen(faint, stroke));
    painter.drawEllipse(box);
    painter.setPen(QPen(m_color, stroke, Qt::SolidLine, Qt::RoundCap));
    // Qt counts sixteenths of a degree counterclockwise from three o'clock. Angle 0 therefore
    // starts at the top, and a growing angle turns the arc clockwise.
    painter.drawArc(box, (90 - m_angle) * 16, -100 * 16);
}

void BusyIndicator::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    m_timer.start();
}

void BusyIndicator::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    m_timer.stop();
}

} // namespace kit::ui
