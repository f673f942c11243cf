// pelodex-cli: reads a terminal from the command line.
//
//   pelodex-cli device info|users|attendance --ip ADDRESS [--port 4370] [--udp]
//                      [--timeout SECONDS] [--verbose]
//
// Exit codes: 0 success, 1 terminal unreachable / session refused / read
// failed, 2 bad arguments, 130 stopped by SIGINT or SIGTERM (after the
// terminal's buffer is released and the session closed).

#include "cli/CliArguments.h"
#include "cli/DeviceCommand.h"
#include "cli/ProgressLine.h"
#include "cli/StopSignals.h"
#include "kit/DebugLog.h"

#include <QCoreApplication>
#include <QTimer>
#include <cstdio>
#include <optional>

namespace {

void write(std::FILE* stream, const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fflush(stream);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const cli::ParsedArguments parsed = cli::parseArguments(QCoreApplication::arguments().mid(1));
    if (parsed.help) {
        write(stdout, cli::usage().toStdString());
        return 0;
    }
    if (!parsed.options) {
        write(stderr, ("error: " + parsed.error + "\n\n" + cli::usage()).toStdString());
        return 2;
    }
    kit::DebugLog::setEnabled(parsed.options->verbose);

    cli::DeviceCommand command(*parsed.options);
    cli::ProgressLine progress;
    command.onProgress = [&progress](const device::ReadProgress& state) {
        progress.show(state);
    };
    cli::StopSignals stop([&command] { command.cancel(); });

    std::optional<QCoro::Task<>> running;
    auto runner = [&command, &progress]() -> QCoro::Task<> {
        const cli::CommandOutcome outcome = co_await command.run();
        progress.clear();
        write(stdout, outcome.out);
        if (!outcome.error.empty()) {
            write(stderr, outcome.error + "\n");
        }
        QCoreApplication::exit(outcome.exitCode);
    };
    QTimer::singleShot(0, &app, [&] { running.emplace(runner()); });
    return app.exec();
}
