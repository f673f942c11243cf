#include "kit/FileLock.h"

#include "tests/support/TempHome.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

using kit::FileLock;
using testsupport::readFile;
using testsupport::writeFile;

namespace {

using namespace std::chrono_literals;

class FileLockTest : public ::testing::Test {
protected:
    QString lockPath() const { return dir.filePath(QStringLiteral("some.lock")); }
    std::unique_ptr<FileLock> makeLock() const {
        return std::make_unique<FileLock>(QDir::toNativeSeparators(lockPath()).toStdString());
    }

    // Another process that holds the lock, killed by the test or ending by
    // itself after `holdMs`.
    std::unique_ptr<QProcess> startHolder(std::optional<int> holdMs = std::nullopt) const {
        auto holder = std::make_unique<QProcess>();
        QStringList arguments{QDir::toNativeSeparators(lockPath())};
        if (holdMs) {
            arguments << QString::number(*holdMs);
        }
        holder->start(QCoreApplication::applicationDirPath() + QStringLiteral("/file_lock_holder"),
                      arguments);
        EXPECT_TRUE(holder->waitForStarted(30'000)) << holder->errorString().toStdString();
        while (!holder->canReadLine() && holder->waitForReadyRead(30'000)) {
        }
        EXPECT_EQ(holder->readLine().trimmed(), QByteArray("locked"))
            << holder->readAllStandardError().toStdString();
        return holder;
    }

    QTemporaryDir dir;
};

// What a process left behind when it was killed, or an older version wrote,
// is only a file: nobody waits for it.
TEST_F(FileLockTest, LeftoverLockFilesNeverHoldAnyone) {
    const struct {
        const char* what;
        QByteArray content;
    } cases[] = {
        {"empty", ""},
        {"garbage", "\xff\x00#!"},
        {"an older version's lock of a process that is gone", "999999\npelodex-cli\nsomehost\n"},
        {"the id of a process that is gone", "999999\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(lockPath(), c.content);
        auto lock = makeLock();
        EXPECT_EQ(lock->tryLock(), FileLock::Result::Locked);
        EXPECT_EQ(FileLock::parsePid(readFile(lockPath()).toStdString()), QCoreApplication::applicationPid())
            << "the holder's id replaces what was there";
        lock->unlock();
        EXPECT_EQ(readFile(lockPath()), QByteArray()) << "nothing of a holder stays once it let go";
        EXPECT_TRUE(QFile::exists(lockPath()));
    }
}

// A holder that is killed (SIGKILL, TerminateProcess) lets go that very
// moment; while it lives it is refused by name, whatever waits.
TEST_F(FileLockTest, LiveHolderIsNamedAndAKilledOneLetsGoAtOnce) {
    auto holder = startHolder();
    auto lock = makeLock();
    EXPECT_EQ(lock->tryLock(), FileLock::Result::Held);
    EXPECT_EQ(lock->holder(), holder->processId());

    QElapsedTimer waited;
    waited.start();
    EXPECT_EQ(lock->lock(300ms), FileLock::Result::Held);
    EXPECT_GE(waited.elapsed(), 300) << "the wait ended early";
    EXPECT_EQ(lock->holder(), holder->processId());

    holder->kill();
    ASSERT_TRUE(holder->waitForFinished(30'000));
    EXPECT_EQ(lock->tryLock(), FileLock::Result::Locked) << "the lock outlived its process";
}

// A wait for a holder that ends ends with it, well before its limit.
TEST_F(FileLockTest, BoundedWaitEndsWhenTheHolderLetsGo) {
    auto holder = startHolder(400);
    auto lock = makeLock();
    QElapsedTimer waited;
    waited.start();
    EXPECT_EQ(lock->lock(20s), FileLock::Result::Locked);
    EXPECT_LT(waited.elapsed(), 15'000);
    holder->waitForFinished(30'000);
    EXPECT_EQ(holder->exitCode(), 0);
}

// Two locks of one process exclude each other, and reading the file through
// another handle (as a person or a diagnostic would) keeps the lock.
TEST_F(FileLockTest, LocksOfOneProcessExcludeEachOtherAndAReadKeepsThem) {
    auto first = makeLock();
    ASSERT_EQ(first->tryLock(), FileLock::Result::Locked);
    {
        QFile file(lockPath());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(FileLock::parsePid(file.readAll().toStdString()), QCoreApplication::applicationPid());
    }
    auto second = makeLock();
    EXPECT_EQ(second->tryLock(), FileLock::Result::Held);
    EXPECT_EQ(second->holder(), QCoreApplication::applicationPid());
    first.reset();
    EXPECT_EQ(second->tryLock(), FileLock::Result::Locked);
}

TEST_F(FileLockTest, LockThatCannotBeMadeSaysWhichFile) {
    const QString path = QDir::toNativeSeparators(dir.filePath(QStringLiteral("missing/some.lock")));
    FileLock lock(path.toStdString());
    EXPECT_EQ(lock.tryLock(), FileLock::Result::Failed);
    EXPECT_NE(lock.error().find(path.toStdString()), std::string::npos) << lock.error();
    EXPECT_FALSE(lock.isLocked());
}

TEST(FileLockPid, OnlyDigitsOnTheFirstLineAreAProcessId) {
    const struct {
        const char* text;
        std::optional<std::int64_t> pid;
    } cases[] = {
        {"4242\n", 4242},
        {"4242", 4242},
        {"4242\r\n", 4242},
        {"4242\npelodex-cli\nhost\n", 4242},
        {"", std::nullopt},
        {"\n", std::nullopt},
        {"0\n", std::nullopt},
        {"-1\n", std::nullopt},
        {"42a\n", std::nullopt},
        {" 42\n", std::nullopt},
        {"9999999999999999999\n", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FileLock::parsePid(c.text), c.pid) << c.text;
    }
}

} // namespace
