#pragma once

#include "cli/CliArguments.h"

#include <QCoroTask>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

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

// "pelodex-cli device info|users|attendance": connects, reads, disconnects
// and renders the result as JSON. Exit code 1 when the terminal cannot be
// reached, refuses the session, or a read fails.
class DeviceCommand {
public:
    // A probe may be passed in for tests; by default the system's ping and
    // TCP probe are used.
    // With `out`, the JSON is handed to it piece by piece (the punches
    // record by record, never as one document) instead of into
    // CommandOutcome::out.
    explicit DeviceCommand(DeviceOptions options, std::shared_ptr<device::Probe> probe = nullptr,
                           std::function<void(std::string_view)> out = {});

    QCoro::Task<CommandOutcome> run();

private:
    DeviceOptions m_options;
    std::shared_ptr<device::Probe> m_probe;
    std::function<void(std::string_view)> m_out;
};

} // namespace cli
