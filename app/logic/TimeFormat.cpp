#include "TimeFormat.h"

#include "kit/DateText.h"

namespace app {

bool usesTwentyFourHourClock(const QLocale& locale) {
    const QString format = locale.timeFormat(QLocale::ShortFormat);
    // A, a and ap stand for the AM/PM marker; quoted text is not a marker.
    bool quoted = false;
    for (const QChar c : format) {
        if (c == u'\'') {
            quoted = !quoted;
        } else if (!quoted && (c == u'a' || c == u'A')) {
            return false;
        }
    }
    return true;
}

QString timePatternFor(std::optional<bool> twentyFourHour) {
    return twentyFourHour.value_or(false) ? QStringLiteral("HH:mm") : kit::DateText::timePattern;
}

} // namespace app
