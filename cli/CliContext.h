#pragma once

#include "app/services/ApiConfig.h"
#include "cli/Console.h"

#include <memory>

namespace app {
class HttpTransport;
class LocalStorageService;
} // namespace app

namespace device {
class Probe;
}

namespace cli {

// What the account and sync commands work with: the application's own store
// (opened) and HTTPS transport, the server's address, the console and the
// user's interruption. Tests pass a store in a temporary home, the stand-in's
// address and a probe of their own.
struct CliContext {
    app::LocalStorageService& store;
    app::HttpTransport& transport;
    app::ApiConfig api;
    Console& console;
    Cancellation& cancellation;
    std::shared_ptr<device::Probe> probe; // null: the system's ping and TCP probe
};

} // namespace cli
