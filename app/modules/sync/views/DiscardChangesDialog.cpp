/*
 * Fills the shared question dialog with the caller's question, a fixed explanation and the Yes and
 * No labels, then gives the two buttons it gets from the base class object names of their own.
 */
#include "DiscardChangesDialog.h"

#include "app/controls/AppStyle.h"

#include <QAbstractButton>

namespace app {

DiscardChangesDialog::DiscardChangesDialog(const QString& question, QWidget* parent)
    : QuestionDialog(QStringLiteral("discardChanges"),
                     {question,
                      QStringLiteral("The list on the home screen has changed since these punches "
                                     "were classified, so the corrections cannot be kept."),
                      QStringLiteral("Yes"), QStringLiteral("No")},
                     AppStyle::kRed, parent) {
    yesButton()->setObjectName(QStringLiteral("discardYesButton"));
    noButton()->setObjectName(QStringLiteral("discardNoButton"));
}

} // namespace app
