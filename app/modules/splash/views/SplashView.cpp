#include "SplashView.h"

namespace app {

SplashView::SplashView(SplashController&, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("splashView"));
}

} // namespace app
