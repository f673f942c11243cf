/*
 * Resolves each style value the caller left out to its default, then applies the font and colour
 * to the label.
 */
#include "CustomText.h"

#include "app/controls/AppStyle.h"
#include "app/utils/Dimensions.h"

namespace app {

CustomText::CustomText(const QString& text, QWidget* parent) : CustomText(text, Style{}, parent) {}

CustomText::CustomText(const QString& text, Style style, QWidget* parent)
    : QLabel(text, parent), m_color(style.color.value_or(QColor(Qt::black))) {
    setFont(AppStyle::font(style.fontSize.value_or(Dimensions::font14()), style.fontWeight.value_or(600)));
    // Starts from the label's current palette so that the other roles keep their colours.
    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, m_color);
    palette.setColor(QPalette::Text, m_color);
    setPalette(palette);
}

} // namespace app
