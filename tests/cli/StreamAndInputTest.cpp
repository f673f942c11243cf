// The streamed JSON against the JSON library's own writing, the password
// reader on a pipe and on a terminal, and the new commands' arguments.

#include "app/data/ValidatedAttendanceLog.h"
#include "app/logic/SyncBody.h"
#include "cli/CliArguments.h"
#include "cli/PunchesJson.h"
#include "cli/SecretInput.h"
#include "cli/StopSignals.h"
#include "kit/JsonStream.h"
#include "tests/support/BuildPaths.h"
#include "tests/support/TempHome.h"

#include <QThread>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#ifndef _WIN32
#include <csignal>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#endif

namespace {

using Json = nlohmann::ordered_json;

device::AttendanceLog punch(std::uint32_t uid, const QString& id, kit::LocalDateTime at, int state = 1,
                            int type = 0) {
    device::AttendanceLog p;
    p.uid = uid;
    p.id = id;
    p.state = state;
    p.timestamp = at;
    p.type = type;
    return p;
}

// Runs a writer against a stream whose sink appends to a local string. The inner scope ends the
// stream before the string is returned, so text handed over as late as its destruction still
// counts.
std::string streamed(const std::function<void(kit::JsonStream&)>& write, std::size_t buffer) {
    std::string text;
    {
        kit::JsonStream out([&text](std::string_view piece) { text.append(piece); }, buffer);
        write(out);
    }
    return text;
}

TEST(JsonStream, WritesByteForByteWhatTheLibraryWrites) {
    // The ids cover what a JSON writer must escape or pass through: quotes, a backslash, tab,
    // newline, a control character, a letter outside ASCII and an empty string.
    const std::vector<device::AttendanceLog> punches{
        punch(1, "1", kit::LocalDateTime::fromFields(2024, 3, 4, 9, 5, 0)),
        punch(65535, "Jos\u00e9 \"q\" \\ \t\n\x01", kit::LocalDateTime::fromFields(2000, 1, 1), 255, 15),
        punch(7, "", kit::LocalDateTime::fromFields(2099, 12, 31, 23, 59, 59, 999999)),
        punch(8, "8", kit::LocalDateTime::fromFields(987, 6, 5, 4, 3, 2)), // years of other widths
        punch(9, "9", kit::LocalDateTime::fromFields(12345, 6, 5, 4, 3, 2)),
    };
    // The fractions differ in shape: none, six digits, trailing zeros (120000) and leading zeros
    // (5). 9007199254740993 is 2^53 + 1, which a double would round to 9007199254740992, so a
    // detour through floating point would show.
    std::vector<app::ValidatedAttendanceLog> logs{
        {kit::LocalDateTime::fromFields(2024, 5, 1, 9, 5, 0), 1, false},
        {kit::LocalDateTime::fromFields(2024, 5, 1, 17, 30, 0, 123456), 9007199254740993, true},
        {kit::LocalDateTime::fromFields(2024, 5, 1, 17, 30, 0, 120000), 0, false},
        {kit::LocalDateTime::fromFields(987, 5, 1, 17, 30, 0, 5), 3, true},
    };

    Json punchList = Json::array();
    for (const auto& p : punches) {
        punchList.push_back(p.toJson());
    }
    // ordered_json keeps the order of insertion, so the order of these three keys is part of the
    // expected bytes.
    Json body = Json::object();
    body["from_date"] = "2024-05-01";
    body["to_date"] = "2024-05-31";
    body["logs"] = Json::array();
    for (const auto& l : logs) {
        body["logs"].push_back(l.toJson());
    }

    // A tiny buffer hands the text over in many pieces; the result is the same.
    for (const std::size_t buffer : {std::size_t{1}, std::size_t{64 * 1024}}) {
        // Punches are compared with the library's two-space indentation, the sync body further
        // down with its compact form. The empty list is checked for both, since it has no first
        // element to hang separators on.
        EXPECT_EQ(streamed([&](kit::JsonStream& out) { cli::writePunches(out, punches); }, buffer),
                  punchList.dump(2));
        EXPECT_EQ(streamed([&](kit::JsonStream& out) { cli::writePunches(out, {}); }, buffer),
                  Json::array().dump(2));
        EXPECT_EQ(
            streamed([&](kit::JsonStream& out) { app::writeSyncBody(out, "2024-05-01", logs, "2024-05-31"); },
                     buffer),
            body.dump());
        body["logs"] = Json::array();
        EXPECT_EQ(
            streamed([&](kit::JsonStream& out) { app::writeSyncBody(out, "2024-05-01", {}, "2024-05-31"); },
                     buffer),
            body.dump());
        // The list was emptied for the check just above. It has to be filled again for the next
        // buffer size and for the comparison after the loop, which both expect the full body.
        body["logs"] = Json::array();
        for (const auto& l : logs) {
            body["logs"].push_back(l.toJson());
        }
    }
    // What the server client sends is the same text.
    EXPECT_EQ(app::syncBody("2024-05-01", logs, "2024-05-31").toStdString(), body.dump());
}

#ifndef _WIN32
TEST(SecretInput, ReadsOneLineFromAPipe) {
    // An empty line and the end of input are different answers: a lone newline gives an empty
    // password, no bytes at all give nullopt. A carriage return before the newline is dropped,
    // while a space is kept as part of the secret.
    const struct {
        const char* input;
        std::optional<QString> line;
    } cases[] = {
        {"s3cret\nmore\n", QStringLiteral("s3cret")},
        {"windows\r\n", QStringLiteral("windows")},
        {"no newline", QStringLiteral("no newline")},
        {" \n", QStringLiteral(" ")},
        {"\n", QString()},
        {"", std::nullopt},
        {"p\u00e4ss\n", QStringLiteral("p\u00e4ss")},
    };
    for (const auto& c : cases) {
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        ASSERT_EQ(write(fds[1], c.input, strlen(c.input)), static_cast<ssize_t>(strlen(c.input)));
        // The write end is closed before reading, so the cases without a newline meet the end of
        // the input; left open, the reader would wait for more bytes forever. The inputs are short
        // enough for the pipe to hold them before anyone reads.
        close(fds[1]);
        EXPECT_EQ(cli::readSecretLine(fds[0]), c.line) << c.input;
        close(fds[0]);
    }
}

TEST(SecretInput, TerminalEchoIsOffWhileTyping) {
    int master = -1;
    int slave = -1;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    termios before{};
    ASSERT_EQ(tcgetattr(slave, &before), 0);
    // The test means something only if the echo is on to begin with.
    ASSERT_TRUE(before.c_lflag & ECHO);

    std::optional<QString> line;
    // The call blocks until a line arrives, so it gets its own thread while this one plays the
    // keyboard. The result is looked at only after wait() has returned true, when the thread no
    // longer writes to it.
    std::unique_ptr<QThread> reader(QThread::create([&] { line = cli::readSecretLine(slave); }));
    reader->start();
    // Type only once the echo is off.
    termios now{};
    // Polls every 5 ms for about 10 s at most, and the assertion after the loop tells a timeout
    // from success.
    for (int i = 0; i < 2000; ++i) {
        ASSERT_EQ(tcgetattr(slave, &now), 0);
        if (!(now.c_lflag & ECHO)) {
            break;
        }
        QThread::msleep(5);
    }
    ASSERT_FALSE(now.c_lflag & ECHO) << "echo was never switched off";
    ASSERT_EQ(write(master, "hunter2\n", 8), 8);
    ASSERT_TRUE(reader->wait(30000));
    EXPECT_EQ(line, QStringLiteral("hunter2"));

    // Nothing came back on the screen side, and the echo is on again.
    std::string screen;
    // Echoed characters would arrive on the master side, so everything waiting there is collected
    // until 200 ms pass without output.
    pollfd waiting{master, POLLIN, 0};
    while (poll(&waiting, 1, 200) > 0) {
        char buffer[256];
        const auto got = read(master, buffer, sizeof buffer);
        if (got <= 0) {
            break;
        }
        screen.append(buffer, static_cast<std::size_t>(got));
    }
    EXPECT_EQ(screen.find("hunter2"), std::string::npos) << screen;
    ASSERT_EQ(tcgetattr(slave, &now), 0);
    EXPECT_TRUE(now.c_lflag & ECHO);
    close(master);
    close(slave);
}

// What the terminal shows until `until` appears or `silenceMs` pass without
// output (a program started under a sanitizer on a busy machine can take
// seconds to say anything).
std::string readScreen(int master, const std::string& until, int silenceMs = 2000) {
    std::string screen;
    pollfd waiting{master, POLLIN, 0};
    // The search covers all text so far, so a prompt split over two reads is still found. The time
    // limit starts anew with every piece of output, so the whole call may take longer than
    // silenceMs.
    while (screen.find(until) == std::string::npos && poll(&waiting, 1, silenceMs) > 0) {
        char buffer[256];
        const auto got = read(master, buffer, sizeof buffer);
        // On Linux, reading the master fails once the other side is closed for good. That ends the
        // loop as well, and the text collected so far is returned.
        if (got <= 0) {
            break;
        }
        screen.append(buffer, static_cast<std::size_t>(got));
    }
    return screen;
}

// Waits for the child without blocking for good, 3000 times 10 ms. Death by a signal is reported
// as 1000 plus its number, so a process killed by SIGINT (2) gives 1002 and cannot be mistaken for
// one that exited with 130.
int exitCodeOf(pid_t child) {
    for (int i = 0; i < 3000; ++i) {
        int status = 0;
        const pid_t done = waitpid(child, &status, WNOHANG);
        if (done == child) {
            return WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
        }
        QThread::msleep(10);
    }
    // SIGKILL cannot be caught, so the blocking wait that follows returns and leaves no zombie
    // behind.
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    return -1; // still running after 30 s
}

// Ctrl-C typed at the password prompt of `pelodex-cli login`: the program
// ends with 130 and one error line, and the terminal echoes again.
TEST(SecretInput, CtrlCAtThePromptRestoresTheEchoAndExits130) {
    testsupport::TempHome home; // the store the command opens first
    const std::string cli = testsupport::binaryPath(QStringLiteral("bin/pelodex-cli")).toStdString();
    int master = -1;
    // forkpty makes the new terminal the child's controlling terminal. Without that, the Ctrl-C
    // byte written below would not become a SIGINT for the child.
    const pid_t child = forkpty(&master, nullptr, nullptr, nullptr);
    ASSERT_GE(child, 0);
    if (child == 0) {
        execl(cli.c_str(), "pelodex-cli", "login", "--email", "a@example.test", static_cast<char*>(nullptr));
        // Reached only if execl failed. _exit ends the forked copy of the test program at once,
        // without running its exit handlers or the remaining tests.
        _exit(127);
    }
    const std::string prompt = readScreen(master, "Password: ", 30000);
    ASSERT_NE(prompt.find("Password: "), std::string::npos) << prompt;
    termios now{};
    for (int i = 0; i < 2000; ++i) { // the echo goes off right after the prompt
        // The parent holds no descriptor for the child's side; on Linux the master reports the
        // same terminal settings.
        ASSERT_EQ(tcgetattr(master, &now), 0);
        if (!(now.c_lflag & ECHO)) {
            break;
        }
        QThread::msleep(5);
    }
    ASSERT_FALSE(now.c_lflag & ECHO);
    // The three letters come without Enter, so the interrupt hits a half typed password. The last
    // check of this test makes sure that they did not reach the screen.
    ASSERT_EQ(write(master, "hun\x03", 4), 4); // Ctrl-C is the terminal's interrupt character

    EXPECT_EQ(exitCodeOf(child), 130);
    ASSERT_EQ(tcgetattr(master, &now), 0);
    EXPECT_TRUE(now.c_lflag & ECHO) << "the terminal was left without echo";
    // The child has ended by now, so this gathers what it left behind, up to a blank line, the
    // hang-up or 2 s of silence.
    const std::string rest = readScreen(master, "\n\n");
    EXPECT_NE(rest.find("error: cancelled; nothing was stored"), std::string::npos) << rest;
    EXPECT_EQ(rest.find("hun"), std::string::npos) << rest;
    close(master);
}

// A second signal ends the process at once; the echo that was off is put
// back first.
TEST(StopSignals, ASecondSignalPutsTheEchoBackBeforeExiting130) {
    int master = -1;
    int slave = -1;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Created after the fork, so its signal handling stays in the child and does not touch the
        // test program.
        cli::StopSignals stop([] {});
        termios saved{};
        tcgetattr(slave, &saved);
        termios quiet = saved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        tcsetattr(slave, TCSAFLUSH, &quiet);
        cli::StopSignals::restoreOnExit(slave, &saved);
        // A known value to compare with after the handler has run: a handler that changes errno
        // could mislead whatever code it interrupted. raise returns only once the handler is done.
        errno = EAGAIN;
        raise(SIGINT);
        if (errno != EAGAIN || !cli::StopSignals::received()) {
            _exit(3); // the first signal changed errno or went unnoticed
        }
        raise(SIGINT);
        // Reached only if the second signal did not end the process. The codes 3, 4 and 130 tell
        // the parent how far the child got.
        _exit(4);
    }
    EXPECT_EQ(exitCodeOf(child), 130);
    // Echo is a property of the terminal and not of a descriptor, so the parent sees here what the
    // child left behind.
    termios now{};
    ASSERT_EQ(tcgetattr(slave, &now), 0);
    EXPECT_TRUE(now.c_lflag & ECHO);
    close(master);
    close(slave);
}

#endif

TEST(CliArguments, AccountAndSyncCommands) {
    const struct {
        QStringList arguments;
        const char* error; // empty: accepted
    } cases[] = {
        {{"login", "--email", "a@b.test"}, ""},
        {{"login"}, "--email is required"},
        {{"login", "--email", "a@b.test", "--password", "x"},
         "the password is read from standard input, never from the command line"},
        {{"settings"}, ""},
        {{"settings", "--ip", "10.0.0.1", "--port", "4370", "--udp"}, ""},
        {{"settings", "--ip", "terminal.local"}, "--ip needs an IPv4 address such as 192.168.1.201"},
        {{"settings", "--ip", "127.1"}, "--ip needs an IPv4 address such as 192.168.1.201"},
        {{"settings", "--ip", "010.0.0.1"}, "--ip needs an IPv4 address such as 192.168.1.201"},
        {{"settings", "--port", "70000"}, "bad port: 70000 (1 to 65535)"},
        {{"settings", "--port", "04370"}, "bad port: 04370 (1 to 65535)"},
        {{"settings", "--tcp", "--udp"}, "--tcp and --udp exclude each other"},
        {{"sync", "--from", "2024-03-01", "--to", "2024-03-31", "--staff", "501", "--dry-run", "--json"}, ""},
        {{"sync", "--from", "2024-03-01"}, "--from and --to are required"},
        {{"sync", "--from", "2024-02-30", "--to", "2024-03-31"},
         "bad date for --from: 2024-02-30 (YYYY-MM-DD)"},
        {{"sync", "--from", "01-03-2024", "--to", "2024-03-31"},
         "bad date for --from: 01-03-2024 (YYYY-MM-DD)"},
        {{"sync", "--from", "2024-04-01", "--to", "2024-03-31"}, "--from is after --to"},
        {{"sync", "--from", "2024-03-01", "--to", "2024-03-31", "--staff", "x"},
         "--staff needs a staff member's id (a decimal number)"},
        {{"sync", "--from", "2024-03-01", "--to", "2024-03-31", "--json=yes"}, "--json takes no value"},
        {{"sync", "--from", "2024-03-01", "--to", "2024-03-31", "--json", "--csv"},
         "--json and --csv exclude each other"},
        {{"sync", "--from", "2024-03-01", "--to", "2024-03-31", "--csv", "--dry-run"}, ""},
        {{"history"}, ""},
        {{"history", "--json", "--verbose"}, ""},
        {{"history", "--from", "2024-03-01"}, "unknown argument: --from"},
        {{"upload"}, "unknown command: upload"},
    };
    for (const auto& c : cases) {
        const cli::ParsedArguments parsed = cli::parseArguments(c.arguments);
        EXPECT_EQ(parsed.error.toStdString(), c.error) << c.arguments.join(' ').toStdString();
    }
    // Mixes both ways to give a value, --from=VALUE and --to VALUE, and checks that they end up in
    // the same kind of field.
    const auto sync = cli::parseArguments({"sync", "--from=2024-03-01", "--to", "2024-03-31", "--staff",
                                           "501", "--dry-run", "--json", "--verbose"});
    // Asserted and not merely expected, because the lines below dereference it.
    ASSERT_TRUE(sync.sync);
    EXPECT_EQ(sync.sync->from, QDate(2024, 3, 1));
    EXPECT_EQ(sync.sync->to, QDate(2024, 3, 31));
    EXPECT_EQ(sync.sync->staffId, QStringLiteral("501"));
    EXPECT_TRUE(sync.sync->dryRun && sync.sync->json && sync.verbose());
    const auto history = cli::parseArguments({"history", "--json"});
    ASSERT_TRUE(history.history);
    EXPECT_TRUE(history.history->json);
}

} // namespace
