#include "JsonStream.h"

#include <charconv>

namespace kit {
namespace {

// Appends `value` with at least `width` digits (0 <= value).
void digits(std::string& out, int value, int width) {
    char text[12];
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    for (auto length = end - text; length < width; ++length) {
        out += '0';
    }
    out.append(text, end);
}

// "2024-03-15T08:30:45", the punch's wall-clock time to the second. The
// calendar fields come from one conversion of the day number.
void appendSeconds(std::string& out, const LocalDateTime& time) {
    int year = 0;
    int month = 0;
    int day = 0;
    time.date().getDate(&year, &month, &day);
    digits(out, year, 4);
    out += '-';
    digits(out, month, 2);
    out += '-';
    digits(out, day, 2);
    out += 'T';
    digits(out, time.hour(), 2);
    out += ':';
    digits(out, time.minute(), 2);
    out += ':';
    digits(out, time.second(), 2);
}

bool plainYear(const LocalDateTime& time) {
    if (!time.isValid()) {
        return false;
    }
    const int year = time.year();
    return year >= 1000 && year <= 9999;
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
    if (!plainYear(time)) {
        string(toTheSecond ? time.toIsoString().left(19) : time.toIsoString());
        return;
    }
    m_time.clear();
    m_time += '"';
    appendSeconds(m_time, time);
    if (!toTheSecond) {
        m_time += '.';
        const int micro = time.microsecond();
        digits(m_time, micro / 1000, 3);
        if (micro % 1000 != 0) {
            digits(m_time, micro % 1000, 3);
        }
    }
    m_time += '"';
    raw(m_time);
}

} // namespace kit
