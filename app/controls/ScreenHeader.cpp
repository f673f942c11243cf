/*
 * Builds a screen's title bar in one go in the constructor: an optional Back button, the title,
 * then a stretch, all in one horizontal row. No signal is connected here, so whoever creates the
 * header must connect backButton() and may append its own widgets to row(). The child widgets have
 * the header as parent and are deleted with it.
 */
#include "ScreenHeader.h"

#include "app/controls/AppStyle.h"
#include "app/controls/CustomText.h"
#include "app/utils/Dimensions.h"
#include "kit/ui/Icons.h"

#include <QHBoxLayout>
#include <QToolButton>
#include <QVBoxLayout>

namespace app {

ScreenHeader::ScreenHeader(const QString& title, bool withBack, QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("screenHeader"));
    setAttribute(Qt::WA_StyledBackground);
    // The selector names this object, so the background and border do not spread to child frames.
    setStyleSheet(QStringLiteral("QFrame#screenHeader { background: white; border: none;"
                                 " border-bottom: 1px solid %1; }")
                      .arg(AppStyle::kBorder.name()));
    const int margin = AppStyle::pageMargin();
    m_row = new QHBoxLayout(this);
    // With a Back button the row starts 8 pixels further left: a page margin of 20 gives 12.
    m_row->setContentsMargins(withBack ? margin - 8 : margin, qRound(Dimensions::height10()), margin,
                              qRound(Dimensions::height10()));
    m_row->setSpacing(8);
    if (withBack) {
        const int iconSize = qMax(24, qRound(Dimensions::iconSize24()));
        m_back = new QToolButton(this);
        m_back->setObjectName(QStringLiteral("backButton"));
        m_back->setAccessibleName(QStringLiteral("Back"));
        m_back->setToolTip(QStringLiteral("Back"));
        m_back->setIcon(kit::ui::makeIcon(kit::ui::IconShape::ArrowBack, AppStyle::kDarkBlue, iconSize));
        m_back->setIconSize(QSize(iconSize, iconSize));
        m_back->setAutoRaise(true);
        m_back->setCursor(Qt::PointingHandCursor);
        m_back->setFocusPolicy(Qt::StrongFocus);
        m_row->addWidget(m_back);
    }
    m_title = new CustomText(title, {AppStyle::kDarkBlue, Dimensions::font20() + 2, 700}, this);
    m_title->setObjectName(QStringLiteral("screenTitle"));
    m_row->addWidget(m_title);
    // The stretch takes the spare width, so widgets added to row() later sit at the right end.
    m_row->addStretch(1);
}

} // namespace app
