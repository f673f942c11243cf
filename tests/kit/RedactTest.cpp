#include "kit/Redact.h"

#include "kit/DebugLog.h"

#include <gtest/gtest.h>

namespace {

TEST(Redact, HexIsLowercaseTwoDigitsWithoutSeparators) {
    EXPECT_EQ(kit::toHex(QByteArray::fromHex("E803170A00")), QStringLiteral("e803170a00"));
    EXPECT_EQ(kit::toHex(QByteArray()), QString());
}

TEST(Redact, MaskedSecretNeverShowsItsContent) {
    const QString token = QStringLiteral("eyJhbGciOi.secret-token");
    EXPECT_FALSE(kit::maskSecret(token).contains(QStringLiteral("secret")));
    EXPECT_NE(kit::maskSecret(token), kit::maskSecret(QString()));
}

TEST(Redact, PasswordMembersAreMaskedAtAnyDepthAndOrderIsKept) {
    const auto body = nlohmann::ordered_json::parse(
        R"({"email":"a@b.c","password":"hunter2","nested":[{"password":"p2","x":1}]})");
    const std::string masked = kit::maskPasswords(body).dump();
    EXPECT_EQ(masked.find("hunter2"), std::string::npos);
    EXPECT_EQ(masked.find("p2"), std::string::npos);
    EXPECT_LT(masked.find("email"), masked.find("password"));
    EXPECT_NE(masked.find("\"x\":1"), std::string::npos);
}

TEST(DebugLog, CaptureCollectsLinesAndRestoresTheDisabledState) {
    kit::DebugLog::setEnabled(false);
    {
        kit::DebugLogCapture capture;
        kit::debugLog(QStringLiteral("✅ one"));
        kit::debugLog(QStringLiteral("two"));
        EXPECT_EQ(capture.lines(), (QStringList{QStringLiteral("✅ one"), QStringLiteral("two")}));
        EXPECT_TRUE(capture.contains(QStringLiteral("tw")));
    }
    EXPECT_FALSE(kit::DebugLog::isEnabled());
    kit::DebugLog::setEnabled(true);
}

} // namespace
