#include "CliArguments.h"

#include <cmath>

namespace cli {
namespace {

const QStringList kCommands{QStringLiteral("info"), QStringLiteral("users"), QStringLiteral("attendance")};

ParsedArguments failure(const QString& error) {
    ParsedArguments parsed;
    parsed.error = error;
    return parsed;
}

} // namespace

QString usage() {
    return QStringLiteral(
        "usage: pelodex-cli device info|users|attendance --ip ADDRESS [--port 4370] [--udp]\n"
        "                  [--timeout SECONDS] [--verbose]\n"
        "\n"
        "Reads the terminal's counters (info), users or punches (attendance) and\n"
        "prints them as JSON. --timeout bounds the TCP connection and every wait\n"
        "for a reply; --verbose writes the debug log to standard error.\n");
}

ParsedArguments parseArguments(const QStringList& arguments) {
    if (arguments.contains(QStringLiteral("--help")) || arguments.contains(QStringLiteral("-h"))) {
        ParsedArguments parsed;
        parsed.help = true;
        return parsed;
    }
    if (arguments.isEmpty() || arguments.first() != QStringLiteral("device")) {
        return failure(arguments.isEmpty() ? QStringLiteral("missing command")
                                           : QStringLiteral("unknown command: ") + arguments.first());
    }
    if (arguments.size() < 2 || !kCommands.contains(arguments.at(1))) {
        return failure(arguments.size() < 2
                           ? QStringLiteral("missing device command (info, users, attendance)")
                           : QStringLiteral("unknown device command: ") + arguments.at(1));
    }
    DeviceOptions options;
    options.command = arguments.at(1);

    for (qsizetype i = 2; i < arguments.size(); ++i) {
        QString name = arguments.at(i);
        std::optional<QString> value;
        const qsizetype equals = name.indexOf(QLatin1Char('='));
        if (name.startsWith(QStringLiteral("--")) && equals > 0) {
            value = name.mid(equals + 1);
            name = name.left(equals);
        }
        const auto takeValue = [&]() -> std::optional<QString> {
            if (value) {
                return value;
            }
            if (i + 1 < arguments.size()) {
                return arguments.at(++i);
            }
            return std::nullopt;
        };

        if (name == QStringLiteral("--udp") || name == QStringLiteral("--verbose")) {
            if (value) {
                return failure(name + QStringLiteral(" takes no value"));
            }
            (name == QStringLiteral("--udp") ? options.udp : options.verbose) = true;
        } else if (name == QStringLiteral("--ip")) {
            const auto ip = takeValue();
            if (!ip || ip->trimmed().isEmpty()) {
                return failure(QStringLiteral("--ip needs an address"));
            }
            options.ip = *ip;
        } else if (name == QStringLiteral("--port")) {
            const auto text = takeValue();
            bool ok = false;
            const int port = text ? text->toInt(&ok) : 0;
            if (!ok || port < 1 || port > 65535) {
                return failure(QStringLiteral("bad port: ") + text.value_or(QString()) +
                               QStringLiteral(" (1 to 65535)"));
            }
            options.port = port;
        } else if (name == QStringLiteral("--timeout")) {
            const auto text = takeValue();
            bool ok = false;
            const double seconds = text ? text->toDouble(&ok) : 0;
            if (!ok || !std::isfinite(seconds) || seconds <= 0 || seconds > 86400) {
                return failure(QStringLiteral("bad timeout: ") + text.value_or(QString()) +
                               QStringLiteral(" (seconds, above 0)"));
            }
            options.timeoutSeconds = seconds;
        } else {
            return failure(QStringLiteral("unknown argument: ") + arguments.at(i));
        }
    }
    if (options.ip.isEmpty()) {
        return failure(QStringLiteral("--ip is required"));
    }
    ParsedArguments parsed;
    parsed.options = options;
    return parsed;
}

} // namespace cli
