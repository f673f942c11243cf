#pragma once

#include <QWidget>

namespace app {

class SplashController;

// The screen of "/splash": empty, shown while the splash controller decides
// where to go.
class SplashView : public QWidget {
    Q_OBJECT
public:
    explicit SplashView(SplashController& controller, QWidget* parent = nullptr);
};

} // namespace app
