#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QString>

class QPainter;
class QRect;
class QStyleOptionViewItem;

namespace kit::ui {

// A two-position switch with a label for each position, such as "In" and
// "Out": unchecked shows the first label active, checked the second. The
// active position is filled with its own colour. Space toggles it, like a
// check box; assistive technology reads it as a check box named by the
// caller (`setAccessibleName`) whose state says which label is active.
//
// `paint` and `sizeFor` draw and measure the same switch without a widget,
// for list delegates that draw many rows; `hit` tells a delegate whether a
// click landed on it.
class LabelledSwitch : public QAbstractButton {
    Q_OBJECT
public:
    struct Look {
        QString offLabel;
        QString onLabel;
        QColor offColor = QColor(0x2e, 0x7d, 0x32); // active colour of the first position
        QColor onColor = QColor(0xc6, 0x28, 0x28);  // active colour of the second position
        QColor track = QColor(0xe6, 0xe8, 0xee);
        QColor inactiveText = QColor(0x55, 0x5b, 0x66);
    };

    LabelledSwitch(Look look, QWidget* parent = nullptr);

    const Look& look() const { return m_look; }
    // The label of the active position.
    QString activeLabel() const { return isChecked() ? m_look.onLabel : m_look.offLabel; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    static QSize sizeFor(const QFont& font, const Look& look);
    static void paint(QPainter& painter, const QRect& box, const QFont& font, const Look& look, bool checked,
                      bool focused = false);
    // Whether `point` lies on a switch drawn at `box`.
    static bool hit(const QRect& box, const QPoint& point) { return box.contains(point); }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }

private:
    void describe();

    Look m_look;
};

} // namespace kit::ui
