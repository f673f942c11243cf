/*
 * Shows one centred text over the whole widget; the caller's object name goes to the view, while
 * the label has a fixed one.
 */
#include "PlaceholderView.h"

#include <QLabel>
#include <QVBoxLayout>

namespace app {

PlaceholderView::PlaceholderView(const QString& objectName, const QString& text, QWidget* parent)
    : QWidget(parent) {
    setObjectName(objectName);
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(text, this);
    label->setObjectName(QStringLiteral("placeholderText"));
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
}

} // namespace app
