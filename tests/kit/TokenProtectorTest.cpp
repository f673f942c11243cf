#include "kit/TokenProtector.h"

#include "tests/support/TempHome.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

#ifndef Q_OS_WIN
class KeyFileTokenProtectorTest : public ::testing::Test {
protected:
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
    blob[blob.size() / 2] = static_cast<char>(blob[blob.size() / 2] ^ 0x01);
    const QString altered = prefix + QString::fromLatin1(blob.toBase64());
    EXPECT_FALSE(protector.unprotect(altered).has_value());
    EXPECT_FALSE(protector.unprotect(QStringLiteral("pelodex:aesgcm:v1:")).has_value());
    EXPECT_FALSE(protector.unprotect(QStringLiteral("clear-token")).has_value());

    testsupport::writeFile(keyPath(), QByteArray("short"));
    EXPECT_FALSE(protector.unprotect(sealed).has_value());
    QFile::remove(keyPath());
    EXPECT_FALSE(protector.unprotect(sealed).has_value());
    EXPECT_FALSE(QFile::exists(keyPath())) << "opening never makes a key";
}

TEST(TokenProtector, DefaultKeyLivesUnderTheDataHome) {
    testsupport::TempHome home;
    EXPECT_EQ(kit::KeyFileTokenProtector::defaultKeyFilePath(),
              home.dataHome() + QStringLiteral("/pelodex/token.key"));
}
#endif

} // namespace
