#pragma once

#include <QColor>
#include <QLabel>
#include <optional>

namespace app {

// One line of text in the application's look: black, `Dimensions::font14`,
// semi-bold, unless the caller says otherwise. Sets nothing else (no
// alignment, wrapping or eliding).
class CustomText : public QLabel {
    Q_OBJECT
public:
    struct Style {
        std::optional<QColor> color = std::nullopt;
        std::optional<double> fontSize = std::nullopt;
        std::optional<int> fontWeight = std::nullopt; // CSS weight, 600 by default
    };

    explicit CustomText(const QString& text, QWidget* parent = nullptr);
    CustomText(const QString& text, Style style, QWidget* parent = nullptr);

    QColor color() const { return m_color; }

private:
    QColor m_color;
};

} // namespace app
