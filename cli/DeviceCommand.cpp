#include "DeviceCommand.h"

#include "cli/JsonStream.h"
#include "device/Attendance.h"
#include "device/Connect.h"
#include "device/User.h"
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

CommandOutcome failed(const QString& message) {
    QString line = message;
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return CommandOutcome{1, {}, ("error: " + line).toStdString()};
}

// The table read, as JSON or (the punches) as records to be streamed.
struct ReadOutput {
    Json json;
    std::vector<device::AttendanceLog> punches;
};

QCoro::Task<ReadOutput> read(device::ZKTeco& session, const QString& command) {
    if (command == QStringLiteral("info")) {
        const std::optional<device::MemoryReader> counters = co_await device::Util::readSizes(session);
        if (!counters) {
            throw device::ZKNetworkError(QStringLiteral("Counters reply too short (under 80 bytes)"));
        }
        co_return ReadOutput{counters->toJson(), {}};
    }
    if (command == QStringLiteral("attendance")) {
        // Awaited on its own: g++ 12 mishandles a co_await inside an
        // aggregate initialiser.
        ReadOutput output;
        output.punches = co_await device::Attendance::getOrThrow(session);
        co_return output;
    }
    Json list = Json::array();
    for (const device::UserInfo& user : co_await device::User::get(session)) {
        list.push_back(user.toJson());
    }
    co_return ReadOutput{std::move(list), {}};
}

} // namespace

DeviceCommand::DeviceCommand(DeviceOptions options, std::shared_ptr<device::Probe> probe,
                             std::function<void(std::string_view)> out)
    : m_options(std::move(options)), m_probe(std::move(probe)), m_out(std::move(out)) {}

QCoro::Task<CommandOutcome> DeviceCommand::run() {
    std::chrono::milliseconds wait = kConnectTimeout;
    if (m_options.timeoutSeconds) {
        wait =
            std::chrono::milliseconds(std::max<long long>(1, std::llround(*m_options.timeoutSeconds * 1000)));
    }
    device::ZKTeco session(m_options.ip, m_options.port, !m_options.udp, wait, m_probe);
    if (m_options.timeoutSeconds) {
        session.setReplyTimeout(wait);
    }
    const QString where = m_options.ip + QStringLiteral(":") + QString::number(m_options.port);

    try {
        if (!co_await device::Connect::connect(session)) {
            co_return failed(
                QStringLiteral("the terminal at ") + where +
                QStringLiteral(" refused the session or gave no valid answer (--verbose shows why)"));
        }
    } catch (const std::exception& error) {
        co_return failed(device::errorText(error));
    }

    ReadOutput result;
    std::optional<QString> readFailure;
    try {
        result = co_await read(session, m_options.command);
    } catch (const std::exception& error) {
        readFailure = device::errorText(error);
    }
    if (readFailure) {
        // Best effort: the read failed already, a failing close adds nothing.
        try {
            co_await device::Connect::disconnect(session);
        } catch (const std::exception&) {
        }
        co_return failed(*readFailure);
    }

    try {
        co_await device::Connect::disconnect(session);
    } catch (const std::exception& error) {
        co_return failed(device::errorText(error));
    }
    CommandOutcome outcome;
    {
        JsonStream out(m_out ? m_out : JsonStream::Sink([&outcome](std::string_view text) {
            outcome.out.append(text);
        }));
        if (m_options.command == QStringLiteral("attendance")) {
            writePunches(out, result.punches);
        } else {
            out.raw(result.json.dump(2));
        }
        out.raw("\n");
    }
    co_return outcome;
}

} // namespace cli
