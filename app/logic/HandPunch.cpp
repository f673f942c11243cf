/*
 * Parses the command line's text for a hand punch, giving nothing when it does not match the
 * pattern or its date or time does not exist.
 */
#include "HandPunch.h"

#include <QRegularExpression>

namespace app {

std::optional<HandPunchArgument> parseHandPunchArgument(const QString& text) {
    // At most 18 digits, so the id fits a signed 64-bit number.
    static const QRegularExpression pattern(QStringLiteral(
        "^(0|[1-9][0-9]{0,17})=([0-9]{4})-([0-9]{2})-([0-9]{2})T([0-9]{2}):([0-9]{2}):([0-9]{2})/(in|out)$"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    const QDate date(match.captured(2).toInt(), match.captured(3).toInt(), match.captured(4).toInt());
    const int hour = match.captured(5).toInt();
    const int minute = match.captured(6).toInt();
    const int second = match.captured(7).toInt();
    // The pattern checks digits only: 2024-02-30 or 24:00:00 is refused here.
    if (!date.isValid() || hour > 23 || minute > 59 || second > 59) {
        return std::nullopt;
    }
    HandPunchArgument argument;
    argument.staffId = match.captured(1);
    argument.when =
        kit::LocalDateTime::fromFields(date.year(), date.month(), date.day(), hour, minute, second);
    argument.isOut = match.captured(8) == QLatin1String("out");
    return argument;
}

} // namespace app
