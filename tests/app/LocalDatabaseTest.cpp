#include "app/services/LocalDatabase.h"

#include "app/services/UploadHistory.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <thread>

#ifndef _WIN32
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>
#endif

using app::DatabaseError;
using app::LocalDatabase;

namespace {

class LocalDatabaseTest : public ::testing::Test {
protected:
    QTemporaryDir folder;
};

// A new file gets every migration; processes that open it at once migrate it
// once, and opening it again changes nothing.
TEST_F(LocalDatabaseTest, ANewFileIsBroughtToTheCurrentVersionOnce) {
    std::vector<std::thread> openers;
    for (int i = 0; i < 4; ++i) {
        openers.emplace_back([this] { LocalDatabase(folder.path()); });
    }
    for (auto& opener : openers) {
        opener.join();
    }
    LocalDatabase database(folder.path());
    EXPECT_EQ(database.version(), LocalDatabase::currentVersion());
    LocalDatabase::Statement tables(database, "SELECT count(*) FROM sqlite_schema WHERE name = 'uploads'");
    ASSERT_TRUE(tables.step());
    EXPECT_EQ(tables.integer(0), 1);
}

// A file from a newer version is not touched: not migrated, not repaired.
TEST_F(LocalDatabaseTest, AFileOfANewerVersionIsRefusedAndLeftAlone) {
    {
        LocalDatabase database(folder.path());
        database.execute(QStringLiteral("PRAGMA user_version = %1")
                             .arg(LocalDatabase::currentVersion() + 1)
                             .toUtf8()
                             .constData());
    }
    const QString path = LocalDatabase::filePathIn(folder.path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();
    try {
        LocalDatabase database(folder.path());
        ADD_FAILURE() << "a newer database was opened";
    } catch (const DatabaseError& e) {
        EXPECT_EQ(e.kind(), DatabaseError::Kind::Newer);
        EXPECT_FALSE(e.repairable());
    }
    EXPECT_THROW(LocalDatabase::repair(folder.path()), DatabaseError);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), before);
}

#ifndef _WIN32
// Starts a child that runs `work` and never ends by itself; returns once the
// child called the `ready` given to `work`.
pid_t startChild(const std::function<void(const std::function<void()>& ready)>& work) {
    int ready[2];
    if (::pipe(ready) != 0) {
        return -1;
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(ready[0]);
        work([&ready] {
            const char one = 1;
            (void)!::write(ready[1], &one, 1);
        });
        for (;;) {
            ::pause();
        }
    }
    ::close(ready[1]);
    char one = 0;
    (void)!::read(ready[0], &one, 1);
    ::close(ready[0]);
    return pid;
}

void killChild(pid_t pid) {
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
}

// A process killed while it holds the write lock in the middle of a
// transaction blocks nobody: the next writer goes on at once, and what the
// killed one had not committed is gone.
TEST_F(LocalDatabaseTest, AProcessKilledInTheMiddleOfAWriteBlocksNobody) {
    app::UploadHistory history(folder.path());
    history.entries(); // made and migrated
    const QString path = folder.path();
    const pid_t child = startChild([path](const std::function<void()>& ready) {
        LocalDatabase database(path);
        database.execute("BEGIN IMMEDIATE");
        for (int i = 0; i < 2000; ++i) { // more than the page cache: pages reach the file
            database.execute(QStringLiteral("INSERT INTO uploads VALUES ('k%1', '2026-12-01T00:00:00.000Z', "
                                            "'a', 's', NULL, '2026-12-01', '2026-12-01', %1, "
                                            "'%2', 'unknown')")
                                 .arg(i)
                                 .arg(QString(2000, u'x'))
                                 .toUtf8()
                                 .constData());
        }
        // The cache spilled: the file holds half-written pages, and the
        // journal the rollback.
        if (QFileInfo::exists(LocalDatabase::filePathIn(path) + QStringLiteral("-journal"))) {
            ready();
        }
        for (;;) {
            ::pause();
        }
    });
    ASSERT_GT(child, 0);
    killChild(child);
    QElapsedTimer took;
    took.start();
    app::UploadRecord record;
    record.time = QDateTime::currentDateTimeUtc();
    record.from = record.to = QDate(2026, 12, 1);
    history.add(record);
    EXPECT_LT(took.elapsed(), 2000);
    EXPECT_EQ(history.entries().size(), 1u);
}

// Killed at any instant of a stream of commits, the database stays whole and
// the next writer is never held.
TEST_F(LocalDatabaseTest, KillsAtRandomInstantsOfCommitsLeaveItWholeAndFree) {
    app::UploadHistory history(folder.path());
    history.entries();
    const QString path = folder.path();
    for (int round = 0; round < 15; ++round) {
        SCOPED_TRACE(round);
        const pid_t child = startChild([path](const std::function<void()>& ready) {
            ready();
            app::UploadHistory own(path);
            app::UploadRecord record;
            record.from = record.to = QDate(2026, 12, 1);
            for (;;) {
                record.time = QDateTime::currentDateTimeUtc();
                own.setOutcome(own.add(record).id, app::UploadResult::Accepted);
            }
        });
        ASSERT_GT(child, 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(QRandomGenerator::global()->bounded(5, 60)));
        killChild(child);
        QElapsedTimer took;
        took.start();
        const std::size_t before = history.entries().size();
        app::UploadRecord record;
        record.time = QDateTime::currentDateTimeUtc();
        record.from = record.to = QDate(2026, 12, 1);
        history.add(record);
        EXPECT_EQ(history.entries().size(), before + 1);
        EXPECT_LT(took.elapsed(), 2000);
    }
}
#endif

} // namespace
