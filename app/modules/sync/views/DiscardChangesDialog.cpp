#include "DiscardChangesDialog.h"

#include "app/controls/AppStyle.h"
#include "app/controls/CustomElevatedButton.h"
#include "app/controls/CustomText.h"
#include "app/utils/Dimensions.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace app {

DiscardChangesDialog::DiscardChangesDialog(const QString& question, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("discardChangesDialog"));
    setWindowTitle(question);
    setAccessibleName(question);
    setStyleSheet(QStringLiteral("QDialog#discardChangesDialog { background: white; }"));
    setMinimumWidth(340);

    auto* text = new CustomText(question, CustomText::Style{{}, Dimensions::font16(), 700});
    text->setObjectName(QStringLiteral("discardChangesQuestion"));
    auto* detail =
        new CustomText(QStringLiteral("The list on the home screen has changed since these punches "
                                      "were classified, so the corrections cannot be kept."),
                       CustomText::Style{{}, Dimensions::font14(), 500});
    detail->setObjectName(QStringLiteral("discardChangesDetail"));
    detail->setWordWrap(true);

    const QSize buttonSize(std::max(96, int(Dimensions::width20() * 1.6)),
                           std::max(36, int(Dimensions::height45())));
    auto* yes = new CustomElevatedButton(QStringLiteral("Yes"), {AppStyle::kRed, buttonSize, {}, {}},
                                         [this] { accept(); });
    yes->setObjectName(QStringLiteral("discardYesButton"));
    auto* no = new CustomElevatedButton(QStringLiteral("No"), {{}, buttonSize, {}, {}}, [this] { reject(); });
    no->setObjectName(QStringLiteral("discardNoButton"));
    no->setAutoDefault(true);
    no->setDefault(true);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(yes);
    buttons->addStretch();
    buttons->addWidget(no);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 16, 20, 20);
    layout->setSpacing(16);
    layout->addWidget(text);
    layout->addWidget(detail);
    layout->addLayout(buttons);

    setTabOrder(yes, no);
    no->setFocus();
}

} // namespace app
