#include "app/services/UploadHistory.h"

#include "tests/support/TempHome.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <thread>

using app::DatabaseError;
using app::UploadHistory;
using app::UploadRecord;
using app::UploadResult;

namespace {

// Gives the same record for the same arguments, so a test can build the expected value again
// later. It sets neither id nor outcome. The minute must be 0 to 59 for a valid time, and the 250
// ms show whether milliseconds survive storage.
UploadRecord attempt(int minute, qint64 punches) {
    UploadRecord record;
    record.time = QDateTime(QDate(2026, 12, 12), QTime(9, minute, 0, 250), Qt::UTC);
    record.email = QStringLiteral("ana@example.test");
    record.server = QStringLiteral("https://127.0.0.1:1/api/attendance/");
    record.from = QDate(2026, 12, 1);
    record.to = QDate(2026, 12, 31);
    record.punches = punches;
    record.digest = QStringLiteral("ab12");
    return record;
}

// An entry as the JSON history of older versions wrote it.
QByteArray legacyEntry(const char* id, const char* time, const char* outcome) {
    return QByteArray(R"({"id":")") + id + R"(","time":")" + time +
           R"(","email":"ana@example.test","server":"https://zel.example/api/attendance/",)"
           R"("from":"2026-11-01","to":"2026-11-30","punches":12,"digest":"cd34","outcome":")" +
           outcome + R"("})";
}

QStringList kept(const QString& folder) {
    return QDir(folder).entryList({app::LocalDatabase::kFileName + QStringLiteral(".damaged-*")},
                                  QDir::Files);
}

class UploadHistoryTest : public ::testing::Test {
protected:
    QTemporaryDir folder;
    // Built from the folder's path, so it has to stay declared after the folder: members are
    // initialised in the order of declaration.
    UploadHistory history{folder.path()};
};

TEST_F(UploadHistoryTest, EntriesComeBackNewestFirstWithTheirOutcome) {
    UploadRecord oneStaff = attempt(14, 1323);
    oneStaff.staffId = QStringLiteral("501");
    const UploadRecord older = history.add(oneStaff);
    const UploadRecord newer = history.add(attempt(20, 7));
    EXPECT_NE(older.id, newer.id);
    history.setOutcome(older.id, UploadResult::Accepted);

    // A copy reads the same file.
    const std::vector<UploadRecord> entries = UploadHistory(folder.path()).entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].id, newer.id);
    EXPECT_EQ(entries[0].outcome, UploadResult::Unknown);
    EXPECT_FALSE(entries[0].staffId);
    const UploadRecord& first = entries[1];
    EXPECT_EQ(first.id, older.id);
    EXPECT_EQ(first.time, oneStaff.time);
    EXPECT_EQ(first.email, oneStaff.email);
    EXPECT_EQ(first.server, oneStaff.server);
    EXPECT_EQ(first.from, oneStaff.from);
    EXPECT_EQ(first.to, oneStaff.to);
    EXPECT_EQ(first.staffId, oneStaff.staffId);
    EXPECT_EQ(first.punches, 1323);
    EXPECT_EQ(first.digest, oneStaff.digest);
    EXPECT_EQ(first.outcome, UploadResult::Accepted);
    EXPECT_EQ(QFileInfo(history.filePath()).fileName(), QStringLiteral("pelodex.sqlite"));
}

// The old history file is read once, whole, with its unreadable entries left
// out, and is never changed; opening again, or from two places at once,
// never adds its entries twice.
TEST_F(UploadHistoryTest, TheOldHistoryFileIsImportedOnceAndKept) {
    const QByteArray old = "{\"uploads\": [" + legacyEntry("a1", "2026-11-30T08:00:00.000Z", "accepted") +
                           "," + legacyEntry("b2", "2026-12-01T08:00:00.000Z", "unknown") + "," +
                           legacyEntry("c3", "not a time", "accepted") + "," +
                           legacyEntry("d4", "2026-12-02T08:00:00.000Z", "lost") + ", 7]}";
    testsupport::writeFile(history.legacyFilePath(), old);
    std::vector<std::thread> openers;
    for (int i = 0; i < 3; ++i) {
        openers.emplace_back([this] { UploadHistory(folder.path()).entries(); });
    }
    for (auto& opener : openers) {
        opener.join();
    }
    history.add(attempt(1, 3));
    const std::vector<UploadRecord> entries = UploadHistory(folder.path()).entries();
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[1].id, QStringLiteral("b2"));
    EXPECT_EQ(entries[1].outcome, UploadResult::Unknown);
    EXPECT_FALSE(entries[1].staffId); // an old upload was of everyone
    EXPECT_EQ(entries[2].id, QStringLiteral("a1"));
    EXPECT_EQ(entries[2].server, QStringLiteral("https://zel.example/api/attendance/"));
    EXPECT_EQ(entries[2].email, QStringLiteral("ana@example.test"));
    EXPECT_EQ(entries[2].punches, 12);
    EXPECT_EQ(testsupport::readFile(history.legacyFilePath()), old);
}

// A history that cannot be read is said, never passed off as empty, and
// nothing can be added to it; repair keeps the file as it was found, starts
// again with every upload that can still be read, and the old history file
// comes back with it.
TEST_F(UploadHistoryTest, DamageIsSaidAndRepairKeepsTheFileAndRecoversWhatItCan) {
    constexpr int kUploads = 200; // a few pages of rows
    const struct Case {
        const char* name;
        qint64 offset; // from the start; negative: from the end
        QByteArray bytes;
        bool allRecovered;
    } cases[] = {
        {"the header's magic", 0, "X", false},
        {"the page size", 16, "\x7f", false},
        {"the type of a table page", 4096 * 2, "\x7f", false},
        {"a cell pointer", 4096 * 2 + 9, "\xff\xff", false},
        {"cut in the middle", -1, QByteArray(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir place;
        UploadHistory damaged(place.path());
        testsupport::writeFile(damaged.legacyFilePath(),
                               "{\"uploads\": [" +
                                   legacyEntry("old", "2026-11-30T08:00:00.000Z", "accepted") + "]}");
        for (int i = 0; i < kUploads; ++i) {
            damaged.setOutcome(damaged.add(attempt(i % 60, i)).id, UploadResult::Accepted);
        }
        QByteArray bytes = testsupport::readFile(damaged.filePath());
        ASSERT_GT(bytes.size(), 4096 * 4);
        if (c.offset < 0) {
            bytes.truncate(bytes.size() / 2 + 100);
        } else {
            bytes.replace(c.offset, c.bytes.size(), c.bytes);
        }
        testsupport::writeFile(damaged.filePath(), bytes);

        try {
            damaged.entries();
            ADD_FAILURE() << "a damaged history was read";
        } catch (const DatabaseError& e) {
            EXPECT_TRUE(e.repairable());
            EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QDir::toNativeSeparators(damaged.filePath())))
                << e.what();
        }
        EXPECT_THROW(damaged.add(attempt(1, 1)), DatabaseError);

        const UploadHistory::Repair repaired = damaged.repair();
        ASSERT_FALSE(repaired.keptAs.isEmpty());
        EXPECT_EQ(testsupport::readFile(repaired.keptAs), bytes);
        EXPECT_EQ(kept(place.path()), QStringList{QFileInfo(repaired.keptAs).fileName()});
        EXPECT_LE(repaired.uploads, kUploads + 1);
        const std::vector<UploadRecord> after = damaged.entries();
        // What was recovered, and the old file's upload (again, or recovered).
        EXPECT_GE(after.size(), std::size_t(repaired.uploads));
        EXPECT_LE(after.size(), std::size_t(repaired.uploads) + 1);
        EXPECT_TRUE(std::any_of(after.begin(), after.end(),
                                [](const UploadRecord& r) { return r.id == QStringLiteral("old"); }));
        damaged.add(attempt(1, 1));
        // A history that can be read is left alone.
        EXPECT_TRUE(damaged.repair().keptAs.isEmpty());
        EXPECT_EQ(kept(place.path()).size(), 1);
    }
}

// Damage inside the rows only: most of them come back.
TEST_F(UploadHistoryTest, RepairRecoversTheRowsOfUndamagedPages) {
    constexpr int kUploads = 400;
    for (int i = 0; i < kUploads; ++i) {
        history.add(attempt(i % 60, i));
    }
    QByteArray bytes = testsupport::readFile(history.filePath());
    const qint64 pages = bytes.size() / 4096;
    ASSERT_GT(pages, 8);
    // The page type of the table's leaf page nearest the middle of the file
    // (0x0d; index pages are 0x0a).
    qint64 leaf = 0;
    for (qint64 page = 1; page < pages; ++page) {
        if (bytes[qsizetype(page * 4096)] == '\x0d' &&
            std::abs(page - pages / 2) < std::abs(leaf - pages / 2)) {
            leaf = page;
        }
    }
    ASSERT_GT(leaf, 0);
    bytes[qsizetype(leaf * 4096)] = '\x7f';
    testsupport::writeFile(history.filePath(), bytes);
    EXPECT_THROW(history.entries(), DatabaseError);
    const UploadHistory::Repair repaired = history.repair();
    EXPECT_GT(repaired.uploads, kUploads / 2);
    EXPECT_LT(repaired.uploads, kUploads);
    EXPECT_EQ(history.entries().size(), std::size_t(repaired.uploads));
}

// Writers that do not know of each other (each with its own object, as two
// processes have) never lose each other's entries.
TEST_F(UploadHistoryTest, ConcurrentWritersLoseNothing) {
    constexpr int kWriters = 4;
    constexpr int kEach = 15;
    std::vector<std::thread> writers;
    for (int w = 0; w < kWriters; ++w) {
        writers.emplace_back([this, w] {
            UploadHistory own(folder.path());
            for (int i = 0; i < kEach; ++i) {
                // Each entry takes two changes, and other writers may add theirs in between. If
                // one wrote back a stale list, entries would go missing and the total would fall
                // below 4 * 15 = 60.
                const UploadRecord added = own.add(attempt(w, i));
                own.setOutcome(added.id, UploadResult::Accepted);
            }
        });
    }
    for (auto& writer : writers) {
        // All writing must be over before the entries are read, and destroying a thread that was
        // not joined would end the program.
        writer.join();
    }
    const std::vector<UploadRecord> entries = history.entries();
    ASSERT_EQ(entries.size(), std::size_t(kWriters * kEach));
    // A lost setOutcome() would leave the count right but show here as Unknown.
    for (const UploadRecord& entry : entries) {
        EXPECT_EQ(entry.outcome, UploadResult::Accepted);
    }
}

} // namespace
