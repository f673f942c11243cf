/*
 * Wraps a push button around one callback and a busy state. Every click passes through the handler
 * connected in the constructor, which drops it while the button is busy. setBusy() swaps the label
 * for an indicator and back, with m_label keeping the text meanwhile, and resizeEvent() keeps the
 * indicator centred.
 */
#include "CustomElevatedButton.h"

#include "app/controls/AppStyle.h"
#include "app/utils/Dimensions.h"
#include "kit/ui/BusyIndicator.h"

#include <QtMath>

namespace app {

CustomElevatedButton::CustomElevatedButton(const QString& text, std::function<void()> onPressed,
                                           QWidget* parent)
    : CustomElevatedButton(text, Options{}, std::move(onPressed), parent) {}

CustomElevatedButton::CustomElevatedButton(const QString& text, Options options,
                                           std::function<void()> onPressed, QWidget* parent)
    : QPushButton(text, parent), m_background(options.backgroundColor.value_or(AppStyle::kDarkBlue)),
      m_label(text), m_onPressed(std::move(onPressed)) {
    setAccessibleName(text);
    setCursor(Qt::PointingHandCursor);
    setFont(
        AppStyle::font(options.fontSize.value_or(Dimensions::font14()), options.fontWeight.value_or(600)));
    setStyleSheet(
        // The focus ring takes the room of a border that is always there, so
        // the label keeps its space when the button gets the keyboard.
        QStringLiteral("QPushButton { background: %1; color: white; border: 2px solid transparent;"
                       " border-radius: 10px; padding: 4px 16px; }"
                       "QPushButton:hover { background: %2; }"
                       "QPushButton:pressed { background: %3; }"
                       "QPushButton:focus { border-color: %4; }"
                       "QPushButton:disabled { background: #d5d9e2; color: #5f6673; }")
            .arg(m_background.name(), m_background.lighter(115).name(), m_background.darker(120).name(),
                 QColor(0x8f, 0xb4, 0xff).name()));
    if (options.size) {
        setMinimumSize(*options.size);
    }
    // A busy button stays enabled and still emits clicked, so this test is what holds back a
    // second run of the callback.
    connect(this, &QPushButton::clicked, this, [this] {
        if (!m_busy && m_onPressed) {
            m_onPressed();
        }
    });
}

void CustomElevatedButton::setBusy(bool busy) {
    if (busy == m_busy) {
        return;
    }
    m_busy = busy;
    // The indicator is made at the first busy spell and then kept, hidden between spells; the
    // button owns it as its child.
    if (busy && !m_indicator) {
        m_indicator = new kit::ui::BusyIndicator(Qt::white, 20, this);
        m_indicator->setAccessibleName(m_label);
    }
    setText(busy ? QString() : m_label);
    setAccessibleDescription(busy ? QStringLiteral("Busy") : QString());
    if (m_indicator) {
        m_indicator->setVisible(busy);
        // Showing the indicator doesn't resize the button, so it is placed by hand; the null event
        // tells resizeEvent() to skip the base class.
        resizeEvent(nullptr);
    }
}

void CustomElevatedButton::resizeEvent(QResizeEvent* event) {
    if (event) {
        QPushButton::resizeEvent(event);
    }
    if (m_indicator) {
        // Half the button's height within 12 to 28: a button 40 tall gets 20, one 70 tall gets 28.
        const int side = std::clamp(qRound(height() * 0.5), 12, 28);
        m_indicator->setDiameter(side);
        m_indicator->setGeometry((width() - side) / 2, (height() - side) / 2, side, side);
    }
}

} // namespace app
