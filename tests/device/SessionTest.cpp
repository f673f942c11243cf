/*
 * Drives device sessions from connect through commands to disconnect and checks what reaches the
 * terminal, what the caller gets back and which state the session keeps. Most tests run once over
 * TCP and once over UDP against a SimProcess, whose recorded packets are compared with the
 * expected commands and reply ids. Tests of timing or lost links use DelayedTerminal, StalledProbe
 * or ScriptedTransport where the simulator's own behaviour is not enough. In the fixture, start()
 * must come before connectOk(), because it creates both the simulator and the session. Time limits
 * are wide: they tell a prompt end from a reply wait that ran its full length.
 */
#include "device/Codes.h"
#include "device/Connect.h"
#include "device/FingerBridge.h"
#include "device/Util.h"
#include "device/ZKTeco.h"
#include "device/error/ZKErrorConnection.h"
#include "device/error/ZKNetworkError.h"
#include "kit/BackgroundWork.h"
#include "kit/DebugLog.h"
#include "tests/device/ClosedPort.h"
#include "tests/device/DelayedTerminal.h"
#include "tests/device/FakeProbe.h"
#include "tests/device/ScriptedTransport.h"
#include "tests/support/Await.h"
#include "tests/support/FailureOf.h"
#include "tests/support/SimProcess.h"

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <QUdpSocket>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

using device::Codes;
using device::Connect;
using device::ZKTeco;
using testsupport::await;
using testsupport::failureOf;
using testsupport::FakeProbe;
using testsupport::SimProcess;
using namespace std::chrono_literals;

namespace {

// Keeps the recorded order, so one comparison shows a missing, an extra or a misplaced request.
std::vector<int> commandsOf(const SimProcess& sim) {
    std::vector<int> commands;
    for (const auto& packet : sim.recordedPackets()) {
        commands.push_back(packet.command);
    }
    return commands;
}

// One simulated terminal and one session with it, on the transport the
// test is instantiated for. The probe answers without touching the network.
class Session : public ::testing::TestWithParam<bool> {
protected:
    bool tcp() const { return GetParam(); }

    // May be called again in one test, once for each case: simulator and session are both
    // replaced. The probe is handed over here, so a test that wants another FakeProbe has to set
    // it first. The reply wait is also set here, so a test that needs a different one must change
    // it afterwards.
    void start(const QStringList& simArguments = {}) {
        sim = std::make_unique<SimProcess>(simArguments);
        sim->requireRunning();
        session = std::make_unique<ZKTeco>(sim->host(), sim->port(tcp()), tcp(), 5s, probe);
        session->setReplyTimeout(3s);
    }

    // A failed ASSERT returns from this helper alone; the calling test is marked as failed but
    // goes on with its next line.
    void connectOk() { ASSERT_TRUE(await(Connect::connect(*session))); }

    // Tells whether a transport exists, not whether the session is connected. After a refused open
    // the two differ: the transport stays while isConnected is false.
    bool hasSocket() const { return session->transport() != nullptr; }

    // Members are destroyed from last to first: the session goes before the simulator it talks to,
    // and the log capture outlives them both.
    kit::DebugLogCapture log;
    std::shared_ptr<FakeProbe> probe = std::make_shared<FakeProbe>();
    std::unique_ptr<SimProcess> sim;
    std::unique_ptr<ZKTeco> session;
};

// The generator turns the parameter into the end of the test name, as in
// Transport/Session.DisconnectClosesEverything/Tcp.
INSTANTIATE_TEST_SUITE_P(Transport, Session, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Tcp" : "Udp"; });

struct ConnectCase {
    const char* name;
    QStringList simArguments;
    bool connected;
    std::vector<int> commands;
    QString logLine; // expected in the debug log when not empty
};

TEST_P(Session, ConnectOutcomes) {
    const ConnectCase cases[] = {
        {"open accepted", {"--session-id", "4660"}, true, {Codes::openSession}, "✅ Connection Success"},
        {"authorisation asked and given",
         {"--session-id", "4660", "--require-auth"},
         true,
         {Codes::openSession, Codes::authorize},
         "Try Auth"},
        {"authorisation refused",
         {"--session-id", "4660", "--require-auth", "--refuse-auth"},
         false,
         {Codes::openSession, Codes::authorize},
         "Connection error: ZKErrorConnection: Unauthenticated."},
        {"unexpected open code",
         {"--session-id", "4660", "--open-reply-code", "2001"},
         false,
         {Codes::openSession},
         "Connection error: ZKErrorConnection: Invalid response: Can't connect."},
    };
    for (const ConnectCase& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        start(c.simArguments);
        // A terminal that refuses makes connect() return false. It does not throw here, unlike
        // with a failed ping or a refused TCP connection.
        EXPECT_EQ(await(Connect::connect(*session)), c.connected);
        EXPECT_EQ(session->isConnected, c.connected);
        // Checked for the refused cases too: the id the terminal gave stays in the session even
        // when the connect fails.
        EXPECT_EQ(session->sessionId, 4660);
        EXPECT_EQ(commandsOf(*sim), c.commands);
        EXPECT_TRUE(log.lines().contains(c.logLine)) << log.joined().toStdString();
        EXPECT_TRUE(
            log.contains(tcp() ? "✅ TCP Socket Initialized on Port " : "✅ UDP Socket Initialized on Port "));
        const auto packets = sim->recordedPackets();
        EXPECT_EQ(packets.front().replyId, 0);
        EXPECT_TRUE(packets.front().checksumOk);
        if (c.commands.size() > 1) {
            // The key is computed from the session id in the terminal's first reply, so the
            // authorisation packet cannot be built before that reply has been read.
            EXPECT_EQ(packets.at(1).payload, device::Util::makeCommKey(4660));
            EXPECT_TRUE(packets.at(1).checksumOk);
        }
        if (!c.connected) {
            // The failure is logged twice, the first time with the trace note.
            EXPECT_TRUE(log.contains(c.logLine + "\n"));
            EXPECT_TRUE(hasSocket()) << "a failed connect leaves the transport open";
        }
    }
}

TEST_P(Session, UnreachableTerminalRaisesBeforeAnySocketOpens) {
    probe = std::make_shared<FakeProbe>(false);
    start();
    EXPECT_EQ(failureOf<device::ZKNetworkError>(Connect::connect(*session)),
              QStringLiteral("Can't reach device (ping 127.0.0.1)"));
    // The failed ping ends the connect before the TCP check is asked, so the list holds a single
    // entry over TCP as well as over UDP.
    EXPECT_EQ(probe->calls, QStringList{"ping 127.0.0.1"});
    EXPECT_FALSE(hasSocket());
    EXPECT_TRUE(sim->recordedPackets().empty());
}

TEST_P(Session, ProbesRunBeforeTheTransportAndTheTcpOutcomeIsIgnored) {
    probe = std::make_shared<FakeProbe>(true, false);
    start();
    connectOk();
    QStringList expected{"ping 127.0.0.1"};
    // Over UDP the TCP check is not made at all. Over TCP it is made and answers false here, yet
    // connectOk() above has to succeed.
    if (tcp()) {
        expected << QStringLiteral("tcp 127.0.0.1:%1").arg(sim->tcpPort());
    }
    EXPECT_EQ(probe->calls, expected);
}

TEST(SessionDefaults, ProductAddressIsReachedOnlyThroughTheLinkGiven) {
    // The product's default terminal, with a link that is no socket: the
    // whole exchange happens, and nothing can leave the process.
    for (const bool tcp : {true, false}) {
        auto probe = std::make_shared<FakeProbe>();
        auto record = std::make_shared<testsupport::ScriptedTransport::Record>();
        ZKTeco session(QStringLiteral("192.168.1.201"), 4370, tcp, 20s, probe,
                       testsupport::ScriptedTransport::factory(record));
        ASSERT_TRUE(await(Connect::connect(session)));
        EXPECT_TRUE(await(session.command(Codes::readCounters)).status);
        EXPECT_TRUE(await(Connect::disconnect(session)));
        EXPECT_EQ(record->opened, 1);
        // One packet each for opening, reading the counters and closing. The script accepts the
        // open request straight away, so no authorisation packet comes between them.
        ASSERT_EQ(record->sent.size(), 3u);
        EXPECT_EQ(device::Util::decodeHeader(record->sent.front()).at(0), Codes::openSession);
        EXPECT_EQ(probe->calls.front(), QStringLiteral("ping 192.168.1.201"));
    }
}

TEST_P(Session, RequestBeforeConnectingIsRefusedAndNotSent) {
    start({"--open-reply-code", "2001"});
    ASSERT_FALSE(await(Connect::connect(*session))); // transport open, not connected
    // An open transport is not enough for a command: the session must be connected. The open
    // request is the exception, and the DelayedTerminal tests below depend on it when they send
    // openSession through command() without a connect.
    EXPECT_EQ(failureOf<device::ZKErrorConnection>(session->command(Codes::readCounters)),
              QStringLiteral("Instance is not connected."));
    EXPECT_EQ(commandsOf(*sim), std::vector<int>{Codes::openSession});
}

TEST_P(Session, NextRequestCarriesTheEchoedReplyIdPlusOne) {
    start();
    connectOk();
    EXPECT_EQ(session->replyId, 0);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(await(session->command(Codes::readCounters)).code, Codes::replyOk);
    }
    const auto packets = sim->recordedPackets();
    ASSERT_EQ(packets.size(), 4u);
    // Packet 0 is the open request. It carries reply id 0, and session id 0 because the terminal
    // has not given one yet. The three commands follow with reply ids 1, 2 and 3 and the session
    // id from the open reply, so the session's own counter ends at 3.
    for (size_t i = 0; i < packets.size(); ++i) {
        EXPECT_EQ(packets[i].replyId, static_cast<int>(i));
        EXPECT_EQ(packets[i].sessionId, i == 0 ? 0 : session->sessionId);
    }
    EXPECT_EQ(session->replyId, 3);
    EXPECT_EQ(session->header.at(0), Codes::replyOk);
    // The packet header takes the first 8 bytes of what was received; data is the payload after
    // it.
    EXPECT_EQ(session->dataRecv.mid(8), session->data);
}

// A terminal that echoes another reply id than the request's answers no
// request of ours: its replies are dropped, never taken.
TEST_P(Session, ReplyWithAnotherReplyIdIsNeverTheAnswer) {
    start({"--echo-reply-id", "7"});
    // The open request carries reply id 0, so the echoed 7 does not match although its code
    // reports success. With that reply dropped, the connect can end only when this wait runs out.
    // It is set after start(), which would put it back to 3 s.
    session->setReplyTimeout(700ms);
    EXPECT_FALSE(await(Connect::connect(*session)));
    EXPECT_FALSE(session->isConnected);
    EXPECT_TRUE(log.contains("Dropped a reply that answers no request (reply id 7, code 2000)"))
        << log.joined().toStdString();
    EXPECT_TRUE(log.contains("No reply from device within 700 ms"));
}

TEST_P(Session, DisconnectClosesEverything) {
    start();
    connectOk();
    EXPECT_TRUE(await(Connect::disconnect(*session)));
    EXPECT_FALSE(session->isConnected);
    EXPECT_FALSE(hasSocket());
    // Disconnecting closes the reply stream along with the transport. The failed disconnects in
    // the next test must leave it open.
    EXPECT_FALSE(session->replyStream->isOpen());
    EXPECT_EQ(commandsOf(*sim), (std::vector<int>{Codes::openSession, Codes::closeSession}));
    EXPECT_TRUE(log.lines().contains(tcp() ? "❌ TCP Socket Disconnected" : "❌ UDP Socket Disconnected"));
    // A closed session refuses requests and may be connected again.
    EXPECT_EQ(failureOf<device::ZKErrorConnection>(session->command(Codes::readCounters)),
              QStringLiteral("Instance is not connected."));
    // Connecting again has to bring back a usable reply stream, since the disconnect closed the
    // one before.
    connectOk();
}

TEST_P(Session, DisconnectFailures) {
    struct Case {
        const char* name;
        bool connectFirst;
        QStringList simArguments;
        QString message;
    };
    const Case cases[] = {
        {"never connected",
         false,
         {},
         "Error during disconnection: ZKErrorConnection: Instance is not connected."},
        {"close refused",
         true,
         {"--fail-on", "1001"},
         "Error during disconnection: ZKNetworkError: Can't disconnect"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start(c.simArguments);
        if (c.connectFirst) {
            connectOk();
        }
        const bool hadSocket = hasSocket();
        // Both causes reach the caller as a ZKNetworkError. The ZKErrorConnection of the first
        // case survives only as text within the message, so a handler for that type would not see
        // it.
        EXPECT_EQ(failureOf<device::ZKNetworkError>(Connect::disconnect(*session)), c.message);
        EXPECT_EQ(hasSocket(), hadSocket) << "nothing is closed";
        // A refused close leaves the session connected, and a session that was not connected stays
        // so. In both cases the flag equals connectFirst.
        EXPECT_EQ(session->isConnected, c.connectFirst);
        EXPECT_TRUE(session->replyStream->isOpen());
    }
}

TEST_P(Session, BadRepliesFailTheRequestAndKeepTheState) {
    struct Case {
        const char* name;
        bool tcpOnly;
        QStringList simArguments;
        QString message; // a prefix for the last case
    };
    // The fault is tied to the command sent below, so the connect before it goes through
    // undisturbed. The first two cases concern the top that precedes a packet on TCP, which a
    // datagram does not have. In the last case the cut must fall inside the 8-byte packet header:
    // 5 bytes do that over UDP, while over TCP the top comes first and the cut is at 12.
    const Case cases[] = {
        {"short unit",
         true,
         {"--short-reply-on", "50"},
         "ZKNetworkError: Could not get response from device (Incomplete Data)"},
        {"invalid top", true, {"--bad-tcp-top-on", "50"}, "ZKNetworkError: TCP Packet is invalid"},
        {"header cut short",
         false,
         {"--short-reply-on", "50", "--short-reply-bytes", tcp() ? "12" : "5"},
         "ZKNetworkError: Reply too short for a packet header"},
    };
    for (const Case& c : cases) {
        if (c.tcpOnly && !tcp()) {
            continue;
        }
        SCOPED_TRACE(c.name);
        start(c.simArguments);
        connectOk();
        const int replyId = session->replyId;
        const QByteArray data = session->data;
        log.clear();
        const QString message = failureOf<device::ZKNetworkError>(session->command(Codes::readCounters));
        EXPECT_TRUE(message.startsWith(c.message)) << message.toStdString();
        EXPECT_TRUE(log.lines().contains(QStringLiteral("Error: ") + message));
        // The counter moves past the id the failed request used.
        EXPECT_EQ(session->replyId, replyId + 1);
        // The payload of the last good reply is still there; a broken reply does not overwrite it.
        EXPECT_EQ(session->data, data);
        if (QString(c.name) == "invalid top") {
            EXPECT_EQ(session->tcpLength, 0);
        }
    }
}

TEST_P(Session, DatagramFromAnotherSourceIsNotTakenAsTheReply) {
    if (tcp()) {
        GTEST_SKIP() << "UDP only";
    }
    // Before every answer the simulator sends a failure code from another
    // port of the same host; taking it would fail the connect.
    start({"--stray-datagram"});
    connectOk();
    // The connect has already passed over stray datagrams. This repeats the check for an ordinary
    // command on the connected session.
    EXPECT_TRUE(await(session->command(Codes::readCounters)).status);
}

TEST_P(Session, SilentTerminalFailsAfterTheReplyWait) {
    start({"--silent-on", "50"});
    connectOk();
    session->setReplyTimeout(800ms);
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(failureOf<device::ZKNetworkError>(session->command(Codes::readCounters)),
              QStringLiteral("ZKNetworkError: No reply from device within 800 ms"));
    // The 50 ms below the bound allow for a timer that fires slightly early. The upper limit is
    // loose so that a slow machine does not fail the test.
    EXPECT_GE(clock.elapsed(), 750);
    EXPECT_LT(clock.elapsed(), 30000) << "the wait ended long after its bound";
    // The session goes on: the next request gets its own reply.
    EXPECT_EQ(await(session->command(Codes::releaseBuffer)).code, Codes::replyOk);
}

TEST_P(Session, ReplyJustWithinTheWaitIsTaken) {
    testsupport::DelayedTerminal terminal(600ms);
    session = std::make_unique<ZKTeco>(QStringLiteral("127.0.0.1"), terminal.port(tcp()), tcp(), 5s, probe);
    session->setReplyTimeout(20s);
    // Connect::connect() is bypassed: the reply stream is set up first and then the socket, by
    // hand. That leaves a single request on the link, whose timing can be measured by itself. No
    // simulator is started; DelayedTerminal answers instead.
    Connect::resetStreamController(*session);
    await(device::FingerBridge::createSocket(*session));
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(await(session->command(Codes::openSession)).code, Codes::replyOk);
    // Shows that the reply is the delayed one: it comes 600 ms after the request, and 50 ms are
    // left for timer tolerance.
    EXPECT_GE(clock.elapsed(), 550);
}

TEST_P(Session, ReplyArrivingAfterItsWaitIsNotTakenForTheNextRequest) {
    testsupport::DelayedTerminal terminal(600ms);
    session = std::make_unique<ZKTeco>(QStringLiteral("127.0.0.1"), terminal.port(tcp()), tcp(), 5s, probe);
    Connect::resetStreamController(*session);
    await(device::FingerBridge::createSocket(*session));
    // With a 600 ms delay, the first request gives up at about 300 ms and the second goes out
    // then. The first reply comes at about 600 ms, while the second request is waiting, and must
    // be dropped. The second request's own reply follows at about 900 ms and is the one to take.
    session->setReplyTimeout(300ms);
    EXPECT_FALSE(failureOf<device::ZKNetworkError>(session->command(Codes::openSession)).isEmpty());
    const int late = session->replyId; // the reply id the failed request carried
    // The next request goes out before the late reply comes, and waits for
    // its own (also late by 600 ms).
    session->setReplyTimeout(20s);
    log.clear();
    EXPECT_EQ(await(session->command(Codes::openSession)).code, Codes::replyOk);
    // Both replies carry the same code, so the code cannot tell them apart. The reply id can: it
    // would still equal late if the first reply had been accepted.
    EXPECT_EQ(session->replyId, late + 1) << "the late reply was taken as the answer";
    EXPECT_TRUE(log.contains(
        QStringLiteral("Dropped a late reply to a request whose wait ran out (reply id %1, code 2000)")
            .arg(late)))
        << log.joined().toStdString();
}

TEST_P(Session, RequestsStartedTogetherTakeTurns) {
    start({"--fail-on", "1502"});
    connectOk();
    const int held = session->replyId;
    // Both calls start running here, before either is awaited. The second must hold back until the
    // first has its reply. The simulator refuses just the second command, so each caller can be
    // seen to get its own answer.
    auto first = session->command(Codes::readCounters);
    auto second = session->command(Codes::releaseBuffer);
    // Awaited before the first on purpose of the check: the first request has to finish without
    // anybody awaiting it, or the second would not get its turn.
    const auto secondReply = await(std::move(second));
    const auto firstReply = await(std::move(first));
    EXPECT_EQ(firstReply.code, Codes::replyOk);
    EXPECT_EQ(secondReply.code, 2001);
    EXPECT_FALSE(secondReply.status);
    const auto packets = sim->recordedPackets();
    ASSERT_EQ(packets.size(), 3u);
    EXPECT_EQ(packets[1].command, Codes::readCounters);
    // The connect leaves the counter at 0, so the two requests must carry 1 and 2. Had both been
    // built at once, they would share an id.
    EXPECT_EQ(packets[1].replyId, held + 1);
    EXPECT_EQ(packets[2].command, Codes::releaseBuffer);
    EXPECT_EQ(packets[2].replyId, held + 2) << "built after the first reply came";
}

TEST_P(Session, ExclusiveSpanKeepsOtherRequestsOut) {
    start();
    connectOk();
    auto lock = await(session->exclusive());
    bool otherDone = false;
    // The lambda must outlive the coroutine it starts.
    auto otherRequest = [&]() -> QCoro::Task<> {
        co_await session->command(Codes::releaseBuffer);
        otherDone = true;
    };
    auto other = otherRequest();
    // Passing the lock lets the command run inside the span. A plain command() awaited here would
    // queue behind the lock this test itself holds and could not finish.
    EXPECT_EQ(await(session->command(lock, Codes::readCounters)).code, Codes::replyOk);
    EXPECT_EQ(await(session->command(lock, Codes::readCounters)).code, Codes::replyOk);
    // Two full exchanges have run the event loop by now, so the other request had time to go out
    // if the lock did not hold it back.
    EXPECT_FALSE(otherDone);
    lock.release();
    await(std::move(other));
    EXPECT_EQ(commandsOf(*sim), (std::vector<int>{Codes::openSession, Codes::readCounters,
                                                  Codes::readCounters, Codes::releaseBuffer}));
}

TEST_P(Session, DestroyedSessionEndsWaitingReadsWithAnError) {
    start({"--silent-on", "50"});
    connectOk();
    session->setReplyTimeout(60s);
    auto reading = session->command(Codes::readCounters);
    auto queued = session->command(Codes::releaseBuffer);
    // Destroys the session from the event loop while both requests are suspended: one waits for a
    // reply that will not come, the other for its turn.
    QTimer::singleShot(100ms, [this] { session.reset(); });
    QElapsedTimer clock;
    clock.start();
    // The two waits end with different types. The request already sent fails as a network error,
    // while the one still in the queue gets a ZKErrorConnection.
    EXPECT_FALSE(failureOf<device::ZKNetworkError>(std::move(reading)).isEmpty());
    EXPECT_EQ(failureOf<device::ZKErrorConnection>(std::move(queued)), QStringLiteral("Session closed"));
    EXPECT_LT(clock.elapsed(), 20000) << "the read waited for its reply bound";
}

// The session goes while its connect waits for a probe that would answer
// only in a minute: the connect ends with "Session closed" and the probe's
// own wait is stopped, so no frame of it is left behind.
TEST_P(Session, DestroyedSessionEndsAConnectWaitingForItsProbe) {
    auto stalled = std::make_shared<testsupport::StalledProbe>();
    auto record = std::make_shared<testsupport::ScriptedTransport::Record>();
    session = std::make_unique<ZKTeco>(QStringLiteral("127.0.0.1"), 4370, tcp(), 5s, stalled,
                                       testsupport::ScriptedTransport::factory(record));
    // Empty while the connect is still running. A connect that returns without throwing stores a
    // null string, which the message check below would reject.
    std::optional<QString> failure;
    // A named closure: the frame refers to it after its first wait.
    const auto connect = [&]() -> QCoro::Task<> {
        try {
            co_await Connect::connect(*session);
            failure = QString();
        } catch (const device::ZKErrorConnection& error) {
            failure = error.message();
        }
    };
    auto connecting = connect();
    // The session may go only after the ping has begun; otherwise the reset would not meet a
    // connect that waits for its probe.
    ASSERT_TRUE(QTest::qWaitFor([&] { return stalled->started == 1; }, 10000));
    session.reset();
    EXPECT_TRUE(QTest::qWaitFor([&] { return failure.has_value(); }, 20000)) << "the connect still waits";
    EXPECT_EQ(failure.value_or(QString()), QStringLiteral("Session closed"));
    // Stopping the probe merely restarts its timer with 0 ms, so the ping ends on a later pass of
    // the event loop. Waiting for the background work to run down lets that happen before the
    // stopped count is read.
    EXPECT_TRUE(QTest::qWaitFor([&] { return kit::BackgroundWork::running() == 0; }, 20000));
    EXPECT_EQ(stalled->stopped, 1);
    // The connect ended while its ping was pending, so it did not get as far as opening the
    // transport.
    EXPECT_EQ(record->opened, 0);
}

// The link goes while a request waits for its reply: the wait ends with an
// error at once instead of running out its bound.
TEST(SessionTransport, DroppedLinkEndsAWaitingReadAtOnce) {
    auto record = std::make_shared<testsupport::ScriptedTransport::Record>();
    // An empty list means that no reply is pushed. The open request still gets its replyOk, so the
    // session connects and only the counters request is left waiting.
    const auto silentOnCounters = [](const QByteArray& request) {
        if (device::Util::decodeHeader(request).value(0) == Codes::readCounters) {
            return std::vector<QByteArray>{};
        }
        return testsupport::ScriptedTransport::replyOk(request);
    };
    ZKTeco session(QStringLiteral("127.0.0.1"), 4370, true, 5s, std::make_shared<FakeProbe>(),
                   testsupport::ScriptedTransport::factory(record, silentOnCounters));
    ASSERT_TRUE(await(Connect::connect(session)));
    session.setReplyTimeout(50s);
    // Only the link is dropped; the session object lives on and has to end the pending read
    // itself.
    QTimer::singleShot(100ms, &session, [&session] { session.dropTransport(); });
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(failureOf<device::ZKNetworkError>(session.command(Codes::readCounters)),
              QStringLiteral("ZKNetworkError: The link to the terminal was closed"));
    EXPECT_LT(clock.elapsed(), 25000) << "the read waited for its reply bound";
}

TEST_P(Session, TerminalGoingAwayEndsAWaitingReadPromptly) {
    if (!tcp()) {
        GTEST_SKIP() << "a UDP terminal cannot be seen going away";
    }
    start({"--silent-on", "50"});
    connectOk();
    session->setReplyTimeout(60s);
    // Takes the simulator away while the request waits, so the end of the connection comes from
    // the terminal's side.
    QTimer::singleShot(200ms, [this] { sim.reset(); });
    QElapsedTimer clock;
    clock.start();
    const QString message = failureOf<device::ZKNetworkError>(session->command(Codes::readCounters));
    EXPECT_EQ(message, QStringLiteral("ZKNetworkError: Connection closed by device"));
    EXPECT_LT(clock.elapsed(), 30000) << "the read waited for its reply bound";
    // The loss is logged like an ordinary disconnect, although the test does not call
    // disconnect().
    EXPECT_TRUE(log.lines().contains("❌ TCP Socket Disconnected"));
}

} // namespace

namespace {

TEST(SessionTransport, RefusedTcpConnectionReachesTheCallerAtOnce) {
    // A port held by this process that accepts no connection: nobody else
    // can be met there.
    testsupport::ClosedPort closed;
    ASSERT_GT(closed.port(), 0);
    // The FakeProbe approves both checks, so the refusal comes from the real connection attempt.
    // With a limit of 60 s for that attempt, an end within 30 s shows that the refusal itself was
    // passed on.
    ZKTeco session(QStringLiteral("127.0.0.1"), closed.port(), true, 60s, std::make_shared<FakeProbe>());
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(failureOf<device::ZKNetworkError>(Connect::connect(session)),
              QStringLiteral("Connection refused"));
    EXPECT_LT(clock.elapsed(), 30000) << "the refusal waited for the connection time-out";
    // A link that could not be opened leaves no transport behind, whereas a terminal that answers
    // and refuses leaves one open.
    EXPECT_EQ(session.transport(), nullptr);
    EXPECT_FALSE(session.isConnected);
}

// A failed reconnect leaves the session "not connected".
TEST(SessionTransport, FailedReconnectLeavesTheSessionNotConnected) {
    SimProcess sim;
    ASSERT_TRUE(sim.isRunning());
    ZKTeco session(sim.host(), sim.tcpPort(), true, 5s, std::make_shared<FakeProbe>());
    ASSERT_TRUE(await(Connect::connect(session)));
    // The same session object, now pointed at a port that refuses.
    testsupport::ClosedPort closed;
    // The port is read again at each connect, so changing the field redirects the next attempt.
    session.port = closed.port();
    EXPECT_FALSE(failureOf<device::ZKNetworkError>(Connect::connect(session)).isEmpty());
    // The first connect had set this flag and no disconnect came between, so the failed attempt
    // has to clear it. Left set, it would let the command below past the connection check.
    EXPECT_FALSE(session.isConnected);
    EXPECT_EQ(failureOf<device::ZKErrorConnection>(session.command(Codes::readCounters)),
              QStringLiteral("Instance is not connected."));
}

} // namespace
