/*
 * Each value is appended to one memory buffer, and once that has reached the limit the whole of it
 * goes to the sink and the buffer starts again empty. Commas, colons and brackets are the caller's
 * to write through raw, as nothing here adds them or checks the order of calls.
 */
#include "JsonStream.h"

#include "kit/IsoDateTime.h"

#include <charconv>

namespace kit {

JsonStream::JsonStream(Sink sink, std::size_t bufferSize) : m_sink(std::move(sink)), m_limit(bufferSize) {
    m_buffer.reserve(m_limit + 256);
}

// The last partial buffer goes out here, so whatever the sink refers to must outlive the stream.
JsonStream::~JsonStream() {
    flush();
}

void JsonStream::flush() {
    if (!m_buffer.empty()) {
        // The sink gets a view into the buffer, which is valid only during the call.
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
        // Unsigned, because UTF-8 bytes from 0x80 up could be negative as char and would then pass
        // for control characters below 0x20.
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
    // The longest value, the lowest 64-bit number, takes 20 characters, so to_chars always has
    // room.
    char text[24];
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    m_buffer.append(text, end);
    spill();
}

void JsonStream::boolean(bool value) {
    raw(value ? "true" : "false");
}

void JsonStream::dateTime(const LocalDateTime& time, bool toTheSecond) {
    char text[kIsoDateTimeCapacity + 2];
    text[0] = '"';
    const std::size_t length = 1 + writeIsoDateTime(time, text + 1, toTheSecond);
    text[length] = '"';
    raw(std::string_view(text, length + 1));
}

} // namespace kit
