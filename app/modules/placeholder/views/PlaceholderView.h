#pragma once

#include <QWidget>

namespace app {

// A screen that only says which screen will be here; stands in for routes
// whose screens are not built yet.
class PlaceholderView : public QWidget {
    Q_OBJECT
public:
    PlaceholderView(const QString& objectName, const QString& text, QWidget* parent = nullptr);
};

} // namespace app
