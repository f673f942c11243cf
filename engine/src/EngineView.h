#pragma once

#include <QWidget>
#include <functional>

namespace pelodex_engine {

// The widget the application builds into. Reports every frame it paints and
// every attempt to close it.
class EngineView : public QWidget {
    Q_OBJECT
public:
    explicit EngineView(QWidget* parent = nullptr);

    std::function<void()> onPainted;

signals:
    void closed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
};

} // namespace pelodex_engine
