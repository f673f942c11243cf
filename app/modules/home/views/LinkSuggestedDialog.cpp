/*
 * Builds the whole confirmation dialog in its constructor: a title row, the question, the list of
 * pairs and the two buttons. The dialog makes no links itself; it only ends accepted or rejected,
 * and the code that opened it acts on that result. Sizes are taken from the window once, while
 * building, so a later resize does not change them.
 */
#include "LinkSuggestedDialog.h"

#include "app/controls/AppStyle.h"
#include "app/controls/CustomElevatedButton.h"
#include "app/controls/CustomText.h"
#include "app/utils/Dimensions.h"
#include "kit/ui/Icons.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace app {

LinkSuggestedDialog::LinkSuggestedDialog(const QStringList& pairs, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("linkSuggestedDialog"));
    setWindowTitle(QStringLiteral("Link suggested"));
    setAccessibleName(QStringLiteral("Link suggested"));
    setStyleSheet(QStringLiteral("QDialog#linkSuggestedDialog { background: white; }"));
    // 45 % of the window's width: a window 1200 wide gives at least 540.
    setMinimumWidth(qRound(Dimensions::currentWindowSize().width() * 0.45));

    auto* title =
        new CustomText(QStringLiteral("Link suggested"), CustomText::Style{{}, Dimensions::font20(), 700});
    const int iconSize = std::max(20, int(Dimensions::iconSize24()));
    auto* close = new QToolButton;
    close->setObjectName(QStringLiteral("linkSuggestedCloseButton"));
    close->setAccessibleName(QStringLiteral("Close"));
    close->setToolTip(QStringLiteral("Close"));
    close->setIcon(kit::ui::makeIcon(kit::ui::IconShape::Close, AppStyle::kNeutral, iconSize));
    close->setIconSize(QSize(iconSize, iconSize));
    close->setAutoRaise(true);
    close->setCursor(Qt::PointingHandCursor);
    // The icon ends the dialog the same way as Cancel and Escape, so the opener sees one kind of
    // refusal.
    connect(close, &QToolButton::clicked, this, &QDialog::reject);

    // Only a single pair gets the singular sentence; 3 pairs read "Link these 3 terminal
    // users...".
    const QString question =
        pairs.size() == 1 ? QStringLiteral("Link this terminal user to the staff member suggested by name?")
                          : QStringLiteral("Link these %1 terminal users to the staff members suggested "
                                           "by name?")
                                .arg(pairs.size());
    auto* text = new CustomText(question, CustomText::Style{{}, Dimensions::font14(), 500});
    text->setObjectName(QStringLiteral("linkSuggestedQuestion"));
    text->setWordWrap(true);

    m_pairs = new QListWidget;
    m_pairs->setObjectName(QStringLiteral("linkSuggestedPairs"));
    m_pairs->setAccessibleName(QStringLiteral("Suggested links"));
    m_pairs->addItems(pairs);
    m_pairs->setFont(AppStyle::font(Dimensions::font14(), 500));
    // Room around each pair, as the screens' lists have.
    m_pairs->setStyleSheet(QStringLiteral("QListWidget { font-family: %1; font-size: %2px; font-weight: 500;"
                                          " border: 1px solid %3; border-radius: 6px; background: white; }"
                                          "QListWidget::item { padding: 8px 12px; border-bottom: 1px solid "
                                          "#eef0f4; color: #212121; }")
                               .arg(AppStyle::kFontFamily)
                               .arg(qRound(Dimensions::font14() + 1))
                               .arg(AppStyle::kBorder.name()));
    m_pairs->setSpacing(2);
    // Nothing can be picked out, since accepting covers the list as a whole and not a selection.
    m_pairs->setSelectionMode(QAbstractItemView::NoSelection);
    // The list takes between 20 % and 50 % of the window's height, 160 to 400 in a window 800
    // high; more pairs than fit are scrolled.
    m_pairs->setMinimumHeight(qRound(Dimensions::currentWindowSize().height() * 0.2));
    m_pairs->setMaximumHeight(qRound(Dimensions::currentWindowSize().height() * 0.5));

    const QSize buttonSize(std::max(96, int(Dimensions::width20() * 1.6)),
                           std::max(36, int(Dimensions::height45())));
    auto* cancel = new CustomElevatedButton(QStringLiteral("Cancel"),
                                            {AppStyle::kNeutral, buttonSize, {}, {}}, [this] { reject(); });
    cancel->setObjectName(QStringLiteral("linkSuggestedCancelButton"));
    // Without this Cancel would become the default button while it has the focus, and Enter would
    // no longer link.
    cancel->setAutoDefault(false);
    auto* link = new CustomElevatedButton(QStringLiteral("Link"), {AppStyle::kGreen, buttonSize, {}, {}},
                                          [this] { accept(); });
    link->setObjectName(QStringLiteral("linkSuggestedLinkButton"));
    link->setDefault(true);

    auto* top = new QHBoxLayout;
    top->addWidget(title);
    top->addStretch();
    top->addWidget(close);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cancel);
    buttons->addWidget(link);
    // Installing the layout on the dialog gives it ownership of the widgets created above without
    // a parent.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 16, 16, 20);
    layout->setSpacing(16);
    layout->addLayout(top);
    layout->addWidget(text);
    // The stretch factor hands spare height to the list, so the question and the buttons keep
    // their natural height.
    layout->addWidget(m_pairs, 1);
    layout->addLayout(buttons);

    // Tab order can only be set between widgets of one window, so this comes after the layouts
    // have put them into the dialog.
    setTabOrder(close, m_pairs);
    setTabOrder(m_pairs, cancel);
    setTabOrder(cancel, link);
    link->setFocus();
}

} // namespace app
