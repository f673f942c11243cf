/*
 * Rounds fractional sizes to whole pixels for Lato fonts and page margins, never below 1 and 16
 * respectively.
 */
#include "AppStyle.h"

#include "app/utils/Dimensions.h"

#include <QtMath>

namespace app {

QFont AppStyle::font(double pixelSize, int weight) {
    QFont font(kFontFamily);
    font.setPixelSize(std::max(1, qRound(pixelSize)));
    font.setWeight(static_cast<QFont::Weight>(weight));
    return font;
}

int AppStyle::pageMargin() {
    return qMax(16, qRound(Dimensions::width15()));
}

} // namespace app
