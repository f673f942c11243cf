// The store as the command line meets it: two "pelodex-cli settings" at the
// same instant, each changing another value, keep both changes, every time;
// a damaged store is said, never passed over.
#include "tests/support/BuildPaths.h"
#include "tests/support/TempHome.h"

#include <QDir>
#include <QProcess>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

// Each round runs two processes against one store file and then reads that file directly, so a
// change overwritten by the other process's stale copy shows up as an older value.
TEST(StoreFromTheCommandLine, TwoSettingsAtOnceKeepBothChangesEveryRound) {
    constexpr int kRounds = 100;
    const testsupport::TempHome home;
    ASSERT_TRUE(QDir().mkpath(home.documents()));
    const QString cli = testsupport::binaryPath(QStringLiteral("bin/pelodex-cli"));
    const QString storePath = QDir(home.documents()).filePath(QStringLiteral("pelodex_store.json"));

    std::vector<std::string> lost;
    for (int round = 0; round < kRounds; ++round) {
        const QString ip = QStringLiteral("10.0.%1.%2").arg(round / 250).arg(round % 250 + 1);
        const QString port = QString::number(5000 + round);
        QProcess byIp;
        QProcess byPort;
        byIp.start(cli, {QStringLiteral("settings"), QStringLiteral("--ip"), ip});
        // Both are started before either is waited for; a wait in between would run them one after
        // the other and no race could happen.
        byPort.start(cli, {QStringLiteral("settings"), QStringLiteral("--port"), port});
        for (QProcess* process : {&byIp, &byPort}) {
            ASSERT_TRUE(process->waitForFinished(30'000));
            ASSERT_EQ(process->exitCode(), 0) << process->readAllStandardError().toStdString();
        }
        // parse throws on text that is not complete JSON, so a half written store fails the test
        // too. A missing key reads as an empty string below and counts as lost.
        const auto stored = nlohmann::json::parse(testsupport::readFile(storePath).toStdString());
        if (stored.value("IP_ADDRESS", "") != ip.toStdString()) {
            lost.push_back("round " + std::to_string(round) + ": address");
        }
        if (stored.value("PORT", "") != port.toStdString()) {
            lost.push_back("round " + std::to_string(round) + ": port");
        }
    }
    // The message is evaluated only when the expectation fails, so front() is not reached with an
    // empty list.
    EXPECT_TRUE(lost.empty()) << lost.size() << " changes lost, the first in " << lost.front();
}

// A stray byte in the store and in its backup: both are kept aside, and the
// command says so on standard error, naming the files.
TEST(StoreFromTheCommandLine, DamagedStoreIsSaidAndKeptAside) {
    const testsupport::TempHome home;
    ASSERT_TRUE(QDir().mkpath(home.documents()));
    const QDir documents(home.documents());
    const QString cli = testsupport::binaryPath(QStringLiteral("bin/pelodex-cli"));
    // Both files get the same broken text, so the backup cannot stand in for the store.
    for (const QString& name : {QStringLiteral("pelodex_store.json"), QStringLiteral("pelodex_store.bak")}) {
        testsupport::writeFile(documents.filePath(name), QByteArray(R"({#"IP_ADDRESS":"10.0.0.1"})"));
    }
    QProcess settings;
    settings.start(cli, {QStringLiteral("settings")});
    ASSERT_TRUE(settings.waitForFinished(30'000));
    EXPECT_EQ(settings.exitCode(), 0);
    EXPECT_EQ(settings.readAllStandardOutput(),
              "IP Address: 192.168.1.201\nPort: 4370\nTransport: TCP\nWork day starts at: 00:00\nCheck-in "
              "and check-out from: alternate\n");
    const QString said = QString::fromUtf8(settings.readAllStandardError());
    const QStringList aside = documents.entryList({QStringLiteral("pelodex_store.*.damaged-*")});
    ASSERT_EQ(aside.size(), 2) << said.toStdString();
    for (const QString& kept : aside) {
        EXPECT_EQ(testsupport::readFile(documents.filePath(kept)),
                  QByteArray(R"({#"IP_ADDRESS":"10.0.0.1"})"));
        EXPECT_TRUE(said.contains(QStringLiteral("warning: ")) && said.contains(kept)) << said.toStdString();
    }
}

} // namespace
