/*
 * Runs one terminal command and hands back its exit code and texts instead of writing them itself.
 * "info" opens and closes its own session through readCounters; the other commands go through a
 * TerminalReader, which is asked to connect and read one table. Exceptions thrown by either path
 * are turned into outcomes here, so the caller gets an exit code and a single error line. The
 * reader lives inside run(), and m_reader lets cancel() reach it while run() is suspended.
 */
#include "DeviceCommand.h"

#include "app/logic/TerminalFailure.h"
#include "cli/PunchesJson.h"
#include "device/Connect.h"
#include "device/Util.h"
#include "device/ZKTeco.h"
#include "device/error/ZKNetworkError.h"

#include <chrono>
#include <cmath>
#include <nlohmann/json.hpp>

namespace cli {
namespace {

using Json = nlohmann::ordered_json;
using namespace std::chrono_literals;

// The time-out of the TCP connection when none is given, as the application uses.
constexpr std::chrono::milliseconds kConnectTimeout = 20s;

// A message may span several lines, but the outcome promises one: "a\nb" becomes "error: a b".
CommandOutcome failed(const QString& message) {
    QString line = message;
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return CommandOutcome{1, {}, ("error: " + line).toStdString()};
}

CommandOutcome cancelled() {
    return CommandOutcome{kCancelledExitCode, {}, "cancelled"};
}

// The caller owns the session. A refused connection throws before the first try block, so
// disconnect is attempted only for a session that was opened.
QCoro::Task<Json> readCounters(device::ZKTeco& session) {
    if (!co_await device::Connect::connect(session)) {
        throw device::ZKNetworkError(
            QStringLiteral("the terminal at %1:%2 refused the session or gave no valid "
                           "answer (--verbose shows why)")
                .arg(session.ip)
                .arg(session.port));
    }
    // The exception is stored because co_await is not allowed inside a catch handler, and the
    // session has to be closed before the failure goes on to the caller.
    std::exception_ptr failure;
    Json result;
    try {
        const std::optional<device::MemoryReader> counters = co_await device::Util::readSizes(session);
        if (!counters) {
            throw device::ZKNetworkError(QStringLiteral("Counters reply too short (under 80 bytes)"));
        }
        result = counters->toJson();
    } catch (...) {
        failure = std::current_exception();
    }
    try {
        co_await device::Connect::disconnect(session);
    } catch (...) {
        // The read's failure came first and explains more, so a failing disconnect is reported
        // only when the read went well.
        if (!failure) {
            failure = std::current_exception();
        }
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
    co_return result;
}

} // namespace

DeviceCommand::DeviceCommand(DeviceOptions options, std::shared_ptr<device::Probe> probe,
                             device::TransportFactory transports)
    : m_options(std::move(options)), m_probe(std::move(probe)), m_transports(std::move(transports)) {}

DeviceCommand::~DeviceCommand() = default;

// The flag stays set, so a cancel() before run() makes it return at its first check; with a reader
// at work, the reader is told as well.
void DeviceCommand::cancel() {
    m_cancelled = true;
    if (m_reader) {
        m_reader->cancel();
    }
}

QCoro::Task<CommandOutcome> DeviceCommand::run() {
    if (m_cancelled) {
        co_return cancelled();
    }
    std::chrono::milliseconds wait = kConnectTimeout;
    if (m_options.timeoutSeconds) {
        // Seconds are rounded to whole milliseconds and kept at 1 or more: 2.5 gives 2500, while
        // 0.0001 rounds to 0 and becomes 1.
        wait =
            std::chrono::milliseconds(std::max<long long>(1, std::llround(*m_options.timeoutSeconds * 1000)));
    }
    device::ZKTeco session(m_options.ip, m_options.port, !m_options.udp, wait, m_probe, m_transports);
    const app::TerminalAddress address{m_options.ip, m_options.port, !m_options.udp};
    // Without a given time-out only the connection gets the default above; the session's reply
    // time-out is left as it is.
    if (m_options.timeoutSeconds) {
        session.setReplyTimeout(wait);
    }

    if (m_options.command == QStringLiteral("info")) {
        try {
            const Json counters = co_await readCounters(session);
            co_return CommandOutcome{0, counters.dump(2) + "\n", {}};
        } catch (const std::exception& error) {
            co_return failed(app::terminalFailureText(error, address));
        }
    }

    device::TerminalReader reader(session);
    m_reader = &reader;
    QObject::connect(&reader, &device::TerminalReader::progress, &reader,
                     [this](const device::ReadProgress& progress) {
                         if (onProgress) {
                             onProgress(progress);
                         }
                     });
    device::ReadRequest request;
    request.connect = true;
    request.users = m_options.command == QStringLiteral("users");
    request.attendances = m_options.command == QStringLiteral("attendance");

    device::ReadResult result;
    // The handlers only note the outcome, so that every path through them reaches the clearing of
    // m_reader below.
    std::optional<CommandOutcome> failure;
    try {
        // Cancellation has its own handler ahead of the general one, which would report it as a
        // failed read with exit code 1.
        result = co_await reader.read(request);
    } catch (const device::ReadCancelled&) {
        failure = cancelled();
    } catch (const std::exception& error) {
        failure = failed(app::terminalFailureText(error, address));
    }
    m_reader.clear();
    if (failure) {
        co_return *failure;
    }
    CommandOutcome outcome;
    {
        kit::JsonStream stream(out ? out : kit::JsonStream::Sink([&outcome](std::string_view text) {
            outcome.out.append(text);
        }));
        if (request.attendances) {
            writePunches(stream, result.attendances);
        } else {
            // Made an array explicitly, so a terminal without users prints [] and not null.
            Json list = Json::array();
            for (const device::UserInfo& user : result.users) {
                list.push_back(user.toJson());
            }
            stream.raw(list.dump(2));
        }
        stream.raw("\n");
    }
    co_return outcome;
}

} // namespace cli
