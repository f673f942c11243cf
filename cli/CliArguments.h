#pragma once

#include "app/logic/ClassificationSettings.h"
#include "app/logic/HandPunch.h"
#include "app/logic/Terminals.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace cli {

// What "pelodex-cli device <command> ..." asks for.
struct DeviceOptions {
    QString command; // "info", "users" or "attendance"
    QString ip;
    int port = 4370;
    bool udp = false;
    std::optional<QString> terminal; // a stored terminal by name instead of --ip
    std::optional<double> timeoutSeconds;
    bool verbose = false;
};

// "pelodex-cli login --email ADDRESS" (the password comes on standard input).
struct LoginOptions {
    QString email;
    bool verbose = false;
};

// "pelodex-cli settings [--ip ADDRESS] [--port N] [--tcp|--udp]
// [--day-start HH:MM] [--in-out alternate|terminal]": shows the settings when
// nothing is given, otherwise stores what is given.
struct SettingsOptions {
    std::optional<QString> ip;
    std::optional<QString> port;
    std::optional<bool> tcp;
    std::optional<app::WorkDay> dayStart;
    std::optional<app::InOutFrom> inOut;
    bool verbose = false;

    bool changes() const { return ip || port || tcp || dayStart || inOut; }
};

// "pelodex-cli terminals [add NAME --ip ADDRESS [--port N] [--udp|--tcp]
// [--role both|in|out] | edit NAME [--name NEW] [--ip ...] ... | remove NAME]".
struct TerminalsOptions {
    QString action; // empty: list; "add", "edit" or "remove"
    QString name;
    std::optional<QString> newName;
    std::optional<QString> ip;
    std::optional<QString> port;
    std::optional<bool> tcp;
    std::optional<app::TerminalRole> role;
    bool verbose = false;
};

// "pelodex-cli sync --from YYYY-MM-DD --to YYYY-MM-DD [--staff STAFF_ID]
// [--dry-run] [--json | --csv] [--include-held] [--add STAFF_ID=TIME/in|out]...".
struct SyncOptions {
    QDate from;
    QDate to;
    std::optional<QString> staffId;
    std::vector<app::HandPunchArgument> add; // punches added by hand for this run
    bool includeHeld = false;                // upload held-back punches too
    bool dryRun = false;
    bool json = false;
    bool csv = false;
    bool verbose = false;
    QStringList without; // stored terminals left out of the read (--without NAME)
};

// "pelodex-cli history [--json] [--repair]": the upload history, newest
// first, or its repair.
struct HistoryOptions {
    bool json = false;
    bool repair = false;
    bool verbose = false;
};

struct ParsedArguments {
    std::optional<DeviceOptions> options; // "device"
    std::optional<LoginOptions> login;
    std::optional<SettingsOptions> settings;
    std::optional<SyncOptions> sync;
    std::optional<HistoryOptions> history;
    std::optional<TerminalsOptions> terminals;
    bool help = false;
    QString error; // set when the arguments are bad

    bool verbose() const;
};

// The arguments after the program name.
ParsedArguments parseArguments(const QStringList& arguments);

QString usage();

} // namespace cli
