/*
 * Checks that one upload at a time can run for a folder, within a process and between processes.
 * tryClaim() returns either a claim, which keeps others out for as long as it lives, or a refusal
 * that tells a busy gate from a lock that could not be made. The last test, left out on Windows,
 * has a forked child hold the claim and then kills it.
 */
#include "app/services/UploadGate.h"

#include "tests/support/TempHome.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#ifndef Q_OS_WIN
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>
#endif

using app::UploadGate;
using testsupport::writeFile;

namespace {

class UploadGateTest : public ::testing::Test {
protected:
    QString lockPath() const { return QDir(dir.path()).filePath(UploadGate::kLockFileName); }
    QTemporaryDir dir;
};

TEST_F(UploadGateTest, OneUploadAtATimeInOneProcess) {
    UploadGate gate;
    UploadGate::Attempt first = gate.tryClaim(dir.path());
    ASSERT_TRUE(first.claim);
    EXPECT_TRUE(gate.runningHere());
    const UploadGate::Attempt second = gate.tryClaim(dir.path());
    EXPECT_FALSE(second.claim);
    EXPECT_EQ(second.refusal, UploadGate::Refusal::RunningHere);
    // Destroying the claim is what opens the gate again.
    first.claim.reset();
    EXPECT_TRUE(gate.tryClaim(dir.path()).claim);
}

// What a killed upload (or an older version) left in the lock file never
// blocks the next upload.
TEST_F(UploadGateTest, LeftoverLockFileDoesNotBlock) {
    // An empty file, one that names a process, and bytes that make no sense: the content alone
    // must not count as a lock.
    for (const QByteArray& left :
         {QByteArray(), QByteArray("4242\npelodex-cli\nhost\n"), QByteArray("\x01zz")}) {
        writeFile(lockPath(), left);
        UploadGate gate;
        const UploadGate::Attempt attempt = gate.tryClaim(dir.path());
        EXPECT_TRUE(attempt.claim) << left.toStdString() << ": " << attempt.reason.toStdString();
    }
}

TEST_F(UploadGateTest, LockThatCannotBeMadeSaysWhy) {
    UploadGate gate;
    // This folder is never created, so no lock file can be made in it.
    const QString folder = dir.filePath(QStringLiteral("missing"));
    const UploadGate::Attempt attempt = gate.tryClaim(folder);
    EXPECT_FALSE(attempt.claim);
    EXPECT_EQ(attempt.refusal, UploadGate::Refusal::LockFailed);
    EXPECT_TRUE(attempt.reason.contains(QDir::toNativeSeparators(folder))) << attempt.reason.toStdString();
}

#ifndef Q_OS_WIN
// An upload of another process is refused with that process's id while it
// runs; killed (kill -9, a closed laptop, cron at shutdown), it lets go at
// that very moment.
TEST_F(UploadGateTest, UploadOfAProcessKilledMidwayLetsTheNextOneGoAtOnce) {
    // The pipe makes the parent wait until the child has tried to claim. Without it the parent
    // could claim first.
    int held[2];
    ASSERT_EQ(pipe(held), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        UploadGate gate;
        const UploadGate::Attempt attempt = gate.tryClaim(dir.path());
        [[maybe_unused]] const auto told = ::write(held[1], attempt.claim ? "y" : "n", 1);
        // The child must not return into the test runner. The claim stays in scope here, so it is
        // held until the kill.
        for (;;) {
            ::pause();
        }
    }
    char claimed = 0;
    ASSERT_EQ(::read(held[0], &claimed, 1), 1);
    ASSERT_EQ(claimed, 'y');

    UploadGate gate;
    const UploadGate::Attempt refused = gate.tryClaim(dir.path());
    EXPECT_FALSE(refused.claim);
    EXPECT_EQ(refused.refusal, UploadGate::Refusal::RunningElsewhere);
    EXPECT_EQ(refused.holder, child);

    // SIGKILL cannot be caught, so no destructor in the child releases the claim.
    ASSERT_EQ(::kill(child, SIGKILL), 0);
    int status = 0;
    // kill() may return before the child has ended, so the next claim waits for its exit.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ::close(held[0]);
    ::close(held[1]);
    const UploadGate::Attempt next = gate.tryClaim(dir.path());
    EXPECT_TRUE(next.claim) << "the lock outlived its process";
}
#endif

} // namespace
