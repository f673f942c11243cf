#pragma once

#include <QWidget>

class QLabel;

namespace app {

class SplashController;

// The screen of "/splash": empty while the splash controller decides where
// to go; when start-up cannot go on, it says why in the middle.
class SplashView : public QWidget {
    Q_OBJECT
public:
    explicit SplashView(SplashController& controller, QWidget* parent = nullptr);

private:
    void showFailure(const QString& failure);

    QLabel* m_failure;
};

} // namespace app
