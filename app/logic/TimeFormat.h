#pragma once

#include <QLocale>
#include <QString>
#include <optional>

namespace app {

// Whether `locale` writes its times on the 24-hour clock (no AM or PM): only
// then do the settings offer the 24-hour clock.
bool usesTwentyFourHourClock(const QLocale& locale);

// The pattern of the times on the home and sync screens: "hh:mm a" (09:05
// PM), or "HH:mm" (21:05) when the 24-hour clock was chosen.
QString timePatternFor(std::optional<bool> twentyFourHour);

} // namespace app
