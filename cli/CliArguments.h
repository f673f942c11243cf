#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace cli {

// What "pelodex-cli device <command> ..." asks for.
struct DeviceOptions {
    QString command; // "info", "users" or "attendance"
    QString ip;
    int port = 4370;
    bool udp = false;
    std::optional<double> timeoutSeconds;
    bool verbose = false;
};

struct ParsedArguments {
    std::optional<DeviceOptions> options;
    bool help = false;
    QString error; // set when the arguments are bad
};

// The arguments after the program name.
ParsedArguments parseArguments(const QStringList& arguments);

QString usage();

} // namespace cli
