#pragma once

#include <QColor>
#include <QTimer>
#include <QWidget>

namespace kit::ui {

// A small turning arc that says "working". It turns only while visible.
// Assistive technology reads it as a busy indicator named "Busy" unless the
// caller names it.
class BusyIndicator : public QWidget {
    Q_OBJECT
public:
    explicit BusyIndicator(QColor color = QColor(0x27, 0x3D, 0x6D), int diameter = 20,
                           QWidget* parent = nullptr);

    void setColor(const QColor& color);
    void setDiameter(int diameter);
    QSize sizeHint() const override { return {m_diameter, m_diameter}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QColor m_color;
    int m_diameter;
    int m_angle = 0;
    QTimer m_timer;
};

} // namespace kit::ui
