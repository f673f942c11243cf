/*
 * Pins down how a ReplyStream hands units from push() to next() and how reads end. Units come out
 * in order, whether the reader or the unit is first. fail() ends the waiting read but leaves the
 * stream usable, end() lets kept units out before its error, close() refuses reads from then on,
 * and interrupt() holds kept units back until clearInterrupt().
 */
#include "device/ReplyStream.h"

#include "device/error/ZKNetworkError.h"
#include "tests/support/Await.h"

#include <QElapsedTimer>
#include <QTimer>
#include <gtest/gtest.h>

using device::ReplyStream;
using testsupport::await;
using namespace std::chrono_literals;

namespace {

// Runs the read to its end and returns the message of its ZKNetworkError. A read that succeeds is
// recorded as a test failure and gives a null string; other exception types pass through.
QString failureOf(QCoro::Task<QByteArray> task) {
    try {
        await(std::move(task));
    } catch (const device::ZKNetworkError& error) {
        return error.message();
    }
    ADD_FAILURE() << "no ZKNetworkError";
    return {};
}

TEST(ReplyStream, UnitsArrivingWithoutAReaderAreKeptInOrder) {
    ReplyStream stream(1s);
    stream.push("one");
    stream.push("two");
    EXPECT_EQ(await(stream.next()), QByteArray("one"));
    EXPECT_EQ(await(stream.next()), QByteArray("two"));
}

TEST(ReplyStream, AWaitingReaderGetsTheNextUnitAndLaterOnesAreKept) {
    ReplyStream stream(1s);
    // The task starts at once and suspends in next(), so a reader is already waiting when the
    // first unit is pushed.
    auto reading = stream.next();
    stream.push("first");
    stream.push("second");
    EXPECT_EQ(await(std::move(reading)), QByteArray("first"));
    EXPECT_EQ(await(stream.next()), QByteArray("second"));
}

TEST(ReplyStream, ReceiveErrorEndsAWaitingReadAtOnce) {
    ReplyStream stream(10s);
    QTimer::singleShot(50ms, &stream, [&] { stream.fail(QStringLiteral("Network unreachable")); });
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(failureOf(stream.next()), QStringLiteral("Network unreachable"));
    // Well above the 50 ms timer and well below the 10 s wait.
    EXPECT_LT(clock.elapsed(), 2000);
    // A passing error does not end the stream.
    stream.push("later");
    EXPECT_EQ(await(stream.next()), QByteArray("later"));
}

TEST(ReplyStream, EndedTransportFailsLaterReadsButKeptUnitsStillCount) {
    ReplyStream stream(10s);
    stream.push("kept");
    stream.end(QStringLiteral("Connection closed by device"));
    EXPECT_EQ(await(stream.next()), QByteArray("kept"));
    EXPECT_EQ(failureOf(stream.next()), QStringLiteral("Connection closed by device"));
}

TEST(ReplyStream, ClosedStreamRefusesReadsAndDropsUnits) {
    ReplyStream stream(10s);
    auto reading = stream.next();
    stream.close();
    EXPECT_FALSE(stream.isOpen());
    EXPECT_EQ(failureOf(std::move(reading)), QStringLiteral("Reply stream closed"));
    stream.push("late");
    EXPECT_EQ(failureOf(stream.next()), QStringLiteral("Reply stream closed"));
}

TEST(ReplyStream, InterruptEndsTheWaitingReadAndLaterOnesUntilCleared) {
    ReplyStream stream(60s);
    QTimer::singleShot(50ms, &stream, [&] {
        stream.interrupt(std::make_exception_ptr(device::ZKNetworkError(QStringLiteral("Stopped"))));
    });
    EXPECT_EQ(failureOf(stream.next()), QStringLiteral("Stopped"));
    stream.push("kept");
    EXPECT_EQ(failureOf(stream.next()), QStringLiteral("Stopped"));
    stream.clearInterrupt();
    EXPECT_EQ(await(stream.next()), QByteArray("kept"));
}

} // namespace
