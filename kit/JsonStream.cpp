#include "JsonStream.h"

#include <charconv>

namespace kit {
namespace {

// Writes `value` (0 <= value < 10^width) as exactly `width` digits at `out`.
char* fixedDigits(char* out, int value, int width) {
    for (int i = width - 1; i >= 0; --i) {
        out[i] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
    return out + width;
}

} // namespace

JsonStream::JsonStream(Sink sink, std::size_t bufferSize) : m_sink(std::move(sink)), m_limit(bufferSize) {
    m_buffer.reserve(m_limit + 256);
}

JsonStream::~JsonStream() {
    flush();
}

void JsonStream::flush() {
    if (!m_buffer.empty()) {
        m_sink(m_buffer);
        m_buffer.clear();
    }
}

void JsonStream::spill() {
    if (m_buffer.size() >= m_limit) {
        flush();
    }
}

void JsonStream::raw(std::string_view text) {
    m_buffer.append(text);
    spill();
}

void JsonStream::string(const QString& text) {
    static constexpr char kHex[] = "0123456789abcdef";
    const QByteArray utf8 = text.toUtf8();
    m_buffer += '"';
    for (const char c : utf8) {
        const auto byte = static_cast<unsigned char>(c);
        switch (byte) {
        case '"':
            m_buffer += "\\\"";
            break;
        case '\\':
            m_buffer += "\\\\";
            break;
        case '\b':
            m_buffer += "\\b";
            break;
        case '\f':
            m_buffer += "\\f";
            break;
        case '\n':
            m_buffer += "\\n";
            break;
        case '\r':
            m_buffer += "\\r";
            break;
        case '\t':
            m_buffer += "\\t";
            break;
        default:
            if (byte < 0x20) {
                m_buffer += "\\u00";
                m_buffer += kHex[byte >> 4];
                m_buffer += kHex[byte & 0xF];
            } else {
                m_buffer += c;
            }
        }
    }
    m_buffer += '"';
    spill();
}

void JsonStream::number(std::int64_t value) {
    char text[24];
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    m_buffer.append(text, end);
    spill();
}

void JsonStream::boolean(bool value) {
    raw(value ? "true" : "false");
}

void JsonStream::dateTime(const LocalDateTime& time, bool toTheSecond) {
    int year = 0;
    int month = 0;
    int day = 0;
    if (time.isValid()) {
        time.date().getDate(&year, &month, &day); // one calendar conversion
    }
    if (year < 1000 || year > 9999) {
        string(toTheSecond ? time.toIsoString().left(19) : time.toIsoString());
        return;
    }
    // "2024-03-15T08:30:45.000123", quoted: at most 28 characters.
    char text[32];
    char* p = text;
    *p++ = '"';
    p = fixedDigits(p, year, 4);
    *p++ = '-';
    p = fixedDigits(p, month, 2);
    *p++ = '-';
    p = fixedDigits(p, day, 2);
    *p++ = 'T';
    p = fixedDigits(p, time.hour(), 2);
    *p++ = ':';
    p = fixedDigits(p, time.minute(), 2);
    *p++ = ':';
    p = fixedDigits(p, time.second(), 2);
    if (!toTheSecond) {
        const int micro = time.microsecond();
        *p++ = '.';
        p = fixedDigits(p, micro / 1000, 3);
        if (micro % 1000 != 0) {
            p = fixedDigits(p, micro % 1000, 3);
        }
    }
    *p++ = '"';
    raw(std::string_view(text, static_cast<std::size_t>(p - text)));
}

} // namespace kit
