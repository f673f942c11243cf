/*
 * Draws each icon from strokes and filled shapes laid out on a 24-unit grid, scaled to whatever
 * box the caller gives. `makeIcon` runs the same drawing once per pixel ratio into transparent
 * pixmaps, so one set of coordinates serves both direct painting and ready-made icons. The
 * caller's painter gets its state back afterwards.
 */
#include "Icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QRectF>
#include <QtMath>

namespace kit::ui {

void paintIcon(QPainter& painter, const QRectF& box, IconShape shape, const QColor& color) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The grid is fitted to the largest centred square. A 40 by 24 box at the origin gives s = 24
    // and o = (8, 0), so the grid's middle (12, 12) lands on (20, 12), the middle of the box.
    const double s = std::min(box.width(), box.height());
    const QPointF o(box.center().x() - s / 2, box.center().y() - s / 2);
    // Coordinates below are on a 24-unit grid.
    const auto p = [&](double x, double y) {
        return QPointF(o.x() + x * s / 24, o.y() + y * s / 24);
    };
    // Only the corner goes through `p`; width and height are scaled but not shifted, since the
    // origin must be added just once.
    const auto r = [&](double x, double y, double w, double h) {
        return QRectF(p(x, y), QSizeF(w * s / 24, h * s / 24));
    };
    // Strokes are 2 grid units wide but never under 1: a box of 24 gives 2, while a box of 10
    // would give 0.83 and is raised to 1.
    QPen pen(color, std::max(1.0, 2.0 * s / 24), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // Cases may change pen and brush freely, as `restore` undoes it. There is no default, so a new
    // shape without a case draws nothing.
    switch (shape) {
    case IconShape::Close:
        painter.drawLine(p(6, 6), p(18, 18));
        painter.drawLine(p(18, 6), p(6, 18));
        break;
    case IconShape::Clear:
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawEllipse(r(2, 2, 20, 20));
        // The cross is white whatever `color` is, and must follow the disc that it is drawn over.
        painter.setPen(QPen(Qt::white, std::max(1.0, 2.0 * s / 24), Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(p(8.5, 8.5), p(15.5, 15.5));
        painter.drawLine(p(15.5, 8.5), p(8.5, 15.5));
        break;
    case IconShape::ArrowDown: {
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        QPainterPath path;
        path.moveTo(p(7, 10));
        path.lineTo(p(17, 10));
        path.lineTo(p(12, 15));
        path.closeSubpath();
        painter.drawPath(path);
        break;
    }
    case IconShape::ArrowBack:
        // The shaft ends at 4.5, just short of the tip at 4, so its round cap stays behind the
        // point.
        painter.drawLine(p(20, 12), p(4.5, 12));
        painter.drawLine(p(11, 5), p(4, 12));
        painter.drawLine(p(4, 12), p(11, 19));
        break;
    case IconShape::ChevronLeft:
        painter.drawPolyline(QPolygonF{p(15, 5.5), p(8.5, 12), p(15, 18.5)});
        break;
    case IconShape::ChevronRight:
        painter.drawPolyline(QPolygonF{p(9, 5.5), p(15.5, 12), p(9, 18.5)});
        break;
    case IconShape::Mail:
        painter.drawRoundedRect(r(3, 5.5, 18, 13), 2 * s / 24, 2 * s / 24);
        painter.drawPolyline(QPolygonF{p(3.5, 7), p(12, 13), p(20.5, 7)});
        break;
    case IconShape::LockClosed:
    case IconShape::LockOpen: {
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawRoundedRect(r(5, 10.5, 14, 10.5), 2 * s / 24, 2 * s / 24);
        // The body needed a brush and no pen; the shackle needs the reverse, or its open path
        // would be filled.
        painter.setBrush(Qt::NoBrush);
        painter.setPen(pen);
        QPainterPath shackle;
        if (shape == IconShape::LockClosed) {
            shackle.moveTo(p(8, 10.5));
            shackle.lineTo(p(8, 7));
            // Qt counts angles anticlockwise from three o'clock. Starting at 180 and sweeping -180
            // goes from the left leg at (8, 7) over the top to (16, 7).
            shackle.arcTo(r(8, 3, 8, 8), 180, -180);
            shackle.lineTo(p(16, 10.5));
        } else {
            shackle.moveTo(p(8, 10.5));
            shackle.lineTo(p(8, 7));
            shackle.arcTo(r(8, 3, 8, 8), 180, -180);
            // The right leg stops at 8, leaving a gap of 2.5 units above the body's top edge at
            // 10.5.
            shackle.lineTo(p(16, 8));
        }
        painter.drawPath(shackle);
        painter.setPen(QPen(Qt::white, std::max(1.0, 2.0 * s / 24), Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(p(12, 14.5), p(12, 17));
        break;
    }
    case IconShape::Calendar: {
        painter.drawRoundedRect(r(4, 5.5, 16, 14.5), 2 * box.width() / 24, 2 * box.width() / 24);
        painter.drawLine(p(4, 10), p(20, 10));
        painter.drawLine(p(8.5, 3.5), p(8.5, 7));
        painter.drawLine(p(15.5, 3.5), p(15.5, 7));
        break;
    }
    case IconShape::Refresh: {
        QPainterPath arc;
        // `arcTo` alone would first draw a line from the path's starting point to the arc. The
        // sweep runs from 60 to 340 degrees, leaving an 80-degree gap on the right for the
        // arrowhead.
        arc.arcMoveTo(r(5, 5, 14, 14), 60);
        arc.arcTo(r(5, 5, 14, 14), 60, 280);
        painter.drawPath(arc);
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        QPainterPath head;
        head.moveTo(p(19.5, 3.5));
        head.lineTo(p(19.5, 10));
        head.lineTo(p(13, 10));
        head.closeSubpath();
        painter.drawPath(head);
        break;
    }
    case IconShape::Settings: {
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        QPainterPath gear;
        gear.setFillRule(Qt::OddEvenFill);
        for (int i = 0; i < 8; ++i) {
            const double angle = i * 45.0;
            QTransform t;
            // The tooth is built pointing up from the origin, then rotated and only after that
            // moved to the centre, as the last transform added applies first. For i = 2 the angle
            // is 90 and the tooth points right.
            t.translate(p(12, 12).x(), p(12, 12).y());
            t.rotate(angle);
            QPainterPath tooth;
            tooth.addRect(QRectF(-1.8 * s / 24, -10.5 * s / 24, 3.6 * s / 24, 4 * s / 24));
            gear.addPath(t.map(tooth));
        }
        gear.addEllipse(p(12, 12), 7.2 * s / 24, 7.2 * s / 24);
        gear = gear.simplified();
        QPainterPath hole;
        hole.addEllipse(p(12, 12), 3 * s / 24, 3 * s / 24);
        // The hole is cut out rather than painted over, so the background shows through it.
        painter.drawPath(gear.subtracted(hole));
        break;
    }
    case IconShape::Logout:
        painter.drawPolyline(QPolygonF{p(10, 4), p(4, 4), p(4, 20), p(10, 20)});
        painter.drawLine(p(9, 12), p(20, 12));
        painter.drawLine(p(16, 8), p(20, 12));
        painter.drawLine(p(20, 12), p(16, 16));
        break;
    case IconShape::Link:
        // A corner radius of half the height, 3.5 of 7, rounds the ends fully. The links span 2.5
        // to 13.5 and 10.5 to 21.5, so they overlap by 3 units.
        painter.drawRoundedRect(r(2.5, 8.5, 11, 7), 3.5 * s / 24, 3.5 * s / 24);
        painter.drawRoundedRect(r(10.5, 8.5, 11, 7), 3.5 * s / 24, 3.5 * s / 24);
        break;
    case IconShape::Check:
        painter.drawPolyline(QPolygonF{p(5, 12.5), p(10, 17.5), p(19.5, 7)});
        break;
    case IconShape::Error:
        painter.drawEllipse(r(3, 3, 18, 18));
        painter.drawLine(p(12, 7.5), p(12, 13));
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawEllipse(p(12, 16.5), 1.3 * s / 24, 1.3 * s / 24);
        break;
    }
    painter.restore();
}

QIcon makeIcon(IconShape shape, const QColor& color, int size) {
    QIcon icon;
    for (const double ratio : {1.0, 1.5, 2.0, 3.0}) {
        // Sizes are rounded up to whole device pixels: 15 at ratio 1.5 is 22.5 and becomes 23.
        // With the ratio set before painting starts, the drawing below still uses logical
        // coordinates from 0 to `size`.
        QPixmap pixmap(QSize(qCeil(size * ratio), qCeil(size * ratio)));
        pixmap.setDevicePixelRatio(ratio);
        // A new pixmap's content is undefined until it is filled.
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paintIcon(painter, QRectF(0, 0, size, size), shape, color);
        // The painter must let go of the pixmap before the icon takes it.
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

} // namespace kit::ui
