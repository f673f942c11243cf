/*
 * Exercises the upload history file in a temporary folder: entries are added, given an outcome and
 * read back. The add comes first, because setting an outcome needs the id it returns. Objects
 * built on the same folder meet in its file, which the tests use to read entries through a second
 * object and to let several threads write at once.
 */
#include "app/services/UploadHistory.h"

#include "tests/support/TempHome.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <thread>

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

class UploadHistoryTest : public ::testing::Test {
protected:
    QTemporaryDir folder;
    // Built from the folder's path, so it has to stay declared after the folder: members are
    // initialised in the order of declaration.
    UploadHistory history{folder.path()};
};

TEST_F(UploadHistoryTest, EntriesComeBackNewestFirstWithTheirOutcome) {
    const UploadRecord older = history.add(attempt(14, 1323));
    const UploadRecord newer = history.add(attempt(20, 7));
    EXPECT_NE(older.id, newer.id);
    // Only the older entry gets an outcome, which shows that the id picks the entry and not its
    // position. The newer one stays Unknown.
    history.setOutcome(older.id, UploadResult::Accepted);

    // A copy reads the same file.
    const std::vector<UploadRecord> entries = UploadHistory(folder.path()).entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].id, newer.id);
    EXPECT_EQ(entries[0].outcome, UploadResult::Unknown);
    const UploadRecord& first = entries[1];
    const UploadRecord expected = attempt(14, 1323);
    EXPECT_EQ(first.id, older.id);
    EXPECT_EQ(first.time, expected.time);
    EXPECT_EQ(first.email, expected.email);
    EXPECT_EQ(first.server, expected.server);
    EXPECT_EQ(first.from, expected.from);
    EXPECT_EQ(first.to, expected.to);
    EXPECT_EQ(first.punches, 1323);
    EXPECT_EQ(first.digest, expected.digest);
    EXPECT_EQ(first.outcome, UploadResult::Accepted);
}

// An unreadable file is kept aside, never written over: the entries it held
// may still be read by hand.
TEST_F(UploadHistoryTest, AnUnreadableFileIsMovedAsideNotOverwritten) {
    testsupport::writeFile(history.filePath(), "{\"uploads\": [ {\"id\"");
    // Reading a damaged file gives an empty list, not an error; the next add() then starts a fresh
    // file with one entry.
    EXPECT_TRUE(history.entries().empty());
    history.add(attempt(14, 3));
    EXPECT_EQ(history.entries().size(), 1u);
    // The pattern leaves the end of the name open, since the test relies only on the part up to
    // ".damaged-".
    const QStringList aside =
        QDir(folder.path()).entryList({UploadHistory::kFileName + QStringLiteral(".damaged-*")}, QDir::Files);
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(testsupport::readFile(QDir(folder.path()).filePath(aside.front())), "{\"uploads\": [ {\"id\"");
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
