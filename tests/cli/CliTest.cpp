// pelodex-cli as a program, against the simulated terminal on 127.0.0.1
// (the real ping of the loopback address is used).

#include "cli/CliArguments.h"
#include "cli/DeviceCommand.h"
#include "cli/ProgressLine.h"
#include "device/model/AttendanceLog.h"
#include "tests/device/FakeProbe.h"
#include "tests/support/Await.h"
#include "tests/support/BuildPaths.h"
#include "tests/support/SimProcess.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <vector>

#ifndef _WIN32
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

using testsupport::SimProcess;
using Json = nlohmann::ordered_json;

namespace {

// Shared by runCli and by the tests that start the program themselves, so they exercise the same
// binary.
const QString kCli = testsupport::binaryPath(QStringLiteral("bin/pelodex-cli"));

// The exit code starts at -1, a value that no test here expects, so a run that never ended
// normally cannot pass for one that ended with 0, 1 or 2.
struct CliRun {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Runs the program to its end and hands back all that it wrote. QProcess collects both output
// channels while it waits, so a long output cannot block the child on a full pipe. The checks are
// EXPECT and not ASSERT, because GoogleTest's ASSERT macros return without a value and so only fit
// void functions.
CliRun runCli(const QStringList& arguments) {
    QProcess process;
    process.start(kCli, arguments);
    EXPECT_TRUE(process.waitForStarted(10000)) << process.errorString().toStdString();
    EXPECT_TRUE(process.waitForFinished(60000));
    // After a crash the value of exitCode() means nothing, so only a normal exit passes it on and
    // the rest becomes -1.
    return CliRun{process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
                  process.readAllStandardOutput(), process.readAllStandardError()};
}

// Fails early with a plain reason when the machine's ping is unusable, since otherwise each test
// would fail later with a puzzling reachability error. ASSERT leaves only this function, but
// GoogleTest does not run a test's body once SetUp has recorded a fatal failure.
void requireLoopbackPing() {
    QProcess ping;
    ping.start(QStringLiteral("ping"), {"-c", "1", "-W", "2", "127.0.0.1"});
    // The && keeps the second wait from being tried when ping could not be started. The exit
    // status and code are then looked at only if the process really ran to its end.
    const bool ran = ping.waitForStarted(5000) && ping.waitForFinished(10000);
    ASSERT_TRUE(ran && ping.exitStatus() == QProcess::NormalExit && ping.exitCode() == 0)
        << "the system ping of 127.0.0.1 does not work here; pelodex-cli checks reachability with it, so "
           "these tests cannot run";
}

// A data set with Latin-1 names, served by the simulator.
const char* kData = R"({
  "users": [
    {"uid": 1, "userId": "1", "name": "Jos\u00e9 Pe\u00f1a", "privilege": 14, "password": "1234", "cardNo": 0, "groupId": "1"},
    {"uid": 2, "userId": "22", "name": "Zo\u00eb", "privilege": 0, "password": "", "cardNo": 100002, "groupId": "1"},
    {"uid": 3, "userId": "7", "name": "", "privilege": 0, "password": "", "cardNo": 0, "groupId": "2"}
  ],
  "attendance": [
    {"uid": 2, "userId": "22", "timestamp": "2024-03-15T08:30:45", "state": 1, "type": 0},
    {"uid": 1, "userId": "1", "timestamp": "2024-02-29T23:59:59", "state": 1, "type": 1},
    {"uid": 3, "userId": "7", "timestamp": "2024-03-01T00:00:00", "state": 0, "type": 15}
  ]
})";

// Fixture for the tests that need a simulated terminal. Its parameter is the transport, true for
// TCP and false for UDP, so each TEST_P on it runs twice and has to hold for both.
class Cli : public ::testing::TestWithParam<bool> {
protected:
    // Writes the data set but starts no simulator, because each test picks its own simulator
    // arguments and calls start() or builds one itself. The local QFile closes when SetUp returns,
    // so the data is on disk before another process reads it.
    void SetUp() override {
        requireLoopbackPing();
        QFile file(dir.filePath("data.json"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(kData);
    }

    // May be called again within a test to get a terminal with other arguments. The new process
    // object is built before the assignment destroys the old one, so take the port from sim afresh
    // after each call, as device() does.
    void start(QStringList arguments = {}) {
        arguments << "--data" << dir.filePath("data.json");
        sim = std::make_unique<SimProcess>(arguments);
        sim->requireRunning();
    }

    // Needs a running simulator, since it asks sim for the port that belongs to the transport
    // under test. The extra arguments go last, after the address and the time-out.
    CliRun device(const QString& command, QStringList extra = {}) {
        QStringList arguments{"device",    command,  "--ip",
                              "127.0.0.1", "--port", QString::number(sim->port(tcp())),
                              "--timeout", "3"};
        // TCP is what the program uses when nothing is said, so only the UDP variant needs a flag.
        if (!tcp()) {
            arguments << "--udp";
        }
        return runCli(arguments + extra);
    }

    bool tcp() const { return GetParam(); }

    // Declared before sim so that it is destroyed after it: the directory with the data file
    // outlives the simulator that was started on it.
    QTemporaryDir dir;
    std::unique_ptr<SimProcess> sim;
};

// The generator turns the parameter into a name, so a failure is reported as
// Transport/Cli.UsersInUtf8/Udp and not with a bare index.
INSTANTIATE_TEST_SUITE_P(Transport, Cli, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Tcp" : "Udp"; });

// The expected punches are derived from the same text that the simulator was given, so the test
// checks values, renamed fields (userId is printed as id) and the order of the punches without a
// second copy of the data.
TEST_P(Cli, AttendancePrintsThePunchesServed) {
    start();
    const CliRun run = device("attendance");
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(run.err.isEmpty()) << run.err.toStdString();
    EXPECT_FALSE(run.out.contains('\r')) << "lines end in LF alone, as on every system";
    const Json printed = Json::parse(run.out.toStdString());
    const Json served = Json::parse(kData)["attendance"];
    // Fatal on purpose: the loop below uses one index for both arrays and would run past the
    // shorter one.
    ASSERT_EQ(printed.size(), served.size());
    for (size_t i = 0; i < printed.size(); ++i) {
        // Json is the ordered kind, whose objects compare as sequences, so the keys have to be
        // printed in this order too.
        const Json expected = {{"uid", served[i]["uid"]},
                               {"id", served[i]["userId"]},
                               {"state", served[i]["state"]},
                               {"timestamp", served[i]["timestamp"]},
                               {"type", served[i]["type"]}};
        EXPECT_EQ(printed[i], expected) << printed[i].dump();
    }
}

TEST_P(Cli, UsersInUtf8) {
    start();
    const CliRun run = device("users");
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const Json printed = Json::parse(run.out.toStdString());
    ASSERT_EQ(printed.size(), 3u);
    // Comparing the dumped text pins the order of the keys and the type of each value at once: uid
    // is a number, userid a text. The names in kData are JSON escapes, while dump() writes plain
    // UTF-8, which is what the literal holds.
    EXPECT_EQ(printed[0].dump(), R"({"uid":1,"userid":"1","name":"José Peña","role":14,"group_id":"1",)"
                                 R"("password":"1234","cardno":0})");
    EXPECT_EQ(printed[1]["name"], "Zoë");
    // A user without a name gets one made from the user id and not from the uid: this user has uid
    // 3 and userId "7", hence NN-7.
    EXPECT_EQ(printed[2]["name"], "NN-7");
    EXPECT_EQ(printed[2]["role"], 0);
}

// Runs with both sizes of the counters reply. With the shorter one the two face counters are null,
// yet their keys stay, so a reader of the JSON finds the same 13 keys either way.
TEST_P(Cli, InfoIsTheCounterMap) {
    struct Case {
        const char* countersSize;
        bool faces;
    };
    for (const Case c : {Case{"92", true}, Case{"80", false}}) {
        SCOPED_TRACE(c.countersSize);
        start({"--counters-size", c.countersSize});
        const CliRun run = device("info");
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
        const Json printed = Json::parse(run.out.toStdString());
        std::vector<std::string> keys;
        for (const auto& item : printed.items()) {
            keys.push_back(item.key());
        }
        // A vector comparison, so the order counts as well; ordered_json keeps the keys as they
        // stood in the printed text.
        EXPECT_EQ(keys, (std::vector<std::string>{"users", "fingers", "records", "dummy", "cards",
                                                  "fingersCap", "usersCap", "recCap", "fingersAv", "usersAv",
                                                  "recAv", "faces", "facesCap"}));
        EXPECT_EQ(printed["users"], 3);
        EXPECT_EQ(printed["records"], 3);
        // For size 92 both sides are false (a value is there), for size 80 both are true (null).
        EXPECT_EQ(printed["faces"].is_null(), !c.faces);
        EXPECT_EQ(printed["facesCap"].is_null(), !c.faces);
    }
}

// The contract for a failed command: exit code 1, nothing on standard output, and one line on
// standard error that starts with "error: " and names the cause. A script can then rely on
// standard output being either complete JSON or empty.
TEST_P(Cli, FailuresExitWithOneErrorLine) {
    struct Case {
        const char* name;
        QStringList simArguments;
        const char* command;
        std::string error;
    };
    // Command 1503 is failed for both attendance and users, since each of them reads a table and
    // has to report the failure the same way; info fails on a command of its own.
    const Case cases[] = {
        {"session refused", {"--require-auth", "--refuse-auth"}, "attendance", "refused the session"},
        {"read fails",
         {"--fail-on", "1503"},
         "attendance",
         "sent a reply that cannot be read (RWB Not supported)"},
        {"users read fails",
         {"--fail-on", "1503"},
         "users",
         "sent a reply that cannot be read (RWB Not supported)"},
        {"counters refused",
         {"--fail-on", "50"},
         "info",
         "sent a reply that cannot be read (Can't read sizes)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh simulator for each row, so the fault set up for one case does not reach the
        // next.
        start(c.simArguments);
        const CliRun run = device(c.command);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_TRUE(run.out.isEmpty()) << run.out.toStdString();
        const std::string err = run.err.toStdString();
        EXPECT_TRUE(err.starts_with("error: ")) << err;
        EXPECT_NE(err.find(c.error), std::string::npos) << err;
        // One line feed in total means that the message ends its line and holds no break inside.
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    }
}

// The run without the flag comes first as the control: its standard error has to be empty. With
// the flag the log appears there, and standard output must still parse as the same three users, so
// log lines never mix with the JSON.
TEST_P(Cli, VerboseWritesTheDebugLogToStandardError) {
    start();
    const CliRun quiet = device("users");
    EXPECT_TRUE(quiet.err.isEmpty());
    const CliRun verbose = device("users", {"--verbose"});
    ASSERT_EQ(verbose.exitCode, 0);
    EXPECT_TRUE(verbose.err.contains("✅ Connection Success")) << verbose.err.toStdString();
    EXPECT_TRUE(verbose.err.contains("✅ Successfully retrieved 3 users."));
    EXPECT_EQ(Json::parse(verbose.out.toStdString()).size(), 3u);
}

#ifndef _WIN32
// Standard output closed, or a pipe whose reader went away: the program is
// not killed by SIGPIPE but says so in one error line and exits with 1.
TEST_P(Cli, OutputThatCannotBeWrittenExitsOneWithOneErrorLine) {
    // This test forks by itself instead of calling runCli, because QProcess keeps a reader on the
    // child's standard output, and the point here is to have none.
    start();
    QStringList arguments{"device",    "users",  "--ip",
                          "127.0.0.1", "--port", QString::number(sim->port(tcp())),
                          "--timeout", "3"};
    if (!tcp()) {
        arguments << "--udp";
    }
    // The two cases fail differently in the system: writing to a closed descriptor gives an error,
    // while writing to a pipe without a reader also raises SIGPIPE, which ends a process that does
    // not deal with it.
    for (const bool closed : {true, false}) {
        SCOPED_TRACE(closed ? "standard output closed" : "reader gone");
        int out[2];
        int err[2];
        ASSERT_EQ(pipe(out), 0);
        ASSERT_EQ(pipe(err), 0);
        close(out[0]); // nobody will read what is written
        const std::string cliPath = kCli.toStdString();
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Standard error is redirected in both cases, because the parent reads the error line
            // from this pipe.
            dup2(err[1], 2);
            if (closed) {
                close(1);
            } else {
                dup2(out[1], 1);
            }
            std::vector<std::string> texts{"pelodex-cli"};
            std::vector<char*> argv;
            for (const QString& argument : arguments) {
                texts.push_back(argument.toStdString());
            }
            // Pointers are taken only after all texts are in place. Taking them while texts still
            // grows would leave them dangling, since a vector moves its strings when it
            // reallocates.
            for (auto& text : texts) {
                argv.push_back(text.data());
            }
            argv.push_back(nullptr);
            execv(cliPath.c_str(), argv.data());
            // Reached only if execv failed. _exit leaves without running the exit handlers or
            // flushing the buffers that the child inherited from the test process, and 127 differs
            // from the expected 1, so a program that could not be started fails the test.
            _exit(127);
        }
        // The parent has to give up its own write ends. As long as it held err[1] open, the read
        // loop below would never see the end of the stream.
        close(out[1]);
        close(err[1]);
        std::string errors;
        char buffer[512];
        // Reading until the stream ends comes before waitpid, so the child cannot hang on a full
        // pipe while the parent waits for it.
        for (ssize_t got; (got = read(err[0], buffer, sizeof buffer)) > 0;) {
            errors.append(buffer, static_cast<std::size_t>(got));
        }
        close(err[0]);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        // A child killed by SIGPIPE shows up here, before its exit code is looked at, which is
        // meaningful only after a normal exit.
        ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
        EXPECT_EQ(WEXITSTATUS(status), 1);
        EXPECT_TRUE(errors.starts_with("error: standard output could not be written: ")) << errors;
        EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
    }
}
#endif

// The reachability check fails: nothing is sent, exit 1 with the error.
TEST(DeviceCommand, UnreachableTerminal) {
    auto probe = std::make_shared<testsupport::FakeProbe>(false);
    cli::DeviceOptions options;
    options.command = "attendance";
    options.ip = "127.0.0.1";
    cli::DeviceCommand command(options, probe);
    const cli::CommandOutcome outcome = testsupport::await(command.run());
    EXPECT_EQ(outcome.exitCode, 1);
    EXPECT_TRUE(outcome.out.empty());
    EXPECT_EQ(outcome.error,
              "error: The terminal at 127.0.0.1 did not answer a ping. Check that it is switched "
              "on and on the network, and its address in Settings.");
    // The whole list is compared, so one ping and nothing else went through the probe.
    EXPECT_EQ(probe->calls, QStringList{"ping 127.0.0.1"});
}

// Each row is tried twice: on the parser in this process, which must yield no options, and on the
// program, which must exit with 2 and show its usage. Code 2 keeps a wrong command line apart from
// a failed command, which exits with 1.
TEST(CliArguments, BadArgumentsExitWithUsage) {
    const QStringList cases[] = {
        {"device", "attendance"},                                   // no --ip
        {"device", "attendance", "--ip"},                           // no address
        {"device", "fingerprints", "--ip", "127.0.0.1"},            // unknown device command
        {"devices", "attendance", "--ip", "127.0.0.1"},             // unknown command
        {},                                                         // nothing
        {"device", "info", "--ip", "127.0.0.1", "--port", "70000"}, // port out of range
        {"device", "info", "--ip", "127.0.0.1", "--port", "abc"},
        {"device", "info", "--ip", "127.0.0.1", "--port", "+4370"},
        {"device", "info", "--ip", "127.0.0.1", "--timeout", "0"},
        {"device", "info", "--ip", "127.0.0.1", "--colour"},
    };
    for (const QStringList& arguments : cases) {
        SCOPED_TRACE(arguments.join(' ').toStdString());
        EXPECT_FALSE(cli::parseArguments(arguments).options);
        const CliRun run = runCli(arguments);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_TRUE(run.err.startsWith("error: ")) << run.err.toStdString();
        EXPECT_TRUE(run.err.contains("pelodex-cli device info|users|attendance")) << run.err.toStdString();
        EXPECT_TRUE(run.out.isEmpty());
    }
}

// Covers both spellings of an option with a value, "--port=4371" and "--timeout 2.5", and then the
// defaults of a command line that gives only the address.
TEST(CliArguments, Options) {
    const auto parsed = cli::parseArguments(
        {"device", "users", "--ip", "127.0.0.9", "--port=4371", "--udp", "--timeout", "2.5", "--verbose"});
    ASSERT_TRUE(parsed.options) << parsed.error.toStdString();
    EXPECT_EQ(parsed.options->command, "users");
    EXPECT_EQ(parsed.options->ip, "127.0.0.9");
    EXPECT_EQ(parsed.options->port, 4371);
    EXPECT_TRUE(parsed.options->udp);
    // An exact comparison is fine here, because 2.5 has an exact binary representation.
    EXPECT_EQ(parsed.options->timeoutSeconds, 2.5);
    EXPECT_TRUE(parsed.options->verbose);

    const auto defaults = cli::parseArguments({"device", "info", "--ip", "127.0.0.9"});
    ASSERT_TRUE(defaults.options);
    EXPECT_EQ(defaults.options->port, 4370);
    EXPECT_FALSE(defaults.options->udp);
    // A time-out that was not given stays empty instead of becoming a number, so later code can
    // tell the two apart.
    EXPECT_FALSE(defaults.options->timeoutSeconds);
}

} // namespace

namespace {

#ifndef _WIN32
// Ctrl-C while the punches are read: the buffer is released, the session
// closed, and the exit code is 130.
TEST_P(Cli, InterruptReleasesTheBufferClosesAndExits130) {
    // Does not use start(), because the three punches of kData would be read before a signal could
    // arrive. 40000 generated records, small portions and a gap of 5 ms between them keep the read
    // going long enough to be interrupted.
    sim = std::make_unique<SimProcess>(QStringList{"--records", "40000", "--inline-limit", "0",
                                                   "--tcp-data-max", "1024", "--tcp-gap-ms", "5",
                                                   "--udp-gap-ms", "5"});
    ASSERT_TRUE(sim->isRunning()) << sim->startError().toStdString();
    QStringList arguments{"device",    "attendance", "--ip",
                          "127.0.0.1", "--port",     QString::number(sim->port(tcp())),
                          "--timeout", "10"};
    if (!tcp()) {
        arguments << "--udp";
    }
    QProcess process;
    process.start(kCli, arguments);
    ASSERT_TRUE(process.waitForStarted(10000));
    // Counts the requests for a slice of the table (command 1504) that the simulator has recorded
    // so far.
    const auto slicesAsked = [&] {
        int slices = 0;
        for (const auto& packet : sim->recordedPackets()) {
            slices += packet.command == 1504 ? 1 : 0;
        }
        return slices;
    };
    QDeadlineTimer deadline(60000);
    // Two requested slices prove that the read is under way, which a fixed sleep could not.
    // Waiting 50 ms on the process paces the loop and returns at once if the program ends; the
    // deadline bounds it all.
    while (slicesAsked() < 2 && !deadline.hasExpired() && process.state() == QProcess::Running) {
        process.waitForFinished(50);
    }
    ASSERT_EQ(process.state(), QProcess::Running) << "the read ended before it could be interrupted";
    ::kill(static_cast<pid_t>(process.processId()), SIGINT);
    ASSERT_TRUE(process.waitForFinished(60000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), cli::kCancelledExitCode);
    EXPECT_TRUE(process.readAllStandardOutput().isEmpty());
    std::vector<int> codes;
    for (const auto& packet : sim->recordedPackets()) {
        codes.push_back(packet.command);
    }
    // Guards the next line: size() is unsigned, so size() - 2 on a shorter list would wrap round
    // to a huge index.
    ASSERT_GE(codes.size(), 2u);
    // The order matters as well: the release (1502) has to be the last command but one and the end
    // of the session (1001) the last, so nothing is sent after the close.
    EXPECT_EQ(codes[codes.size() - 2], 1502) << "the buffer was not released";
    EXPECT_EQ(codes.back(), 1001) << "the session was not closed";
    EXPECT_TRUE(sim->badRequests().empty());
}

// On a terminal the read shows its progress on standard error; the JSON on
// standard output stays clean.
TEST_P(Cli, ProgressLineOnlyOnATerminal) {
    if (QStandardPaths::findExecutable("script").isEmpty()) {
        GTEST_SKIP() << "no script(1) to give the program a terminal";
    }
    start({"--inline-limit", "0"});
    // The redirection is part of the command that script runs, so the JSON goes to /dev/null and
    // only standard error reaches the terminal. %1 becomes the port, %2 either nothing or "
    // --udp".
    QString command = kCli + QStringLiteral(" device attendance --ip 127.0.0.1 "
                                            "--port %1 --timeout 10%2 >/dev/null")
                                 .arg(sim->port(tcp()))
                                 .arg(tcp() ? "" : " --udp");
    QProcess process;
    // script gives its command a pseudo-terminal and copies what appears there to its own standard
    // output, which is read below. -e makes it return the command's exit code, without which the
    // check for 0 would say nothing about the program.
    process.start(QStringLiteral("script"), {"-qec", command, "/dev/null"});
    ASSERT_TRUE(process.waitForFinished(60000));
    EXPECT_EQ(process.exitCode(), 0);
    const QByteArray terminal = process.readAllStandardOutput();
    EXPECT_TRUE(terminal.contains("Reading punches: ")) << terminal.toStdString();
    EXPECT_TRUE(terminal.contains(", 3 records")) << terminal.toStdString();
    // Without a terminal nothing but the JSON.
    const CliRun plain = device("attendance");
    EXPECT_EQ(plain.exitCode, 0);
    EXPECT_TRUE(plain.err.isEmpty()) << plain.err.toStdString();
}
#endif

TEST(ProgressLine, Text) {
    // Sizes are shown in decimal megabytes with one digit: 1200000 bytes give 1.2 and 8000004 give
    // 8.0. Units of 1048576 bytes would give 1.1 and 7.6.
    device::ReadProgress progress{device::ReadProgress::Phase::Punches, 1'200'000, 8'000'004, 30000};
    EXPECT_EQ(cli::progressText(progress), "Reading punches: 1.2 of 8.0 MB, 30000 records");
    // While connecting there are no sizes to show; the total of -1 must not find its way into the
    // text.
    progress = {device::ReadProgress::Phase::Connecting, 0, -1, 0};
    EXPECT_EQ(cli::progressText(progress), "Connecting");
}

// A 16-byte punch with the largest user id number: the JSON says it whole.
TEST(AttendanceJson, WholeUnsignedUserIdNumber) {
    const device::AttendanceLog punch{4294967295u, "4294967295", 1,
                                      kit::LocalDateTime::fromFields(2024, 3, 5), 0};
    // 4294967295 is the largest unsigned 32-bit number; passed through a signed 32-bit type it
    // would come out as -1. The dump has no quotes, so the uid is printed as a number.
    EXPECT_EQ(punch.toJson()["uid"].dump(), "4294967295");
}

} // namespace
