/*
 * Shows the controller's failure text in a centred label, hidden while that text is empty. The
 * text is read once at construction and again at each refresh of the failure group.
 */
#include "SplashView.h"

#include "app/modules/splash/controllers/SplashController.h"

#include <QLabel>
#include <QVBoxLayout>

namespace app {

SplashView::SplashView(SplashController& controller, QWidget* parent)
    : QWidget(parent), m_failure(new QLabel(this)) {
    setObjectName(QStringLiteral("splashView"));
    m_failure->setObjectName(QStringLiteral("splashFailureLabel"));
    m_failure->setWordWrap(true);
    m_failure->setAlignment(Qt::AlignCenter);
    m_failure->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Exception words may contain characters such as "<", which must appear as they are and not be
    // read as markup.
    m_failure->setTextFormat(Qt::PlainText);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(48, 48, 48, 48);
    layout->addWidget(m_failure);

    // A failure from before this view existed would not be announced again, so the current state
    // is read first.
    showFailure(controller.failure());
    controller.onRefresh(this, SplashController::kFailureGroup,
                         [this, &controller] { showFailure(controller.failure()); });
}

void SplashView::showFailure(const QString& failure) {
    m_failure->setText(failure);
    m_failure->setAccessibleName(failure);
    m_failure->setVisible(!failure.isEmpty());
}

} // namespace app
