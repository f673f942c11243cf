#pragma once

#include "kit/Notifier.h"

#include <QString>
#include <chrono>

namespace app {

// The sign-in screen's two notifications, at the top of the window: green
// "Login" / "Login Success" for a second, red "Login Failed" with the reason
// for a second and a half.
class CustomSnackBar {
public:
    static inline const QString kSuccessTitle = QStringLiteral("Login");
    static inline const QString kSuccessText = QStringLiteral("Login Success");
    static inline const QString kErrorTitle = QStringLiteral("Login Failed");
    static constexpr std::chrono::milliseconds kSuccessDuration{1000};
    static constexpr std::chrono::milliseconds kErrorDuration{1500};

    explicit CustomSnackBar(kit::Notifier& notifier) : m_notifier(notifier) {}

    void success();
    void error(const QString& message);

private:
    kit::Notifier& m_notifier;
};

} // namespace app
