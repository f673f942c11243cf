#pragma once

#include <QString>
#include <chrono>

namespace kit {

// A notification as the screens show it: green for success, red for
// failure, at the top of the window unless said otherwise. A failure stays
// until it is dismissed; a success stays at least 5 s.
struct Notification {
    // A duration that lasts until the administrator dismisses it.
    static constexpr std::chrono::milliseconds kUntilDismissed{0};

    enum class Kind { Success, Error, Info };
    enum class Position { Top, Bottom };
    enum class Icon { None, Success, Error, Info, Warning };

    Kind kind = Kind::Info;
    QString title;
    QString message;
    Icon icon = Icon::None;
    std::chrono::milliseconds duration{3000};
    Position position = Position::Top;
};

// Where services and controllers send their notifications. The screens
// implement it with real on-screen notifications; tests record them.
class Notifier {
public:
    virtual ~Notifier() = default;
    virtual void show(const Notification& notification) = 0;
};

} // namespace kit
