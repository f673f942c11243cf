// pelodex-cli: the command line of Pelodex.
//
//   pelodex-cli login --email ADDRESS              (password on standard input)
//   pelodex-cli settings [--ip ADDRESS] [--port N] [--tcp|--udp]
//   pelodex-cli sync --from YYYY-MM-DD --to YYYY-MM-DD [--staff STAFF_ID] [--dry-run] [--json]
//   pelodex-cli history [--json | --repair]          (every upload attempt, newest first)
//   pelodex-cli device info|users|attendance --ip ADDRESS [--port 4370] [--udp] [--timeout SECONDS]
//
// Exit codes: 0 done, 1 failed or refused (one "error: ..." line on standard
// error), 2 bad arguments, 3 upload outcome unknown (the punches were sent
// and no answer came), 130 stopped by SIGINT or SIGTERM (after the
// terminal's buffer is released and the session closed; nothing half-read is
// uploaded; an upload stopped after its punches were sent is recorded as
// unknown). Standard output that cannot be written (closed, or a pipe whose
// reader is gone) is a failure too: "sync" then uploads nothing.

#include "app/services/ApiConfig.h"
#include "app/services/CurlTransport.h"
#include "app/services/LocalStorageService.h"
#include "app/services/UploadHistory.h"
#include "cli/CliArguments.h"
#include "cli/CliContext.h"
#include "cli/DeviceCommand.h"
#include "cli/HistoryCommand.h"
#include "cli/LoginCommand.h"
#include "cli/ProgressLine.h"
#include "cli/SecretInput.h"
#include "cli/SettingsCommand.h"
#include "cli/StopSignals.h"
#include "cli/SyncCommand.h"
#include "kit/BackgroundWork.h"
#include "kit/DebugLog.h"

#include <QCoreApplication>
#include <QTimer>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>

#ifndef _WIN32
#include <csignal>
#include <fcntl.h>
#include <unistd.h>
#else
#include <fcntl.h>
#include <io.h>
#define isatty _isatty
#define fileno _fileno
#endif

namespace {

// The first error of a write to standard output; 0 while none failed.
int g_outputError = 0;

bool write(std::FILE* stream, std::string_view text) {
    errno = 0;
    const bool whole = std::fwrite(text.data(), 1, text.size(), stream) == text.size();
    return std::fflush(stream) == 0 && whole;
}

void writeOut(std::string_view text) {
    if (!write(stdout, text) && g_outputError == 0) {
        g_outputError = errno != 0 ? errno : EIO;
    }
}

#ifndef _WIN32
// A standard stream the program was started without gets /dev/null opened
// for reading in its place: nothing the program opens later takes its
// number, and a write to it fails as it should.
void holdClosedStandardStreams() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
            const int held = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
            if (held >= 0 && held != fd) {
                ::dup2(held, fd);
                ::close(held);
            }
        }
    }
}
#endif

// The server the build talks to. The demo variant of the program in a build
// with tests is built against the local stand-in instead.
app::ApiConfig serverConfig() {
#ifdef PELODEX_CLI_DEMO_SERVER
    app::ApiConfig config;
    config.baseAddress = app::ApiConfig::withDemoServerPort(QUrl(QStringLiteral(PELODEX_CLI_DEMO_SERVER)));
    config.extraCaCertificates = QSslCertificate::fromPath(QStringLiteral(PELODEX_CLI_DEMO_CA), QSsl::Pem);
    return config;
#else
    return app::ApiConfig::fromBuild();
#endif
}

QCoro::Task<int> runAccountCommand(const cli::ParsedArguments& parsed, cli::Console& console,
                                   cli::Cancellation& cancellation) {
    app::LocalStorageService store;
    try {
        co_await store.init();
    } catch (const std::exception& e) {
        console.error(QStringLiteral("the local store could not be opened: ") + QString::fromUtf8(e.what()));
        co_return 1;
    }
    cli::warnOfStoreDamage(store, console);
    if (parsed.settings) {
        co_return cli::runSettings(*parsed.settings, store, console);
    }
    if (parsed.terminals) {
        co_return cli::runTerminals(*parsed.terminals, store, console);
    }
    if (parsed.history) {
        co_return cli::runHistory(*parsed.history, app::UploadHistory::besideStore(store), console);
    }
    app::CurlTransport transport;
    cli::CliContext context{store, transport, serverConfig(), console, cancellation, nullptr};
    if (parsed.login) {
        const bool typed = isatty(fileno(stdin)) != 0;
        if (typed) {
            write(stderr, "Password: ");
        }
        const std::optional<QString> password =
            cli::readSecretLine(fileno(stdin), [] { return cli::StopSignals::received(); });
        if (typed) {
            write(stderr, "\n");
        }
        if (cli::StopSignals::received()) {
            console.error(QStringLiteral("cancelled; nothing was stored"));
            co_return cli::kCancelledExitCode;
        }
        cli::LoginCommand command(*parsed.login, password.value_or(QString()), context);
        co_return co_await command.run();
    }
    cli::SyncCommand command(*parsed.sync, context);
    co_return co_await command.run();
}

} // namespace

int main(int argc, char** argv) {
#ifndef _WIN32
    holdClosedStandardStreams();
    // A reader that went away is a failed write, said and exited with 1,
    // not a silent death.
    std::signal(SIGPIPE, SIG_IGN);
#else
    // What the commands print is the same bytes on every system: no CR is
    // put before each LF, on standard error (read by cron mails and log
    // files) as on standard output.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
#endif
    QCoreApplication app(argc, argv);
    const cli::ParsedArguments parsed = cli::parseArguments(QCoreApplication::arguments().mid(1));
    if (parsed.help) {
        write(stdout, cli::usage().toStdString());
        return 0;
    }
    if (!parsed.options && !parsed.login && !parsed.settings && !parsed.sync && !parsed.history &&
        !parsed.terminals) {
        write(stderr, ("error: " + parsed.error + "\n\n" + cli::usage()).toStdString());
        return 2;
    }
    kit::DebugLog::setEnabled(parsed.verbose());

    cli::Console console;
    console.out = writeOut;
    console.outputFailure = []() -> std::optional<QString> {
        if (g_outputError == 0) {
            return std::nullopt;
        }
        return QString::fromLocal8Bit(std::strerror(g_outputError));
    };
    console.err = [](std::string_view text) {
        write(stderr, text);
    };
    cli::Cancellation cancellation;

    std::optional<cli::DeviceCommand> device;
    cli::ProgressLine progress;
    const auto makeDevice = [&](const cli::DeviceOptions& options) {
        device.emplace(options);
        device->onProgress = [&progress](const device::ReadProgress& state) {
            progress.show(state);
        };
        device->out = console.out;
    };
    if (parsed.options && !parsed.options->terminal) {
        makeDevice(*parsed.options);
    }
    cli::StopSignals stop([&] {
        cancellation.cancel();
        if (device) {
            device->cancel();
        }
    });

    std::optional<QCoro::Task<>> running;
    auto runner = [&]() -> QCoro::Task<> {
        // Whatever a command raises ends here, with its one error line: the
        // program never waits on a command that failed this way.
        int exitCode = 1;
        try {
            if (parsed.options && parsed.options->terminal) {
                // A stored terminal: its address, port and transport.
                const std::optional<cli::DeviceOptions> options =
                    co_await cli::storedTerminalOptions(*parsed.options, console);
                if (!options) {
                    QCoreApplication::exit(1);
                    co_return;
                }
                if (!cancellation.isCancelled()) {
                    makeDevice(*options);
                }
            }
            if (parsed.options && !device) {
                console.error(QStringLiteral("cancelled"));
                exitCode = cli::kCancelledExitCode;
            } else if (device) {
                const cli::CommandOutcome outcome = co_await device->run();
                progress.clear();
                console.out(outcome.out);
                if (!outcome.error.empty()) {
                    write(stderr, outcome.error + "\n");
                }
                exitCode = outcome.exitCode;
            } else {
                exitCode = co_await runAccountCommand(parsed, console, cancellation);
            }
            // sync decides this itself: once the upload is done its exit
            // code is the upload's outcome.
            if (const auto failure = console.outputFailed(); failure && exitCode == 0 && !parsed.sync) {
                console.error(QStringLiteral("standard output could not be written: ") + *failure);
                exitCode = 1;
            }
        } catch (const std::exception& e) {
            console.error(QString::fromUtf8(e.what()));
            exitCode = 1;
        } catch (...) {
            console.error(QStringLiteral("the command failed unexpectedly"));
            exitCode = 1;
        }
        QCoreApplication::exit(exitCode);
    };
    QTimer::singleShot(0, &app, [&] { running.emplace(runner()); });
    const int exitCode = app.exec();
    // What the command started and did not see end (a check stopped by a
    // cancel, a request still on its way) ends with its owner; let it
    // resume and free its frames before the application object goes.
    if (!running || running->isReady()) {
        device.reset();
    }
    kit::finishBackgroundWork();
    return exitCode;
}
