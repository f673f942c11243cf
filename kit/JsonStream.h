#pragma once

#include "kit/LocalDateTime.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace kit {

// Writes JSON text piece by piece into a buffer that is handed to `sink`
// whenever it fills, so that a table of any size is written without first
// building it as one document. Texts are written the way the JSON library
// writes them (UTF-8 as is; quotes, backslashes and control characters
// escaped), so the output is byte for byte what a dump of the same document
// would give.
class JsonStream {
public:
    using Sink = std::function<void(std::string_view)>;

    explicit JsonStream(Sink sink, std::size_t bufferSize = 64 * 1024);
    ~JsonStream();
    JsonStream(const JsonStream&) = delete;
    JsonStream& operator=(const JsonStream&) = delete;

    void raw(std::string_view text);
    void string(const QString& text);
    void number(std::int64_t value);
    void boolean(bool value);
    // A wall-clock time as a JSON text, as LocalDateTime::toIsoString
    // writes it ("2024-03-15T08:30:45.000", three more digits when there
    // are microseconds), or only to the second ("2024-03-15T08:30:45").
    void dateTime(const LocalDateTime& time, bool toTheSecond = false);
    // Hands what is buffered to the sink.
    void flush();

private:
    void spill();

    Sink m_sink;
    std::size_t m_limit;
    std::string m_buffer;
};

} // namespace kit
