/*
 * Exercises the key-file token protector on systems other than Windows, each test working in a
 * temporary place of its own. Tokens are sealed with a key the protector makes on first use, then
 * opened again with that key intact, changed, exposed to others, replaced by a folder or gone. One
 * test forks several processes that race to make the key. Failure to open shows as an empty
 * optional, and the reason is looked for in the captured log.
 */
#include "kit/TokenProtector.h"

#include "kit/DebugLog.h"
#include "tests/support/TempHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <functional>
#include <vector>

#ifndef Q_OS_WIN
#include <sys/wait.h>
#include <unistd.h>
#endif
#include <gtest/gtest.h>

namespace {

#ifndef Q_OS_WIN
class KeyFileTokenProtectorTest : public ::testing::Test {
protected:
    // The fixture does not make data/pelodex, so the first protect call has to create the folders
    // as well as the key.
    QString keyPath() const { return dir.filePath(QStringLiteral("data/pelodex/token.key")); }
    QTemporaryDir dir;
};

TEST_F(KeyFileTokenProtectorTest, RoundTripsWithAPrivateKeyMadeOnFirstUse) {
    kit::KeyFileTokenProtector protector(keyPath());
    const QString token = QStringLiteral("tok-éß-123");
    const QString sealed = protector.protect(token);
    EXPECT_TRUE(kit::TokenProtector::isProtected(sealed));
    EXPECT_FALSE(sealed.contains(QStringLiteral("tok")));
    EXPECT_NE(sealed, protector.protect(token)) << "every protection uses a fresh nonce";
    EXPECT_EQ(protector.unprotect(sealed), token);
    EXPECT_EQ(QFile(keyPath()).size(), 32);
    EXPECT_EQ(QFile(keyPath()).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), 0);
}

TEST_F(KeyFileTokenProtectorTest, CannotOpenWithoutTheKeyOrWhenAltered) {
    kit::KeyFileTokenProtector protector(keyPath());
    const QString sealed = protector.protect(QStringLiteral("secret"));

    const QString prefix = QStringLiteral("pelodex:aesgcm:v1:");
    QByteArray blob = QByteArray::fromBase64(sealed.mid(prefix.size()).toLatin1());
    // One bit is flipped in the decoded bytes and the result encoded again, so the text is still
    // valid Base64 with the right prefix and the refusal has to come from GCM's authentication.
    blob[blob.size() / 2] = static_cast<char>(blob[blob.size() / 2] ^ 0x01);
    const QString altered = prefix + QString::fromLatin1(blob.toBase64());
    EXPECT_FALSE(protector.unprotect(altered).has_value());
    EXPECT_FALSE(protector.unprotect(QStringLiteral("pelodex:aesgcm:v1:")).has_value());
    EXPECT_FALSE(protector.unprotect(QStringLiteral("clear-token")).has_value());

    // The same protector object now fails on text it sealed itself, so opening depends on the key
    // file as it is at that moment.
    testsupport::writeFile(keyPath(), QByteArray("short"));
    EXPECT_FALSE(protector.unprotect(sealed).has_value());
    QFile::remove(keyPath());
    EXPECT_FALSE(protector.unprotect(sealed).has_value());
    EXPECT_FALSE(QFile::exists(keyPath())) << "opening never makes a key";
}

// A key file others could read is made private again and keeps working; one
// that cannot be used is said in the log, not passed over in silence.
TEST_F(KeyFileTokenProtectorTest, KeyFileProblemsAreMendedOrLogged) {
    kit::KeyFileTokenProtector protector(keyPath());
    const QString sealed = protector.protect(QStringLiteral("secret"));
    const auto others = QFileDevice::ReadGroup | QFileDevice::ReadOther;

    // Capture starts after the key is made, so the lines checked come from opening.
    kit::DebugLogCapture log;
    QFile::setPermissions(keyPath(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | others);
    EXPECT_EQ(protector.unprotect(sealed), QStringLiteral("secret"));
    EXPECT_EQ(QFile(keyPath()).permissions() & others, 0);
    EXPECT_TRUE(log.contains("made private again")) << log.joined().toStdString();

    struct Case {
        const char* what;
        std::function<void()> damage;
        const char* logged;
    };
    const Case cases[] = {
        {"cut", [&] { testsupport::writeFile(keyPath(), QByteArray("short")); },
         "is damaged (5 bytes instead of 32)"},
        {"unreadable",
         [&] {
             // mkpath cannot make a folder where a file stands, and the previous case left its
             // five-byte key there.
             QFile::remove(keyPath());
             QDir().mkpath(keyPath()); // a folder in its place cannot be read, even by an administrator
         },
         "cannot be read"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Both cases expect the key path in the log, so lines left by the first could satisfy the
        // second.
        log.clear();
        c.damage();
        EXPECT_FALSE(protector.unprotect(sealed).has_value());
        EXPECT_TRUE(log.contains(c.logged)) << log.joined().toStdString();
        EXPECT_TRUE(log.contains(keyPath())) << log.joined().toStdString();
    }
}

// Two first sign-ins at once (the screen and the command line) each make a
// key: they agree on one, so a token protected by either opens later.
TEST_F(KeyFileTokenProtectorTest, ProcessesMakingTheKeyAtOnceAgreeOnOne) {
    constexpr int kProcesses = 4;
    // The pipe is a starting gate: nothing is written to it, and a child's read returns only at
    // end of file, once the parent and all children have closed their write ends.
    int go[2];
    ASSERT_EQ(pipe(go), 0);
    std::vector<pid_t> children;
    for (int i = 0; i < kProcesses; ++i) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(go[1]);
            char byte = 0;
            [[maybe_unused]] const auto started = ::read(go[0], &byte, 1); // all start together
            kit::KeyFileTokenProtector protector(keyPath());
            const QString sealed = protector.protect(QStringLiteral("secret %1").arg(i));
            testsupport::writeFile(dir.filePath(QStringLiteral("sealed%1").arg(i)), sealed.toLatin1());
            // _exit skips destructors, so a child does not delete the temporary folder it shares
            // with the parent, nor go on to run the remaining tests.
            _exit(0);
        }
        children.push_back(child);
    }
    ::close(go[0]);
    ::close(go[1]);
    for (const pid_t child : children) {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    // A fresh protector in the parent has just the key left on disk, so a child that sealed with a
    // key that lost the race would fail here.
    kit::KeyFileTokenProtector later(keyPath());
    for (int i = 0; i < kProcesses; ++i) {
        const QString sealed =
            QString::fromLatin1(testsupport::readFile(dir.filePath(QStringLiteral("sealed%1").arg(i))));
        EXPECT_EQ(later.unprotect(sealed), QStringLiteral("secret %1").arg(i));
    }
    // The sealed files lie at the top of the temporary folder, so this listing of the key's own
    // folder should hold the key alone.
    EXPECT_EQ(QDir(QFileInfo(keyPath()).absolutePath()).entryList(QDir::Files), QStringList{"token.key"})
        << "no temporary key file is left behind";
}

TEST(TokenProtector, DefaultKeyLivesUnderTheDataHome) {
    testsupport::TempHome home;
    EXPECT_EQ(kit::KeyFileTokenProtector::defaultKeyFilePath(),
              home.dataHome() + QStringLiteral("/pelodex/token.key"));
}
#endif

} // namespace
