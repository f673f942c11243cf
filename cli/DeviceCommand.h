#pragma once

#include "cli/CliArguments.h"
#include "device/TerminalReader.h"
#include "device/Transport.h"

#include <QCoroTask>
#include <QPointer>
#include <functional>
#include <memory>
#include <string>

namespace device {
class Probe;
}

namespace cli {

// What a command printed and how it ended.
struct CommandOutcome {
    int exitCode = 0;
    std::string out;   // JSON text for standard output (UTF-8)
    std::string error; // one line for standard error, when it failed
};

// Exit code of a command ended by cancel() (SIGINT, SIGTERM).
inline constexpr int kCancelledExitCode = 130;

// "pelodex-cli device info|users|attendance": connects, reads, disconnects
// and renders the result as JSON. Users and punches are read through
// device::TerminalReader, which reports progress and can be cancelled.
// Exit code 1 when the terminal cannot be reached, refuses the session, or a
// read fails; 130 after cancel(), once the terminal's buffer is released
// and the session closed.
class DeviceCommand {
public:
    // A probe and a link may be passed in for tests; by default the system's
    // ping and TCP probe and real sockets are used.
    explicit DeviceCommand(DeviceOptions options, std::shared_ptr<device::Probe> probe = nullptr,
                           device::TransportFactory transports = {});
    ~DeviceCommand();

    QCoro::Task<CommandOutcome> run();
    // Ends a running run() (it yields exit code 130) or makes the next one end at once.
    void cancel();

    // Called with the reader's progress while a table is read.
    std::function<void(const device::ReadProgress&)> onProgress;

private:
    DeviceOptions m_options;
    std::shared_ptr<device::Probe> m_probe;
    device::TransportFactory m_transports;
    QPointer<device::TerminalReader> m_reader;
    bool m_cancelled = false;
};

} // namespace cli
