/*
 * Turns the arguments of pelodex-cli into a ParsedArguments holding an error text, a request for
 * help or the options of one command. parseArguments picks a parser by the first argument. That
 * parser hands an OptionWalker a lambda, which recognises one option at a time, pulls its value
 * from the walker and stores it in the command's options. The lambda answers with an error text,
 * empty when the argument was taken. Required options are checked after the walk, when the whole
 * line has been seen. Nothing is printed here: error and usage texts go back to the caller.
 */
#include "CliArguments.h"

#include "app/logic/TerminalSettings.h"

#include <QRegularExpression>
#include <cmath>
#include <functional>

namespace cli {
namespace {

// parseDevice refuses any other word before it reads an option, so DeviceOptions::command holds
// one of these. The list is repeated by hand in the "missing device command" text.
const QStringList kDeviceCommands{QStringLiteral("info"), QStringLiteral("users"),
                                  QStringLiteral("attendance")};

// Fills in the error alone. The options read so far are dropped, so a caller cannot act on half a
// command line.
ParsedArguments failure(const QString& error) {
    ParsedArguments parsed;
    parsed.error = error;
    return parsed;
}

// Walks "--name value", "--name=value" and "--flag" arguments. `handle`
// gives an error text for a bad or unknown argument, or an empty text.
class OptionWalker {
public:
    // `first` is the index of the first option, after the command and its own words: 1 for login,
    // 2 for "device info", 3 for "terminals add NAME". The walker keeps a reference to the list,
    // which must outlive it.
    OptionWalker(const QStringList& arguments, qsizetype first) : m_arguments(arguments), m_next(first) {}

    // Calls `handle(name)` for each argument in turn; stops at the first
    // error and gives it.
    QString walk(const std::function<QString(const QString& name)>& handle) {
        // The position is a member and not a local variable because value() moves it on when it
        // takes the following argument.
        for (; m_next < m_arguments.size(); ++m_next) {
            m_name = m_arguments.at(m_next);
            // Without the reset, a flag after "--port=4370" would still seem to carry the value
            // 4370.
            m_inline.reset();
            // Only the first '=' splits, so a value may contain more of them:
            // "--add=12=2024-03-04T17:00:00/out" gives the name "--add" and the value
            // "12=2024-03-04T17:00:00/out". An argument that does not start with "--" stays whole.
            const qsizetype equals = m_name.indexOf(QLatin1Char('='));
            if (m_name.startsWith(QStringLiteral("--")) && equals > 0) {
                m_inline = m_name.mid(equals + 1);
                m_name = m_name.left(equals);
            }
            // The handler gets a reference to m_name. That holds while it runs, since value()
            // changes only m_next.
            if (QString error = handle(m_name); !error.isEmpty()) {
                return error;
            }
        }
        return {};
    }

    // Gives the value of the option being handled: the text after its '=', or else the next
    // argument, which then counts as used. Call it at most once per option, as a second call
    // without an inline value would take one argument more.
    std::optional<QString> value() {
        // An inline value may be empty: "--ip=" gives an empty text, not nullopt, so callers test
        // for both.
        if (m_inline) {
            return m_inline;
        }
        if (m_next + 1 < m_arguments.size()) {
            // The increment comes first, so m_next stands on the value and the loop in walk()
            // steps past it. With "--port 4370 --udp" the next name handled is "--udp". The
            // argument is taken whatever it starts with; judging it is left to the caller.
            return m_arguments.at(++m_next);
        }
        // The option was the last argument and had no '='.
        return std::nullopt;
    }
    bool hasInlineValue() const { return m_inline.has_value(); }
    // The argument as typed, with its "=value" part, for the "unknown argument" texts. It fits
    // only while value() has not been called for this option, because afterwards m_next may stand
    // on the value.
    QString current() const { return m_arguments.at(m_next); }

private:
    // A reference, not a copy; see the constructor.
    const QStringList& m_arguments;
    // Index of the argument being handled, or of its value once value() has taken one.
    qsizetype m_next;
    QString m_name;
    std::optional<QString> m_inline;
};

// The answer of a handler that has just set a flag: empty for "--udp", an error for "--udp=1". The
// flag is already set by then, which does no harm, as an error discards the options.
QString flagError(OptionWalker& walker, const QString& name) {
    return walker.hasInlineValue() ? name + QStringLiteral(" takes no value") : QString();
}

// --tcp, --udp, --ip and --port, as the settings and the terminals commands
// take them: the error, or an empty text once taken; nothing for any other
// option.
template <typename Options>
std::optional<QString> terminalAddressOption(OptionWalker& walker, const QString& name, Options& options) {
    // options.tcp is unset until one of the two flags is seen. That makes repeating the same flag
    // harmless, while the opposite one is refused in either order.
    if (name == QStringLiteral("--tcp") || name == QStringLiteral("--udp")) {
        const bool tcp = name == QStringLiteral("--tcp");
        if (options.tcp && *options.tcp != tcp) {
            return QStringLiteral("--tcp and --udp exclude each other");
        }
        options.tcp = tcp;
        return flagError(walker, name);
    }
    if (name == QStringLiteral("--ip")) {
        const auto ip = walker.value();
        const std::optional<QString> address = ip ? app::terminalIpAddress(*ip) : std::nullopt;
        if (!address) {
            return QStringLiteral("--ip needs an IPv4 address such as 192.168.1.201");
        }
        // Keeps the address as terminalIpAddress gives it back, not the text that was typed.
        options.ip = *address;
        return QString();
    }
    if (name == QStringLiteral("--port")) {
        const auto text = walker.value();
        const std::optional<int> port = text ? app::terminalPortNumber(*text) : std::nullopt;
        if (!port) {
            return QStringLiteral("bad port: ") + text.value_or(QString()) + QStringLiteral(" (1 to 65535)");
        }
        // The port is written back from the parsed number, so the stored text is plain decimal
        // digits however it was typed.
        options.port = QString::number(*port);
        return QString();
    }
    // Differs from an empty text: nullopt sends the caller on to its own options, while an empty
    // text ends the handling of this argument.
    return std::nullopt;
}

// Reads a day written as exactly YYYY-MM-DD, or gives nullopt.
std::optional<QDate> isoDay(const QString& text) {
    // The pattern settles the shape, so "2024-3-4" is refused here. It does not know the calendar:
    // "2024-02-30" matches and is caught by isValid() below.
    static const QRegularExpression pattern(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
    if (!pattern.match(text).hasMatch()) {
        return std::nullopt;
    }
    const QDate day = QDate::fromString(text, Qt::ISODate);
    return day.isValid() ? std::optional<QDate>(day) : std::nullopt;
}

// Parses "device COMMAND [options]". The terminal comes either from --ip or, by its stored name,
// from --terminal.
ParsedArguments parseDevice(const QStringList& arguments) {
    if (arguments.size() < 2 || !kDeviceCommands.contains(arguments.at(1))) {
        return failure(arguments.size() < 2
                           ? QStringLiteral("missing device command (info, users, attendance)")
                           : QStringLiteral("unknown device command: ") + arguments.at(1));
    }
    DeviceOptions options;
    options.command = arguments.at(1);
    OptionWalker walker(arguments, 2);
    const QString error = walker.walk([&](const QString& name) -> QString {
        // The conditional below yields a reference to the chosen field, so one assignment serves
        // both flags.
        if (name == QStringLiteral("--udp") || name == QStringLiteral("--verbose")) {
            (name == QStringLiteral("--udp") ? options.udp : options.verbose) = true;
            return flagError(walker, name);
        }
        if (name == QStringLiteral("--ip")) {
            const auto ip = walker.value();
            // Any text that is not blank passes here, unlike the --ip of settings and terminals,
            // which must be an IPv4 address. Refusing blanks also lets an empty options.ip mean
            // "not given" in the checks after the walk.
            if (!ip || ip->trimmed().isEmpty()) {
                return QStringLiteral("--ip needs an address");
            }
            options.ip = *ip;
            return {};
        }
        if (name == QStringLiteral("--terminal")) {
            const auto terminal = walker.value();
            if (!terminal || terminal->trimmed().isEmpty()) {
                return QStringLiteral("--terminal needs the name of a stored terminal");
            }
            options.terminal = terminal->trimmed();
            return {};
        }
        if (name == QStringLiteral("--port")) {
            const auto text = walker.value();
            const std::optional<int> port = text ? app::terminalPortNumber(*text) : std::nullopt;
            if (!port) {
                return QStringLiteral("bad port: ") + text.value_or(QString()) +
                       QStringLiteral(" (1 to 65535)");
            }
            // Kept as a number here, while terminalAddressOption stores the port as text.
            options.port = *port;
            return {};
        }
        if (name == QStringLiteral("--timeout")) {
            const auto text = walker.value();
            // Stays false when the value is missing, so that case ends in the same error as a text
            // that is no number.
            bool ok = false;
            const double seconds = text ? text->toDouble(&ok) : 0;
            if (!ok || !std::isfinite(seconds) || seconds <= 0 || seconds > 86400) {
                return QStringLiteral("bad timeout: ") + text.value_or(QString()) +
                       QStringLiteral(" (seconds, above 0)");
            }
            options.timeoutSeconds = seconds;
            return {};
        }
        return QStringLiteral("unknown argument: ") + walker.current();
    });
    if (!error.isEmpty()) {
        return failure(error);
    }
    // Together with the next check this leaves exactly one of the two, in whatever order they were
    // typed.
    if (options.terminal && !options.ip.isEmpty()) {
        return failure(QStringLiteral("--ip and --terminal exclude each other"));
    }
    if (options.ip.isEmpty() && !options.terminal) {
        return failure(QStringLiteral("--ip or --terminal is required"));
    }
    ParsedArguments parsed;
    parsed.options = options;
    return parsed;
}

ParsedArguments parseLogin(const QStringList& arguments) {
    LoginOptions options;
    OptionWalker walker(arguments, 1);
    const QString error = walker.walk([&](const QString& name) -> QString {
        if (name == QStringLiteral("--verbose")) {
            options.verbose = true;
            return flagError(walker, name);
        }
        if (name == QStringLiteral("--email")) {
            const auto email = walker.value();
            if (!email || email->isEmpty()) {
                return QStringLiteral("--email needs an address");
            }
            options.email = *email;
            return {};
        }
        // Answers with a fixed text because the "unknown argument" error below repeats the
        // argument whole, and for "--password=..." that would print the password. The prefix test
        // also covers spellings such as "--passwd". With "--password TEXT" the walk stops here,
        // before it reaches TEXT.
        if (name == QStringLiteral("--password") || name.startsWith(QStringLiteral("--pass"))) {
            return QStringLiteral("the password is read from standard input, never from the command line");
        }
        return QStringLiteral("unknown argument: ") + walker.current();
    });
    if (!error.isEmpty()) {
        return failure(error);
    }
    if (options.email.isEmpty()) {
        return failure(QStringLiteral("--email is required"));
    }
    ParsedArguments parsed;
    parsed.login = options;
    return parsed;
}

// No option is required: without any, the result carries no change, which the usage text describes
// as showing the settings.
ParsedArguments parseSettings(const QStringList& arguments) {
    SettingsOptions options;
    OptionWalker walker(arguments, 1);
    const QString error = walker.walk([&](const QString& name) -> QString {
        if (name == QStringLiteral("--verbose")) {
            options.verbose = true;
            return flagError(walker, name);
        }
        // Tried before the options of this command alone. The pointer-like test asks whether the
        // option was an address option at all; *taken then holds its error, or an empty text.
        if (const std::optional<QString> taken = terminalAddressOption(walker, name, options)) {
            return *taken;
        }
        if (name == QStringLiteral("--day-start")) {
            const auto text = walker.value();
            const std::optional<app::WorkDay> start = text ? app::WorkDay::fromText(*text) : std::nullopt;
            if (!start) {
                return QStringLiteral("--day-start needs a time of day HH:MM, 00:00 to 23:59");
            }
            options.dayStart = *start;
            return {};
        }
        if (name == QStringLiteral("--in-out")) {
            const auto text = walker.value();
            const std::optional<app::InOutFrom> from = text ? app::inOutFromName(*text) : std::nullopt;
            if (!from) {
                return QStringLiteral("--in-out needs alternate or terminal");
            }
            options.inOut = *from;
            return {};
        }
        return QStringLiteral("unknown argument: ") + walker.current();
    });
    if (!error.isEmpty()) {
        return failure(error);
    }
    ParsedArguments parsed;
    parsed.settings = options;
    return parsed;
}

ParsedArguments parseSync(const QStringList& arguments) {
    SyncOptions options;
    OptionWalker walker(arguments, 1);
    const QString error = walker.walk([&](const QString& name) -> QString {
        // A flag added to this condition needs an arm of its own in the conditional chain below,
        // whose last arm is dryRun: without one it would switch on the dry run.
        if (name == QStringLiteral("--verbose") || name == QStringLiteral("--dry-run") ||
            name == QStringLiteral("--json") || name == QStringLiteral("--csv") ||
            name == QStringLiteral("--include-held")) {
            (name == QStringLiteral("--verbose")        ? options.verbose
             : name == QStringLiteral("--json")         ? options.json
             : name == QStringLiteral("--csv")          ? options.csv
             : name == QStringLiteral("--include-held") ? options.includeHeld
                                                        : options.dryRun) = true;
            // Looked at after each flag, so the second of the two is refused whichever comes
            // first.
            if (options.json && options.csv) {
                return QStringLiteral("--json and --csv exclude each other");
            }
            return flagError(walker, name);
        }
        if (name == QStringLiteral("--from") || name == QStringLiteral("--to")) {
            const auto text = walker.value();
            const std::optional<QDate> day = text ? isoDay(*text) : std::nullopt;
            if (!day) {
                return QStringLiteral("bad date for %1: %2 (YYYY-MM-DD)").arg(name, text.value_or(QString()));
            }
            (name == QStringLiteral("--from") ? options.from : options.to) = *day;
            return {};
        }
        if (name == QStringLiteral("--staff")) {
            const auto text = walker.value();
            bool ok = false;
            // Accepts only the plain form of a number from 0 up. toLongLong runs first and sets
            // ok, which the next test reads: "abc" and a number too large for 64 bits fail there.
            // Writing the number back catches the rest: "007" becomes "7", which differs from the
            // text, and so do "+7" and " 7".
            if (!text || text->toLongLong(&ok) < 0 || !ok || QString::number(text->toLongLong()) != *text) {
                return QStringLiteral("--staff needs a staff member's id (a decimal number)");
            }
            options.staffId = *text;
            return {};
        }
        if (name == QStringLiteral("--without")) {
            const auto text = walker.value();
            if (!text || text->trimmed().isEmpty()) {
                return QStringLiteral("--without needs the name of a stored terminal");
            }
            // --without and --add collect, one entry for each use. For --from, --to and --staff
            // the last use wins.
            options.without.append(text->trimmed());
            return {};
        }
        if (name == QStringLiteral("--add")) {
            const auto text = walker.value();
            const auto punch = text ? app::parseHandPunchArgument(*text) : std::nullopt;
            if (!punch) {
                return QStringLiteral("--add needs STAFF_ID=YYYY-MM-DDTHH:MM:SS/in or .../out, such as "
                                      "12=2024-03-04T17:00:00/out");
            }
            options.add.push_back(*punch);
            return {};
        }
        return QStringLiteral("unknown argument: ") + walker.current();
    });
    if (!error.isEmpty()) {
        return failure(error);
    }
    // An invalid date means the option was not given, since isoDay lets only valid days through.
    if (!options.from.isValid() || !options.to.isValid()) {
        return failure(QStringLiteral("--from and --to are required"));
    }
    // Equal days are allowed and ask for a single day.
    if (options.from > options.to) {
        return failure(QStringLiteral("--from is after --to"));
    }
    ParsedArguments parsed;
    parsed.sync = options;
    return parsed;
}

// Parses "terminals [ACTION NAME] [options]". An empty action stands for the plain list.
ParsedArguments parseTerminals(const QStringList& arguments) {
    TerminalsOptions options;
    qsizetype first = 1;
    // An option in second place, as in "terminals --verbose", means there is no action, and the
    // walk starts at index 1.
    if (arguments.size() > 1 && !arguments.at(1).startsWith(QStringLiteral("--"))) {
        options.action = arguments.at(1);
        if (options.action != QStringLiteral("add") && options.action != QStringLiteral("edit") &&
            options.action != QStringLiteral("remove")) {
            return failure(
                QStringLiteral("unknown terminals command: %1 (add, edit, remove)").arg(options.action));
        }
        if (arguments.size() < 3 || arguments.at(2).startsWith(QStringLiteral("--"))) {
            return failure(QStringLiteral("terminals %1 needs the terminal's name").arg(options.action));
        }
        options.name = arguments.at(2);
        first = 3;
    }
    OptionWalker walker(arguments, first);
    const QString error = walker.walk([&](const QString& name) -> QString {
        if (name == QStringLiteral("--verbose")) {
            options.verbose = true;
            return flagError(walker, name);
        }
        // The list and remove take nothing but --verbose. This must stand before the address
        // options, which would otherwise be accepted and have no meaning there.
        if (options.action.isEmpty() || options.action == QStringLiteral("remove")) {
            return QStringLiteral("unknown argument: ") + walker.current();
        }
        if (const std::optional<QString> taken = terminalAddressOption(walker, name, options)) {
            return *taken;
        }
        if (name == QStringLiteral("--role")) {
            const auto text = walker.value();
            const auto role = text ? app::terminalRoleFromName(*text) : std::nullopt;
            if (!role) {
                return QStringLiteral("--role needs both, in or out");
            }
            options.role = *role;
            return {};
        }
        // With add, --name falls through to "unknown argument", as the name was already given by
        // position.
        if (name == QStringLiteral("--name") && options.action == QStringLiteral("edit")) {
            const auto text = walker.value();
            if (!text || text->trimmed().isEmpty()) {
                return QStringLiteral("--name needs the terminal's new name");
            }
            options.newName = text->trimmed();
            return {};
        }
        return QStringLiteral("unknown argument: ") + walker.current();
    });
    if (!error.isEmpty()) {
        return failure(error);
    }
    // Only add needs an address; for edit, an unset ip means it was not among the changes asked
    // for.
    if (options.action == QStringLiteral("add") && !options.ip) {
        return failure(QStringLiteral("terminals add needs --ip ADDRESS"));
    }
    ParsedArguments parsed;
    parsed.terminals = options;
    return parsed;
}

ParsedArguments parseHistory(const QStringList& arguments) {
    HistoryOptions options;
    OptionWalker walker(arguments, 1);
    const QString error = walker.walk([&](const QString& name) -> QString {
        // As in parseSync, the last arm of the chain below takes whatever the others do not name,
        // here verbose.
        if (name == QStringLiteral("--verbose") || name == QStringLiteral("--json") ||
            name == QStringLiteral("--repair")) {
            (name == QStringLiteral("--json")     ? options.json
             : name == QStringLiteral("--repair") ? options.repair
                                                  : options.verbose) = true;
            return flagError(walker, name);
        }
        return QStringLiteral("unknown argument: ") + walker.current();
    });
    if (!error.isEmpty()) {
        return failure(error);
    }
    if (options.repair && options.json) {
        return failure(QStringLiteral("--repair and --json cannot be used together"));
    }
    ParsedArguments parsed;
    parsed.history = options;
    return parsed;
}

} // namespace

// Each parser fills in one of these members, so at most one can be set. After an error or --help
// none is, and the answer is false.
bool ParsedArguments::verbose() const {
    return (options && options->verbose) || (login && login->verbose) || (settings && settings->verbose) ||
           (sync && sync->verbose) || (history && history->verbose) || (terminals && terminals->verbose);
}

// The literals join into one text, so each line needs its own "\n". Options, limits and defaults
// are written out by hand, and a change in a parser has to be repeated here.
QString usage() {
    return QStringLiteral(
        "usage: pelodex-cli login --email ADDRESS            (password on standard input)\n"
        "       pelodex-cli settings [--ip ADDRESS] [--port N] [--tcp|--udp]\n"
        "                            [--day-start HH:MM] [--in-out alternate|terminal]\n"
        "       pelodex-cli terminals [add NAME --ip ADDRESS [--port N] [--udp] [--role both|in|out]\n"
        "                             | edit NAME [--name NEW] [--ip ADDRESS] [--port N]\n"
        "                               [--tcp|--udp] [--role both|in|out] | remove NAME]\n"
        "       pelodex-cli sync --from YYYY-MM-DD --to YYYY-MM-DD [--staff STAFF_ID]\n"
        "                        [--dry-run] [--json | --csv] [--include-held] [--without NAME]...\n"
        "                        [--add STAFF_ID=YYYY-MM-DDTHH:MM:SS/in|out]...\n"
        "       pelodex-cli history [--json | --repair]\n"
        "       pelodex-cli device info|users|attendance --ip ADDRESS [--port 4370] [--udp]\n"
        "                          | --terminal NAME\n"
        "                          [--timeout SECONDS]\n"
        "Every command takes --verbose (the debug log on standard error).\n"
        "\n"
        "login     signs in with a server account and keeps it, as the sign-in screen does.\n"
        "settings  shows the terminal settings, or stores the ones given. --day-start\n"
        "          is when a work day starts (a punch before it belongs to the day\n"
        "          before; 00:00 by default); --in-out terminal takes check-in and\n"
        "          check-out from the terminal's keys, alternate (the default)\n"
        "          alternates in, out, in, out per staff member and work day.\n"
        "terminals lists the site's terminals, or adds, changes or removes one. The\n"
        "          first is the one settings --ip changes (\"Terminal 1\" until renamed);\n"
        "          a role of in or out makes every punch of that terminal a check-in\n"
        "          or a check-out.\n"
        "sync      reads the terminal's punches of the days from --from to --to (of one\n"
        "          staff member with --staff) whose user is linked to a staff member,\n"
        "          classifies them as check-ins and check-outs, prints them, and\n"
        "          uploads them (not with --dry-run). --json prints the upload's body,\n"
        "          --csv the classified punches as CSV (UTF-8 with a byte-order mark).\n"
        "          Each staff member's day to check before the upload (no check-out,\n"
        "          two punches less than 2 minutes apart, or a punch held back) gets\n"
        "          a \"note: ...\" line on standard error, unless it was marked as\n"
        "          checked and its punches are the same. A punch dated more than 10\n"
        "          minutes after this computer's clock, or on 2000-01-01 (a reset\n"
        "          clock), is held back from the upload unless --include-held.\n"
        "          --add adds a punch by hand for this run (repeatable), uploaded\n"
        "          like the others; punches added on the sync screen and not yet\n"
        "          uploaded go too. The table and the CSV say for each punch why it\n"
        "          is in or out.\n"
        "          Earlier uploads to the same server and account of overlapping days\n"
        "          (and staff) that were accepted, or whose outcome is unknown, are\n"
        "          named in \"warning: ...\" lines first (also with --dry-run; three,\n"
        "          then how many more); nothing is held back for them. One upload runs\n"
        "          at a time: while another one runs, sync stops at once. Nothing is\n"
        "          uploaded while the upload history cannot be read.\n"
        "          Every terminal is read at the same time; a punch found on two\n"
        "          (same user, same second) counts once. When one cannot be read,\n"
        "          nothing is uploaded: --without NAME leaves it out.\n"
        "history   lists every upload attempt, newest first, with its outcome\n"
        "          (accepted, refused, unknown or failed); --json as a JSON array.\n"
        "          --repair keeps a damaged history aside (pelodex.sqlite.damaged-TIME),\n"
        "          recovers the uploads it can into a new one and says how many.\n"
        "device    reads the terminal's counters (info), users or punches (attendance)\n"
        "          and prints them as JSON; --timeout bounds every wait.\n"
        "\n"
        "Exit codes: 0 done, 1 failed or refused (one \"error: ...\" line), 2 bad\n"
        "arguments, 3 outcome unknown (the punches were sent and no answer came: the\n"
        "server may have them; check before sending again), 130 stopped by Ctrl-C or\n"
        "SIGTERM (a stop during the read uploads nothing).\n");
}

// Expects the arguments without the program's name: the first one is the command.
ParsedArguments parseArguments(const QStringList& arguments) {
    // Help wins wherever it stands, even beside arguments that would be refused or in the place of
    // a value, as in "login --email --help".
    if (arguments.contains(QStringLiteral("--help")) || arguments.contains(QStringLiteral("-h"))) {
        ParsedArguments parsed;
        parsed.help = true;
        return parsed;
    }
    // Has to come before first(), which must not be called on an empty list.
    if (arguments.isEmpty()) {
        return failure(QStringLiteral("missing command"));
    }
    const QString& command = arguments.first();
    if (command == QStringLiteral("device")) {
        return parseDevice(arguments);
    }
    if (command == QStringLiteral("login")) {
        return parseLogin(arguments);
    }
    if (command == QStringLiteral("settings")) {
        return parseSettings(arguments);
    }
    if (command == QStringLiteral("sync")) {
        return parseSync(arguments);
    }
    if (command == QStringLiteral("history")) {
        return parseHistory(arguments);
    }
    if (command == QStringLiteral("terminals")) {
        return parseTerminals(arguments);
    }
    return failure(QStringLiteral("unknown command: ") + command);
}

} // namespace cli
