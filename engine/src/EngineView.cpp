/*
 * Turns the widget's paint and close events into notifications the engine can act on.
 */
#include "EngineView.h"

#include <QCloseEvent>

namespace pelodex_engine {

EngineView::EngineView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("pelodexEngineView"));
}

void EngineView::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    if (onPainted) {
        onPainted();
    }
}

void EngineView::closeEvent(QCloseEvent* event) {
    QWidget::closeEvent(event);
    // A refused close leaves the view open, so it must not end the event loop.
    if (event->isAccepted()) {
        emit closed();
    }
}

} // namespace pelodex_engine
