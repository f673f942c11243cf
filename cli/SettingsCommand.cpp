/*
 * Carries out the settings and terminals commands on the local store, resolves a terminal's name
 * to its address, and passes on the store's damage notes. Both commands go the same way: make the
 * change asked for, turn an exception into one error line and exit code 1, then read the store
 * again and print what it holds, so the output shows the stored state and not the arguments. No
 * state is kept here between calls; storedTerminalOptions opens a store of its own, the others use
 * the caller's.
 */
#include "SettingsCommand.h"

#include "app/logic/ClassificationSettings.h"
#include "app/logic/TerminalSettings.h"
#include "app/logic/Terminals.h"
#include "app/services/LocalStorageService.h"

#include <algorithm>

namespace cli {

int runSettings(const SettingsOptions& options, app::LocalStorageService& store, const Console& console) {
    if (options.changes()) {
        try {
            app::storeTerminalSettings(store,
                                       app::TerminalSettingsChange{options.ip, options.port, options.tcp});
            app::storeClassificationSettings(
                store, app::ClassificationSettingsChange{options.dayStart, options.inOut});
        } catch (const std::exception& e) {
            console.error(QStringLiteral("the settings could not be stored: ") + QString::fromUtf8(e.what()));
            return 1;
        }
    }
    // As stored now, with what another process stored meanwhile.
    const app::TerminalSettings settings = app::storedTerminalSettings(store);
    const app::ClassificationSettings classification = app::storedClassificationSettings(store);
    // One arg() call with all five texts replaces the markers in a single pass, so a "%2" inside a
    // stored value is printed as it stands and not filled in.
    console.print(QStringLiteral("IP Address: %1\nPort: %2\nTransport: %3\nWork day starts at: %4\n"
                                 "Check-in and check-out from: %5\n")
                      .arg(settings.ipAddress, settings.port,
                           settings.useTcp ? QStringLiteral("TCP") : QStringLiteral("UDP"),
                           classification.dayStart.text(), app::inOutFromName(classification.inOutFrom)));
    return 0;
}

int runTerminals(const TerminalsOptions& options, app::LocalStorageService& store, const Console& console) {
    try {
        // An action that is none of these three changes nothing and goes straight on to the
        // listing.
        if (options.action == QStringLiteral("add")) {
            app::Terminal terminal;
            terminal.name = options.name;
            // Only a new terminal has its gaps filled, with the default port, TCP and both roles;
            // a missing address goes on as an empty string. The edit below passes the optionals on
            // unfilled, so that a value not given stays distinguishable from one that was.
            terminal.settings.ipAddress = options.ip.value_or(QString());
            terminal.settings.port = options.port.value_or(app::TerminalSettings::kDefaultPort);
            terminal.settings.useTcp = options.tcp.value_or(true);
            terminal.role = options.role.value_or(app::TerminalRole::Both);
            app::addTerminal(store, terminal);
        } else if (options.action == QStringLiteral("edit")) {
            app::editTerminal(
                store, options.name,
                app::TerminalEdit{options.newName, options.ip, options.port, options.tcp, options.role});
        } else if (options.action == QStringLiteral("remove")) {
            app::removeTerminal(store, options.name);
        }
    } catch (const std::invalid_argument& e) {
        // This type is caught ahead of its base std::exception, so its message is printed alone,
        // while other failures are introduced as a problem with storing.
        console.error(QString::fromUtf8(e.what()));
        return 1;
    } catch (const std::exception& e) {
        console.error(QStringLiteral("the terminals could not be stored: ") + QString::fromUtf8(e.what()));
        return 1;
    }
    // As stored now, with what another process stored meanwhile.
    const std::vector<app::Terminal> terminals = app::storedTerminals(store);
    qsizetype nameWidth = 0;
    qsizetype addressWidth = 0;
    for (const app::Terminal& terminal : terminals) {
        nameWidth = std::max(nameWidth, terminal.name.size());
        addressWidth =
            std::max(addressWidth, terminal.settings.ipAddress.size() + 1 + terminal.settings.port.size());
    }
    QString table;
    for (const app::Terminal& terminal : terminals) {
        table += terminal.name.leftJustified(nameWidth) + QStringLiteral("  ") +
                 (terminal.settings.ipAddress + u':' + terminal.settings.port).leftJustified(addressWidth) +
                 QStringLiteral("  ") +
                 (terminal.settings.useTcp ? QStringLiteral("TCP") : QStringLiteral("UDP")) +
                 QStringLiteral("  ") + app::terminalRoleText(terminal.role) + u'\n';
    }
    console.print(table);
    return 0;
}

// Both parameters are references that are still read after the first co_await, so the caller must
// keep the objects alive until the task has finished.
QCoro::Task<std::optional<DeviceOptions>> storedTerminalOptions(const DeviceOptions& options,
                                                                const Console& console) {
    app::LocalStorageService store;
    try {
        co_await store.init();
    } catch (const std::exception& e) {
        console.error(QStringLiteral("the local store could not be opened: ") + QString::fromUtf8(e.what()));
        co_return std::nullopt;
    }
    const std::optional<app::Terminal> terminal =
        app::findTerminal(app::storedTerminals(store), options.terminal.value_or(QString()));
    if (!terminal) {
        console.error(
            QStringLiteral("there is no terminal named \"%1\" (\"pelodex-cli terminals\" lists them)")
                .arg(options.terminal.value_or(QString())));
        co_return std::nullopt;
    }
    // The store keeps the port as text, so it is turned into a number here, before a device
    // command can use it.
    const std::optional<int> port = app::terminalPortNumber(terminal->settings.port);
    if (!port) {
        console.error(QStringLiteral("the stored port \"%1\" of %2 is not a number from 1 to 65535")
                          .arg(terminal->settings.port, terminal->name));
        co_return std::nullopt;
    }
    // Starting from a copy keeps every other option as the caller gave it; only address, port and
    // transport are replaced. The transport flag is inverted, as the store notes TCP and the
    // options note UDP.
    DeviceOptions resolved = options;
    resolved.ip = terminal->settings.ipAddress;
    resolved.port = *port;
    resolved.udp = !terminal->settings.useTcp;
    co_return resolved;
}

void warnOfStoreDamage(app::LocalStorageService& store, const Console& console) {
    // When store() gives null there is nothing to take notes from, and the call ends without
    // output.
    if (!store.store()) {
        return;
    }
    for (const QString& note : store.store()->takeNotes()) {
        console.err(("warning: " + note + u'\n').toStdString());
    }
}

} // namespace cli
