#include "kit/Redact.h"

#include "kit/DebugLog.h"

#include <gtest/gtest.h>

namespace {

TEST(Redact, HexIsLowercaseTwoDigitsWithoutSeparators) {
    EXPECT_EQ(kit::toHex(QByteArray::fromHex("E803170A00")), QStringLiteral("e803170a00"));
    EXPECT_EQ(kit::toHex(QByteArray()), QString());
}

// Neither the content nor the length of a secret shows: two tokens of
// different lengths look the same, only "none" differs.
TEST(Redact, MaskedSecretShowsNeitherContentNorLength) {
    EXPECT_EQ(kit::maskSecret(QStringLiteral("eyJhbGciOi.secret-token")), QStringLiteral("<hidden>"));
    EXPECT_EQ(kit::maskSecret(QStringLiteral("x")), QStringLiteral("<hidden>"));
    EXPECT_EQ(kit::maskSecret(QString()), QStringLiteral("<empty>"));
}

TEST(Redact, PasswordAndTokenMembersAreMaskedAtAnyDepthAndOrderIsKept) {
    const auto body = nlohmann::ordered_json::parse(
        R"({"email":"a@b.c","password":"hunter2","data":{"name":"N","token":"3|abcdef","company":null},
            "nested":[{"password":"p2","x":1,"token":42}],"empty":{"token":""},"tokens":"kept"})");
    EXPECT_EQ(
        kit::maskSecrets(body).dump(),
        R"({"email":"a@b.c","password":"<hidden>","data":{"name":"N","token":"<hidden>","company":null},)"
        R"("nested":[{"password":"<hidden>","x":1,"token":"<hidden>"}],"empty":{"token":"<empty>"},)"
        R"("tokens":"kept"})");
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

// A document nested far deeper than any reply (a reply that deep is refused
// before it is parsed) is masked without running out of stack: what lies
// past the depth limit shows as one text.
TEST(Redact, DeepDocumentIsMaskedDownToTheLimit) {
    constexpr int kDepth = 100000;
    const auto deep = nlohmann::ordered_json::parse(std::string(kDepth, '[') + std::string(kDepth, ']'));
    const std::string dumped = kit::maskSecrets(deep).dump();
    EXPECT_EQ(dumped, std::string(kit::kMaxMaskedDepth, '[') + '"' + kit::kTooDeep + '"' +
                          std::string(kit::kMaxMaskedDepth, ']'));

    const auto shallow =
        nlohmann::ordered_json::parse(std::string(kit::kMaxMaskedDepth - 1, '[') + "{\"token\":1}" +
                                      std::string(kit::kMaxMaskedDepth - 1, ']'));
    EXPECT_NE(kit::maskSecrets(shallow).dump().find("\"token\":\"<hidden>\""), std::string::npos)
        << "a secret at the last level followed is still masked";
}

} // namespace
