#include "kit/JsonStore.h"

#include "tests/support/TempHome.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <stdexcept>

#ifndef Q_OS_WIN
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>
#endif

using kit::JsonStore;
using testsupport::readFile;
using testsupport::writeFile;

namespace {

// Gives each test its own temporary folder with the two paths. Nothing is created in it
// beforehand, so a test can lay out damaged or missing files before it calls openStore().
class JsonStoreTest : public ::testing::Test {
protected:
    QString mainPath() const { return dir.filePath(QStringLiteral("store.json")); }
    QString backupPath() const { return dir.filePath(QStringLiteral("store.bak")); }
    std::unique_ptr<JsonStore> openStore() {
        auto store = std::make_unique<JsonStore>(mainPath(), backupPath());
        store->open();
        return store;
    }
    // Stands for the end of one turn of the event loop, which is when changes made with setValue()
    // and remove() are written.
    static void settle() { QCoreApplication::processEvents(); }

    QTemporaryDir dir;
};

TEST_F(JsonStoreTest, FreshStoreCreatesFileWithEmptyObjectReadableByOwnerOnly) {
    auto store = openStore();
    EXPECT_EQ(readFile(mainPath()), QByteArray("{}"));
#ifndef Q_OS_WIN
    // Reading and writing by group and others must both be off. The backup is checked too, as it
    // holds the same content.
    const auto others =
        QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther | QFileDevice::WriteOther;
    EXPECT_EQ(QFile(mainPath()).permissions() & others, 0);
    EXPECT_EQ(QFile(backupPath()).permissions() & others, 0);
    EXPECT_TRUE(QFile(mainPath()).permissions() & QFileDevice::ReadOwner);
#endif
}

TEST_F(JsonStoreTest, WritesAreReadableAtOnceAndOneTurnGivesOneFileWrite) {
    auto store = openStore();
    // Opening a fresh store already writes its files, so the count is compared with this value and
    // not with zero.
    const int before = store->fileWrites();
    store->setValue("A", "1");
    store->setValue("B", true);
    store->remove("C");
    EXPECT_EQ(store->value("A"), JsonStore::Json("1"));
    EXPECT_EQ(readFile(mainPath()), QByteArray("{}")) << "nothing is written before the turn ends";
    settle();
    // Two values and a remove of an absent key end in one write, and replacing main file and
    // backup together counts as one.
    EXPECT_EQ(store->fileWrites(), before + 1);
    EXPECT_EQ(readFile(mainPath()), QByteArray(R"({"A":"1","B":true})"));
    EXPECT_EQ(readFile(backupPath()), readFile(mainPath()));
}

TEST_F(JsonStoreTest, RewritingAKeyMovesItToTheEndAndNullReadsAsAbsent) {
    auto store = openStore();
    store->setValue("A", 1);
    store->setValue("B", 2);
    store->setValue("A", 3);
    store->setValue("N", nullptr);
    settle();
    // A was set first, but setting it again puts it behind B. The null stays in the file under its
    // key, although value() treats it like a key that was never set.
    EXPECT_EQ(readFile(mainPath()), QByteArray(R"({"B":2,"A":3,"N":null})"));
    EXPECT_FALSE(store->value("N").has_value());
    EXPECT_FALSE(store->value("missing").has_value());
}

TEST_F(JsonStoreTest, ShorterContentTruncatesTheFile) {
    auto store = openStore();
    // The long value makes the first file much larger than the second. Leftover bytes after the
    // closing brace would show in the comparison.
    store->setValue("LONG", std::string(200, 'x'));
    settle();
    store->remove("LONG");
    settle();
    EXPECT_EQ(readFile(mainPath()), QByteArray("{}"));
    EXPECT_EQ(readFile(backupPath()), QByteArray("{}"));
}

TEST_F(JsonStoreTest, ExistingContentIsReadAsUtf8) {
    writeFile(mainPath(), QByteArray(R"({"NAME":"Zoë","N":1})"));
    auto store = openStore();
    // The two escaped bytes are the UTF-8 form of ë.
    EXPECT_EQ(store->value("NAME"), JsonStore::Json("Zo\xC3\xAB"));
}

struct RecoveryCase {
    const char* what;
    std::optional<QByteArray> main; // none: missing
    std::optional<QByteArray> backup;
    QByteArray expected;
    bool mainKeptAside = false;   // the damaged main file is kept under another name
    bool backupKeptAside = false; // and the damaged backup
};

// Whatever is damaged is kept aside before a new file takes its place: with
// both files damaged nothing of either is lost.
TEST_F(JsonStoreTest, DamagedMainFileIsRecoveredFromTheBackupOrEmptied) {
    const RecoveryCase cases[] = {
        {"cut in the middle", R"({"IP_ADDRESS":"10.)", QByteArray(R"(  {"PORT":"4370"}
)"),
         R"({"PORT":"4370"})", true},
        {"not an object", "[1,2]", QByteArray(R"({"A":1})"), R"({"A":1})", true},
        {"not UTF-8", "{\"A\":\"\xff\"}", QByteArray(R"({"B":2})"), R"({"B":2})", true},
        {"backup missing", "{", std::nullopt, "{}", true},
        {"backup blank", "{", QByteArray(" \n "), "{}", true},
        {"backup not an object", "{", QByteArray("\"text\""), "{}", true, true},
        {"backup not JSON", "{", QByteArray("{nope"), "{}", true, true},
        {"main missing, backup with a stray byte", std::nullopt, QByteArray("{\"A\":1}x"), "{}", false, true},
    };
    const auto asideOf = [&](const QString& name) {
        return QDir(dir.path()).entryList({name + QStringLiteral(".damaged-*")});
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const QString& old : asideOf(QStringLiteral("store.*"))) {
            QFile::remove(dir.filePath(old));
        }
        QFile::remove(mainPath());
        QFile::remove(backupPath());
        if (c.main) {
            writeFile(mainPath(), *c.main);
        }
        if (c.backup) {
            writeFile(backupPath(), *c.backup);
        }
        auto store = openStore();
        EXPECT_EQ(QByteArray::fromStdString(store->content().dump()), c.expected);
        EXPECT_EQ(readFile(mainPath()), c.expected);
        EXPECT_EQ(readFile(backupPath()), c.expected);
        const QString notes = store->takeNotes().join(u'\n');
        const struct {
            const char* name;
            bool kept;
            std::optional<QByteArray> was;
        } files[] = {{"store.json", c.mainKeptAside, c.main}, {"store.bak", c.backupKeptAside, c.backup}};
        for (const auto& file : files) {
            const QStringList aside = asideOf(QString::fromLatin1(file.name));
            if (!file.kept) {
                EXPECT_TRUE(aside.isEmpty()) << file.name;
                EXPECT_FALSE(notes.contains(QString::fromLatin1(file.name) + QStringLiteral(" was damaged")));
                continue;
            }
            ASSERT_EQ(aside.size(), 1) << file.name;
            EXPECT_EQ(readFile(dir.filePath(aside.front())), file.was) << file.name;
            EXPECT_TRUE(notes.contains(aside.front())) << "not said: " << notes.toStdString();
            EXPECT_TRUE(QRegularExpression(QStringLiteral(R"(^store\.(json|bak)\.damaged-\d{8}-\d{6}$)"))
                            .match(aside.front())
                            .hasMatch())
                << aside.front().toStdString();
        }
    }
}

// An empty main file is what a crash left behind while an older version
// rewrote it in place: the backup still holds the account and the terminal.
TEST_F(JsonStoreTest, EmptyOrMissingMainFileTakesTheBackup) {
    for (const bool missing : {false, true}) {
        SCOPED_TRACE(missing ? "missing" : "empty");
        QFile::remove(mainPath());
        if (!missing) {
            writeFile(mainPath(), QByteArray());
        }
        writeFile(backupPath(), QByteArray(R"({"A":1})"));
        auto store = openStore();
        EXPECT_EQ(store->value("A"), JsonStore::Json(1));
        EXPECT_EQ(readFile(mainPath()), QByteArray(R"({"A":1})"));
        EXPECT_EQ(readFile(backupPath()), QByteArray(R"({"A":1})"));
    }
}

// With neither content nor backup, opening does not fail but writes an empty object.
TEST_F(JsonStoreTest, EmptyMainFileWithoutAUsableBackupStartsEmpty) {
    writeFile(mainPath(), QByteArray());
    auto store = openStore();
    EXPECT_EQ(readFile(mainPath()), QByteArray("{}"));
    EXPECT_TRUE(store->content().empty());
}

#ifndef Q_OS_WIN
// The process dies at each point of a write (no destructor runs, the
// temporary file stays behind): the next start finds either the old or the
// new content, whole, never an empty or cut store.
TEST_F(JsonStoreTest, CrashAtAnyPointOfAWriteLeavesAWholeStore) {
    struct Case {
        const char* what;
        const char* crashBefore; // which file's replacement the crash precedes
        QByteArray expectedMain;
        QByteArray expectedBackup;
    };
    const QByteArray before = R"({"IP_ADDRESS":"127.0.0.1"})";
    const QByteArray after = R"({"IP_ADDRESS":"127.0.0.1","PORT":"4370"})";
    // The main file is replaced before the backup. A crash before the first step leaves both files
    // old, and a crash between the two leaves a new main file beside the old backup.
    const Case cases[] = {
        {"while the main file is written", "store.json", before, before},
        {"between the main file and the backup", "store.bak", after, before},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(mainPath(), before);
        writeFile(backupPath(), before);
        // The child does the write and ends in the middle of it, while the parent survives to look
        // at the files.
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            JsonStore store(mainPath(), backupPath());
            store.open();
            store.setBeforeReplace([&](const QString& path) {
                if (path.endsWith(QLatin1String(c.crashBefore))) {
                    // _exit() runs no destructors, so the store cannot finish its write on the way
                    // out and the child does not delete the temporary folder it shares with the
                    // parent. Status 0 tells the parent that the crash point was reached.
                    _exit(0);
                }
            });
            store.setValue("PORT", "4370");
            store.flush();
            // Reached only if the write went through without meeting the crash point, which the
            // parent sees as a failure.
            _exit(1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the write ran past the crash point";
        EXPECT_EQ(readFile(mainPath()), c.expectedMain);
        EXPECT_EQ(readFile(backupPath()), c.expectedBackup);
        auto store = openStore();
        // In the second case the files differ, and the main file is the one that counts because it
        // is whole.
        EXPECT_EQ(QByteArray::fromStdString(store->content().dump()), c.expectedMain);
    }
}

// Two processes (the screen and a command line run from cron) write the same
// store at once, each its own keys, one write per change: every key of both
// is in the file at the end.
TEST_F(JsonStoreTest, TwoProcessesWritingAtOnceLoseNothing) {
    constexpr int kWrites = 40;
    const char* const owners[] = {"app", "cli"};
    auto store = openStore();
    int go[2];
    ASSERT_EQ(pipe(go), 0);
    std::vector<pid_t> children;
    for (const char* owner : owners) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(go[1]);
            char byte = 0;
            [[maybe_unused]] const auto started = ::read(go[0], &byte, 1); // both start together
            JsonStore mine(mainPath(), backupPath());
            mine.open();
            for (int i = 0; i < kWrites; ++i) {
                mine.setValue(std::string(owner) + "_" + std::to_string(i), i);
                mine.flush();
            }
            _exit(0);
        }
        children.push_back(child);
    }
    ::close(go[0]);
    ::close(go[1]);
    for (const pid_t child : children) {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }

    const auto onDisk = JsonStore::Json::parse(readFile(mainPath()).toStdString());
    std::vector<std::string> missing;
    for (const char* owner : owners) {
        for (int i = 0; i < kWrites; ++i) {
            const std::string key = std::string(owner) + "_" + std::to_string(i);
            if (!onDisk.contains(key)) {
                missing.push_back(key);
            }
        }
    }
    EXPECT_TRUE(missing.empty()) << missing.size() << " keys lost, the first " << missing.front();
    EXPECT_EQ(readFile(backupPath()), readFile(mainPath()));
    EXPECT_EQ(store->content(), onDisk) << "the open store takes the other processes' changes on read";
}

// A process that dies in the middle of a write (killed while it holds the
// store's lock) keeps nobody out: the next write goes at once. While it
// lives, a write waits its limit and then names it.
TEST_F(JsonStoreTest, WriterKilledWhileItHoldsTheLockKeepsNobodyOut) {
    writeFile(mainPath(), QByteArray(R"({"A":1})"));
    auto store = openStore();
    int held[2];
    ASSERT_EQ(pipe(held), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        JsonStore writer(mainPath(), backupPath());
        writer.open();
        writer.setBeforeReplace([&](const QString&) {
            [[maybe_unused]] const auto told = ::write(held[1], "x", 1);
            for (;;) {
                ::pause(); // holds the lock until killed
            }
        });
        writer.setValue("B", 2);
        writer.flush();
        _exit(1);
    }
    char byte = 0;
    ASSERT_EQ(::read(held[0], &byte, 1), 1);

    store->setLockWait(std::chrono::milliseconds(200));
    store->setValue("C", 3);
    try {
        store->flush();
        ADD_FAILURE() << "written while another process held the lock";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("in use by another program (pid " + std::to_string(child) + ")"),
                  std::string::npos)
            << e.what();
    }

    ASSERT_EQ(::kill(child, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ::close(held[0]);
    ::close(held[1]);
    store->setLockWait(std::chrono::milliseconds(0));
    store->flush();
    EXPECT_EQ(readFile(mainPath()), QByteArray(R"({"A":1,"C":3})")) << "the killed write never happened";
}

#endif

// A lock file left by an older version (empty after a crash, or its own
// text) is only a file: the store opens and writes at once.
TEST_F(JsonStoreTest, LeftoverLockFileOfAnOlderVersionIsIgnored) {
    for (const QByteArray& left :
         {QByteArray(), QByteArray("4242\npelodex-cli\nhost\n"), QByteArray("\x01zz")}) {
        writeFile(mainPath() + QStringLiteral(".lock"), left);
        JsonStore store(mainPath(), backupPath());
        store.setLockWait(std::chrono::milliseconds(0));
        store.open();
        store.setValue("A", 1);
        EXPECT_NO_THROW(store.flush()) << left.toStdString();
    }
}

// A file damaged while the store is open (a stray byte, by hand or by the
// disk) is kept aside at the next write, never overwritten, and the write
// builds on the last whole copy.
TEST_F(JsonStoreTest, FileDamagedWhileOpenIsKeptAsideAtTheNextWrite) {
    struct Case {
        const char* what;
        bool mainDamaged;
        bool backupDamaged;
        QByteArray expected;
    };
    const Case cases[] = {
        // The backup holds what another process wrote last.
        {"main file", true, false, R"({"A":1,"OTHER":2,"B":2})"},
        {"backup", false, true, R"({"A":1,"OTHER":2,"B":2})"},
        // Only what this process knows is left.
        {"both", true, true, R"({"A":1,"B":2})"},
    };
    const auto asideOf = [&](const QString& name) {
        return QDir(dir.path()).entryList({name + QStringLiteral(".damaged-*")});
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const QString& old : asideOf(QStringLiteral("store.*"))) {
            QFile::remove(dir.filePath(old));
        }
        writeFile(mainPath(), QByteArray(R"({"A":1})"));
        writeFile(backupPath(), QByteArray(R"({"A":1})"));
        auto store = openStore();
        {
            JsonStore other(mainPath(), backupPath());
            other.open();
            other.setValue("OTHER", 2);
            other.flush();
        }
        const QByteArray whole = readFile(mainPath());
        QByteArray stray = whole;
        stray.insert(1, '#'); // before the first member: no longer JSON
        if (c.mainDamaged) {
            writeFile(mainPath(), stray);
        }
        if (c.backupDamaged) {
            writeFile(backupPath(), stray);
        }
        store->setValue("B", 2);
        store->flush();
        const QString notes = store->takeNotes().join(u'\n');
        EXPECT_EQ(readFile(mainPath()), c.expected);
        EXPECT_EQ(readFile(backupPath()), c.expected);
        for (const auto& [name, damaged] :
             {std::pair{"store.json", c.mainDamaged}, {"store.bak", c.backupDamaged}}) {
            const QStringList aside = asideOf(QString::fromLatin1(name));
            ASSERT_EQ(aside.size(), damaged ? 1 : 0) << name;
            if (damaged) {
                EXPECT_EQ(readFile(dir.filePath(aside.front())), stray) << name;
                EXPECT_TRUE(notes.contains(aside.front())) << "not said: " << notes.toStdString();
            }
        }
    }
}

// The application's own change not yet written stays on top of what another
// process wrote meanwhile; the other process's keys stay too.
TEST_F(JsonStoreTest, ChangesOfAnotherProcessAreSeenOnReadAndKeptOnWrite) {
    auto store = openStore();
    store->setValue("IP_ADDRESS", "127.0.0.1");
    store->flush();
    {
        // A second store object on the same files plays the other process.
        JsonStore other(mainPath(), backupPath());
        other.open();
        other.setValue("PORT", "4370");
        other.remove("IP_ADDRESS");
        other.setValue("USE_TCP", false);
        other.flush();
    }
    // The other store wrote false for this key, and this change is still pending, so true must win
    // on reading and on writing. IP_ADDRESS was flushed before the other store removed it, so it
    // is no longer a pending change and stays removed.
    store->setValue("USE_TCP", true); // not written yet
    EXPECT_EQ(store->value("PORT"), JsonStore::Json("4370"));
    EXPECT_FALSE(store->value("IP_ADDRESS").has_value());
    EXPECT_EQ(store->value("USE_TCP"), JsonStore::Json(true));
    store->flush();
    EXPECT_EQ(readFile(mainPath()), QByteArray(R"({"PORT":"4370","USE_TCP":true})"));
}

// Another process's write right after this one's, of the same size and
// within the same clock tick, is still a new version of the file.
TEST_F(JsonStoreTest, SameSizeChangeOfAnotherProcessRightAfterAWriteIsSeen) {
    auto store = openStore();
    JsonStore other(mainPath(), backupPath());
    other.open();
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        // The value is one digit in every round, so the file size never changes, yet the two
        // stores always write different digits: in round 9 this one writes 9 and the other 0. Size
        // and a coarse file time are not enough to notice that.
        store->setValue("A", std::to_string(round % 10));
        store->flush();
        other.setValue("A", std::to_string((round + 1) % 10));
        other.flush();
        EXPECT_EQ(store->value("A"), JsonStore::Json(std::to_string((round + 1) % 10)));
    }
}

// A write that fails says so to whoever flushes, and what it held is not
// dropped: the next write still carries it.
TEST_F(JsonStoreTest, FailedWriteIsReportedAndTriedAgain) {
    auto store = openStore();
    bool failing = true;
    // Throwing just before a file is replaced acts like a full disk, so the main file keeps its
    // old content.
    store->setBeforeReplace([&](const QString&) {
        if (failing) {
            throw std::runtime_error("no space left on device");
        }
    });
    store->setValue("A", 1);
    // This write runs from the event loop, where no caller could receive the error. The change
    // must survive it so that flush() can try again and report.
    settle(); // the write behind the caller fails first
    try {
        store->flush();
        ADD_FAILURE() << "a failed write was not reported";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "no space left on device");
    }
    EXPECT_EQ(readFile(mainPath()), QByteArray("{}"));
    failing = false;
    // A is not set again, so it can reach the file only if the failed writes kept it.
    store->flush();
    EXPECT_EQ(readFile(mainPath()), QByteArray(R"({"A":1})"));
}

#ifndef Q_OS_WIN

TEST_F(JsonStoreTest, FilesOthersCouldReadAreMadePrivateOnTheNextWrite) {
    const auto others = QFileDevice::ReadGroup | QFileDevice::ReadOther;
    for (const QString& path : {mainPath(), backupPath()}) {
        writeFile(path, QByteArray(R"({"A":1})"));
        // Both files start out readable by group and others, and the write that follows has to
        // take that away.
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | others);
    }
    auto store = openStore();
    store->setValue("B", 2);
    store->flush();
    EXPECT_EQ(QFile(mainPath()).permissions() & others, 0);
    EXPECT_EQ(QFile(backupPath()).permissions() & others, 0);
}

#endif

// What start-up shows the administrator: which file, and why. (The folder
// is a plain file here, which even an administrator cannot write into.)
TEST_F(JsonStoreTest, StoreThatCannotBeOpenedSaysWhichFileAndWhy) {
    // A plain file takes the place of the folder in the store's path, so nothing can be created
    // below it.
    writeFile(dir.filePath("Documents"), QByteArray("not a folder"));
    const QString path = dir.filePath("Documents/store.json");
    JsonStore store(path, dir.filePath("Documents/store.bak"));
    try {
        store.open();
        ADD_FAILURE() << "opened without a way to create the file";
    } catch (const std::runtime_error& e) {
        // The message uses the path style of the platform, so the expected path is converted
        // before the search.
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QDir::toNativeSeparators(path))) << e.what();
    }
    EXPECT_FALSE(store.isOpen());
}

TEST_F(JsonStoreTest, UseBeforeOpenIsAnError) {
    JsonStore store(mainPath(), backupPath());
    // Reading and changing are both refused, with the error type for wrong use and not the one for
    // failed files.
    EXPECT_THROW(store.value("A"), std::logic_error);
    EXPECT_THROW(store.setValue("A", 1), std::logic_error);
}

TEST_F(JsonStoreTest, ChangeInTheLastTurnIsWrittenWhenTheStoreGoes) {
    {
        // The store is destroyed at the end of this block without a flush or a turn of the event
        // loop, so its destructor has to write the change.
        auto store = openStore();
        store->setValue("A", 1);
    }
    EXPECT_EQ(readFile(mainPath()), QByteArray(R"({"A":1})"));
}

} // namespace
