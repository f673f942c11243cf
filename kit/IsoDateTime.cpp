/*
 * Writes the fields in order through one moving pointer and takes the length from how far it got;
 * no terminating zero is added.
 */
#include "IsoDateTime.h"

#include <algorithm>

namespace kit {
namespace {

// "2024-05-01T09:05:00": the length of the text to the second.
constexpr std::size_t kToTheSecond = 19;

// Writes `value` (0 <= value) with at least `width` digits.
char* digits(char* out, long long value, int width) {
    char reversed[20];
    int count = 0;
    // Digits come out lowest first; running at least once makes zero give one digit.
    do {
        reversed[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value > 0);
    for (int i = count; i < width; ++i) {
        *out++ = '0';
    }
    while (count > 0) {
        *out++ = reversed[--count];
    }
    return out;
}

} // namespace

std::size_t writeIsoDateTime(const LocalDateTime& time, char* out, bool toTheSecond) {
    int year = 0;
    int month = 0;
    int day = 0;
    time.date().getDate(&year, &month, &day); // one calendar conversion
    char* p = out;
    if (year < 0) {
        *p++ = '-';
    }
    // Widened before negating, because the lowest int has no positive counterpart in int.
    p = digits(p, year < 0 ? -static_cast<long long>(year) : year, 4);
    *p++ = '-';
    p = digits(p, month, 2);
    *p++ = '-';
    p = digits(p, day, 2);
    *p++ = 'T';
    p = digits(p, time.hour(), 2);
    *p++ = ':';
    p = digits(p, time.minute(), 2);
    *p++ = ':';
    p = digits(p, time.second(), 2);
    const int micro = time.microsecond();
    *p++ = '.';
    p = digits(p, micro / 1000, 3);
    // 123456 microseconds give 123 and then 456, while 5000 give just 005.
    if (micro % 1000 != 0) {
        p = digits(p, micro % 1000, 3);
    }
    const auto length = static_cast<std::size_t>(p - out);
    // The whole text is written even when it is cut here, so the buffer needs full room either
    // way.
    return toTheSecond ? std::min<std::size_t>(length, kToTheSecond) : length;
}

} // namespace kit
