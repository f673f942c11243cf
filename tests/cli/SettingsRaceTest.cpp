// Two "pelodex-cli settings" at the same instant on one store, each changing
// another value: both changes are kept, every time.
#include "tests/support/BuildPaths.h"
#include "tests/support/TempHome.h"

#include <QDir>
#include <QProcess>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

TEST(SettingsFromTwoProcesses, BothChangesAreKeptEveryRound) {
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
        byPort.start(cli, {QStringLiteral("settings"), QStringLiteral("--port"), port});
        for (QProcess* process : {&byIp, &byPort}) {
            ASSERT_TRUE(process->waitForFinished(30'000));
            ASSERT_EQ(process->exitCode(), 0) << process->readAllStandardError().toStdString();
        }
        const auto stored = nlohmann::json::parse(testsupport::readFile(storePath).toStdString());
        if (stored.value("IP_ADDRESS", "") != ip.toStdString()) {
            lost.push_back("round " + std::to_string(round) + ": address");
        }
        if (stored.value("PORT", "") != port.toStdString()) {
            lost.push_back("round " + std::to_string(round) + ": port");
        }
    }
    EXPECT_TRUE(lost.empty()) << lost.size() << " changes lost, the first in " << lost.front();
}

} // namespace
