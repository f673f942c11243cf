#pragma once

#include <QColor>
#include <QPushButton>
#include <QSize>
#include <functional>
#include <optional>

namespace kit::ui {
class BusyIndicator;
}

namespace app {

// A filled push button: dark blue unless told otherwise, corners of radius
// 10, its label white and semi-bold at `Dimensions::font14`. Its accessible
// name is its label; disabled, it is grey. While busy it shows a small progress indicator instead
// of the label and ignores presses (it stays in the Tab order).
class CustomElevatedButton : public QPushButton {
    Q_OBJECT
public:
    struct Options {
        std::optional<QColor> backgroundColor = std::nullopt;
        std::optional<QSize> size = std::nullopt; // minimum size
        std::optional<double> fontSize = std::nullopt;
        std::optional<int> fontWeight = std::nullopt;
    };

    CustomElevatedButton(const QString& text, std::function<void()> onPressed, QWidget* parent = nullptr);
    CustomElevatedButton(const QString& text, Options options, std::function<void()> onPressed,
                         QWidget* parent = nullptr);

    QColor backgroundColor() const { return m_background; }
    QString label() const { return m_label; }

    void setBusy(bool busy);
    bool isBusy() const { return m_busy; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QColor m_background;
    QString m_label;
    std::function<void()> m_onPressed;
    kit::ui::BusyIndicator* m_indicator = nullptr;
    bool m_busy = false;
};

} // namespace app
