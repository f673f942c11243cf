/*
 * Builds a close button whose press ends the dialog through reject(), the same outcome as Escape.
 */
#include "DialogCloseButton.h"

#include "app/controls/AppStyle.h"
#include "app/utils/Dimensions.h"
#include "kit/ui/Icons.h"

#include <QDialog>
#include <QToolButton>
#include <algorithm>

namespace app {

QToolButton* dialogCloseButton(QDialog* dialog) {
    // The fraction is cut off, not rounded: 23.9 gives 23.
    const int iconSize = std::max(20, int(Dimensions::iconSize24()));
    // Created without a parent, so the caller must place it in a layout or otherwise own it.
    auto* close = new QToolButton;
    close->setObjectName(QStringLiteral("closeDialogButton"));
    close->setAccessibleName(QStringLiteral("Close"));
    close->setToolTip(QStringLiteral("Close"));
    close->setIcon(kit::ui::makeIcon(kit::ui::IconShape::Close, AppStyle::kNeutral, iconSize));
    close->setIconSize(QSize(iconSize, iconSize));
    close->setAutoRaise(true);
    close->setCursor(Qt::PointingHandCursor);
    QObject::connect(close, &QToolButton::clicked, dialog, &QDialog::reject);
    return close;
}

} // namespace app
