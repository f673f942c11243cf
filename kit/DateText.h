#pragma once

#include "LocalDateTime.h"

#include <QDate>
#include <QDateTime>
#include <QString>

namespace kit {

// Date and time texts by pattern, with United States English symbols,
// whatever the system's locale. Pattern letters:
//   d dd        day of month (1, 01)
//   M MM        month number (3, 03);  MMM MMMM  month name (Mar, March)
//   y           year, unpadded (2025);  yy  two digits (25);  yyyy  four digits
//   E EEE       weekday (Sat);  EEEE  weekday in full (Saturday)
//   H HH        hour 0–23;  h hh  hour 1–12
//   m mm        minutes;  s ss  seconds
//   a           AM or PM
// Text between single quotes is copied as it is ('' gives one quote); any
// other character is copied too.
class DateText {
public:
    static QString format(const LocalDateTime& value, const QString& pattern);
    static QString format(const QDateTime& value, const QString& pattern);
    static QString format(const QDate& value, const QString& pattern);

    // The patterns the screens and requests use.
    static inline const QString dayPattern = QStringLiteral("dd-MM-yyyy");
    static inline const QString pickedDayPattern = QStringLiteral("dd-MM-y");
    static inline const QString timePattern = QStringLiteral("hh:mm a");
    static inline const QString requestDayPattern = QStringLiteral("yyyy-MM-dd");
};

} // namespace kit
