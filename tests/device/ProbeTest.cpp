/*
 * Runs the two reachability checks of Util, ping and TCP connect, from refused input to a real
 * answer. A ping first has to pass the address check, while the TCP check is tried on a port that
 * listens and on one that does not.
 */
#include "device/Util.h"
#include "tests/device/ClosedPort.h"
#include "tests/support/Await.h"

#include <QTcpServer>
#include <gtest/gtest.h>

using device::Util;

namespace {

TEST(PingProbe, RefusesAddressesThatCouldBeReadAsOptions) {
    const char* unsafe[] = {"", "-f", "--help", "127.0.0.1 -f", "127.0.0.1\n", "127.0.0.1\t", "a\x01"};
    for (const char* address : unsafe) {
        EXPECT_FALSE(Util::isSafePingAddress(QString::fromLatin1(address))) << address;
        // The ping itself gets the same strings, so the refusal must hold inside testPing and not
        // just in the predicate.
        EXPECT_FALSE(testsupport::await(Util::testPing(QString::fromLatin1(address)))) << address;
    }
    EXPECT_TRUE(Util::isSafePingAddress(QStringLiteral("192.168.1.201")));
    EXPECT_TRUE(Util::isSafePingAddress(QStringLiteral("terminal.local")));
}

TEST(PingProbe, LoopbackAnswers) {
    EXPECT_TRUE(testsupport::await(Util::testPing(QStringLiteral("127.0.0.1"))));
}

TEST(TcpProbe, TellsAnOpenPortFromAClosedOne) {
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    EXPECT_TRUE(testsupport::await(Util::testTcp(QStringLiteral("127.0.0.1"), server.serverPort())));
    // Held by this process, so no other program can answer there.
    testsupport::ClosedPort closed;
    ASSERT_GT(closed.port(), 0);
    EXPECT_FALSE(testsupport::await(Util::testTcp(QStringLiteral("127.0.0.1"), closed.port())));
}

} // namespace
