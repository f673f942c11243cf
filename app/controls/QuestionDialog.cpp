/*
 * Asks a yes-or-no question and reports the answer as the dialog's result: yes accepts, no
 * rejects. The name given by the caller prefixes the object names of the dialog, its texts and its
 * buttons, so each can be found or styled apart.
 */
#include "QuestionDialog.h"

#include "app/controls/AppStyle.h"
#include "app/controls/CustomElevatedButton.h"
#include "app/controls/CustomText.h"
#include "app/utils/Dimensions.h"

#include <QHBoxLayout>
#include <QVBoxLayout>
#include <algorithm>

namespace app {

QuestionDialog::QuestionDialog(const QString& name, const Texts& texts, QColor yesColour, QWidget* parent)
    : QDialog(parent) {
    setObjectName(name + QStringLiteral("Dialog"));
    setWindowTitle(texts.question);
    setAccessibleName(texts.question);
    setAccessibleDescription(texts.detail);
    // The selector uses the object name, so that must be set first; it also keeps the white
    // background from spreading to the child widgets.
    setStyleSheet(QStringLiteral("QDialog#%1 { background: white; }").arg(objectName()));
    // A width20 of 60 gives 420 pixels; one of 40 would give 280 and is raised to 340.
    setMinimumWidth(std::max(340, int(Dimensions::width20() * 7)));

    auto* question = new CustomText(texts.question, CustomText::Style{{}, Dimensions::font16(), 700});
    question->setObjectName(name + QStringLiteral("Question"));
    question->setWordWrap(true);
    auto* detail = new CustomText(texts.detail, CustomText::Style{{}, Dimensions::font14(), 500});
    detail->setObjectName(name + QStringLiteral("Detail"));
    detail->setWordWrap(true);
    detail->setVisible(!texts.detail.isEmpty());

    const QSize buttonSize(std::max(96, int(Dimensions::width20() * 1.6)),
                           std::max(36, int(Dimensions::height45())));
    auto* yes = new CustomElevatedButton(texts.yes, {yesColour, buttonSize, {}, {}}, [this] { accept(); });
    yes->setObjectName(name + QStringLiteral("YesButton"));
    auto* no =
        new CustomElevatedButton(texts.no, {AppStyle::kNeutral, buttonSize, {}, {}}, [this] { reject(); });
    no->setObjectName(name + QStringLiteral("NoButton"));
    // No is the default button and also gets the first focus below, so Enter pressed without
    // thinking declines.
    no->setAutoDefault(true);
    no->setDefault(true);
    m_yes = yes;
    m_no = no;

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(yes);
    buttons->addStretch();
    buttons->addWidget(no);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 16, 20, 20);
    layout->setSpacing(16);
    layout->addWidget(question);
    layout->addWidget(detail);
    layout->addLayout(buttons);

    // Both buttons must already share a window for this to work, so it follows addLayout().
    setTabOrder(yes, no);
    no->setFocus();
}

} // namespace app
