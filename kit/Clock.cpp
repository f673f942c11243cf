/*
 * Serves one shared system clock, made on the first call.
 */
#include "Clock.h"

namespace kit {

std::shared_ptr<Clock> Clock::system() {
    static const auto clock = std::make_shared<SystemClock>();
    return clock;
}

} // namespace kit
