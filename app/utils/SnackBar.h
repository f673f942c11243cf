#pragma once

#include "kit/Notifier.h"

#include <chrono>

namespace app {

// The application's notifications: green success bars (5 s), red error bars
// that stay until dismissed, short texts (3 s).
class SnackBar {
public:
    explicit SnackBar(kit::Notifier& notifier) : m_notifier(notifier) {}

    void success(const QString& title, const QString& message,
                 std::chrono::milliseconds duration = std::chrono::milliseconds(5000));
    void error(const QString& title, const QString& message,
               std::chrono::milliseconds duration = kit::Notification::kUntilDismissed);
    void bottom(const QString& message, std::chrono::milliseconds duration = std::chrono::milliseconds(3000));

private:
    kit::Notifier& m_notifier;
};

} // namespace app
