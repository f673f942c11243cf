#pragma once

#include "kit/Notifier.h"

#include <chrono>

namespace app {

// The application's notifications: green success and red error bars at the
// top of the window, short texts at the bottom.
class SnackBar {
public:
    explicit SnackBar(kit::Notifier& notifier) : m_notifier(notifier) {}

    void success(const QString& title, const QString& message,
                 std::chrono::milliseconds duration = std::chrono::milliseconds(3000));
    void error(const QString& title, const QString& message,
               std::chrono::milliseconds duration = std::chrono::milliseconds(3000));
    void bottom(const QString& message, std::chrono::milliseconds duration = std::chrono::milliseconds(1500));

private:
    kit::Notifier& m_notifier;
};

} // namespace app
