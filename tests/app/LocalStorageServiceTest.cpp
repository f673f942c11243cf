/*
 * Runs the settings store against real files: a test opens the service on a temporary home,
 * changes settings through it, then checks the JSON on disk or what a newly opened service
 * returns. Setters show in the getters at once, but the file is written later from the event loop,
 * so settle() comes before a check of the file's bytes. Inner scopes destroy one service before
 * its files are edited or opened by the next. The closing tests cover a missing documents folder
 * and a list of terminals kept over the older single-terminal keys.
 */
#include "app/services/LocalStorageService.h"

#include "app/logic/Terminals.h"
#include "tests/support/Await.h"
#include "tests/support/TempHome.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QFile>
#include <gtest/gtest.h>

using app::LocalStorageService;
using app::User;
using testsupport::readFile;
using testsupport::writeFile;

namespace {

class LocalStorageServiceTest : public ::testing::Test {
protected:
    QString storePath() const { return home.documents() + QStringLiteral("/pelodex_store.json"); }
    QString backupPath() const { return home.documents() + QStringLiteral("/pelodex_store.bak"); }

    // init() is a coroutine, and awaiting it here means the tests get a service that is already
    // open.
    std::unique_ptr<LocalStorageService> openService() {
        auto service = std::make_unique<LocalStorageService>();
        testsupport::await(service->init());
        return service;
    }
    // Lets the pending store write run. Changes made before this call end up in one write.
    static void settle() { QCoreApplication::processEvents(); }

    testsupport::TempHome home;
};

TEST_F(LocalStorageServiceTest, FreshHomeGivesEmptyStoreInTheDocumentsFolder) {
    auto service = openService();
    EXPECT_EQ(readFile(storePath()), QByteArray("{}"));
    EXPECT_FALSE(service->user());
    EXPECT_FALSE(service->ipAddress());
    EXPECT_FALSE(service->port());
    EXPECT_FALSE(service->useTcp());
    // An absent token reads as an empty string, unlike the other settings, which read as nullopt.
    EXPECT_EQ(service->accessToken(), QString());
}

TEST_F(LocalStorageServiceTest, SettingsAreReadBackAtOnceAndStoredAsTyped) {
    auto service = openService();
    service->ipAddress(QStringLiteral("127.0.0.1"));
    // This is no valid port, and the store must keep it anyway: it holds the text as typed and
    // does not judge it.
    service->port(QStringLiteral("99999x"));
    service->useTcp(false);
    EXPECT_EQ(service->ipAddress(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(service->port(), QStringLiteral("99999x"));
    EXPECT_EQ(service->useTcp(), false);
    EXPECT_EQ(service->store()->fileWrites(), 1) << "only the creation so far";
    settle();
    // Three setters, one more write: the count goes from 1 to 2, not to 4.
    EXPECT_EQ(service->store()->fileWrites(), 2);
    EXPECT_EQ(readFile(storePath()),
              QByteArray(R"({"IP_ADDRESS":"127.0.0.1","PORT":"99999x","USE_TCP":false})"));
    // Setting a key that exists moves it to the end of the object, so IP_ADDRESS goes from first
    // to last in the expected bytes.
    service->ipAddress(QStringLiteral("127.0.0.2"));
    settle();
    EXPECT_EQ(readFile(storePath()),
              QByteArray(R"({"PORT":"99999x","USE_TCP":false,"IP_ADDRESS":"127.0.0.2"})"));
}

TEST_F(LocalStorageServiceTest, AccountIsStoredAsNestedObjectWithTheTokenNeverInClear) {
    const QByteArray token = "eyJhbGciOiJIUzI1NiJ9.payload.sig";
    {
        auto service = openService();
        service->user(User{"Ana", "ana@example.test", token.toStdString(), std::nullopt});
        EXPECT_EQ(service->accessToken(), QString::fromLatin1(token));
        settle();
    }
    const QByteArray file = readFile(storePath());
    EXPECT_FALSE(file.contains(token));
    // The backup is a second copy of the account, so the token must be unreadable there as well.
    EXPECT_FALSE(readFile(backupPath()).contains(token));
    EXPECT_TRUE(
        file.startsWith(R"({"CURRENT_USER":{"name":"Ana","email":"ana@example.test","token":"pelodex:)"))
        << file.toStdString();
    // A company that is not set is written as JSON null and reads back as nullopt.
    EXPECT_TRUE(file.endsWith(R"(","company":null}})"));

    auto reopened = openService();
    ASSERT_TRUE(reopened->user());
    EXPECT_EQ(reopened->user()->token, token.toStdString());
    EXPECT_EQ(reopened->user()->company, std::nullopt);
}

TEST_F(LocalStorageServiceTest, ClearTokenRecordIsStillReadAndUnopenableTokenReadsEmpty) {
    writeFile(storePath(),
              R"({"CURRENT_USER":{"name":"B","email":"b@x","token":"plain-token","company":"Co"}})");
    {
        auto service = openService();
        EXPECT_EQ(service->accessToken(), QStringLiteral("plain-token"));
        // The token must be in its protected form before the key goes: a token in clear would
        // still be readable without the key, and the last check would prove nothing.
        service->user(*service->user());
        settle();
    }
    // Without this key file the stored token cannot be opened. It then reads as empty, while the
    // rest of the account is still returned.
    QFile::remove(home.dataHome() + QStringLiteral("/pelodex/token.key"));
    auto service = openService();
    ASSERT_TRUE(service->user()) << "the account stays; only its token is lost";
    EXPECT_EQ(service->accessToken(), QString());
}

// A store written by hand or by an old version holds the token in clear: its
// first use stores it protected.
TEST_F(LocalStorageServiceTest, TokenFoundInClearIsStoredProtectedOnFirstUse) {
    // PORT is here to show that rewriting the token keeps the unrelated settings.
    writeFile(
        storePath(),
        R"({"CURRENT_USER":{"name":"B","email":"b@x","token":"plain-token","company":"Co"},"PORT":"1"})");
    {
        auto service = openService();
        // Reading the token is what triggers the rewrite. No settle() follows, so the protected
        // form has to be on disk by the time the service is gone.
        EXPECT_EQ(service->accessToken(), QStringLiteral("plain-token"));
    }
    for (const QString& path : {storePath(), backupPath()}) {
        const QByteArray file = readFile(path);
        EXPECT_FALSE(file.contains("plain-token")) << file.toStdString();
        EXPECT_TRUE(file.contains(R"("token":"pelodex:)")) << file.toStdString();
        EXPECT_TRUE(file.contains(R"("PORT":"1")")) << file.toStdString();
    }
    auto service = openService();
    EXPECT_EQ(service->accessToken(), QStringLiteral("plain-token"));
    EXPECT_EQ(service->user()->company, "Co");
}

TEST_F(LocalStorageServiceTest, ClearForgetsAccountAndTerminalSettings) {
    auto service = openService();
    service->user(User{"A", "a@x", "t", "C"});
    service->ipAddress(QStringLiteral("127.0.0.1"));
    service->port(QStringLiteral("4370"));
    service->useTcp(true);
    service->clear();
    // The getters forget at once, before the file is written.
    EXPECT_FALSE(service->user());
    EXPECT_FALSE(service->ipAddress());
    EXPECT_FALSE(service->port());
    EXPECT_FALSE(service->useTcp());
    settle();
    EXPECT_EQ(readFile(storePath()), QByteArray("{}"));
}

TEST_F(LocalStorageServiceTest, StoreCutInTheMiddleIsRestoredFromTheBackupOnNextStart) {
    {
        auto service = openService();
        service->ipAddress(QStringLiteral("127.0.0.9"));
        settle();
    }
    writeFile(storePath(), R"({"IP_ADDRESS":"127.)");
    auto service = openService();
    EXPECT_EQ(service->ipAddress(), QStringLiteral("127.0.0.9"));
    // Opening also writes the restored content back to the store file, not just into memory.
    EXPECT_EQ(readFile(storePath()), QByteArray(R"({"IP_ADDRESS":"127.0.0.9"})"));
}

TEST_F(LocalStorageServiceTest, ValuesOfAnotherTypeReadAsAbsent) {
    // Text for an object, a number for text, text for a bool, and null. None is converted: "yes"
    // does not become true, nor 7 an address.
    writeFile(storePath(), R"({"CURRENT_USER":"text","IP_ADDRESS":7,"USE_TCP":"yes","PORT":null})");
    auto service = openService();
    EXPECT_FALSE(service->user());
    EXPECT_FALSE(service->ipAddress());
    EXPECT_FALSE(service->useTcp());
    EXPECT_FALSE(service->port());
}

TEST(LocalStorageServiceWithoutDocuments, InitFailsAndUseBeforeOpenIsAnError) {
    // A platform that finds no documents folder. init() throws, the service stays closed, and a
    // getter called then throws logic_error instead of returning an empty setting.
    LocalStorageService service(
        LocalStorageService::Platform{[] { return std::optional<QString>(); }, nullptr});
    EXPECT_THROW(testsupport::await(service.init()), std::runtime_error);
    EXPECT_FALSE(service.isOpen());
    EXPECT_THROW(service.ipAddress(), std::logic_error);
}

} // namespace

namespace {

// A store written before there were several terminals: its one terminal is
// the first, and the terminals added later are kept beside it; two writers
// adding and changing terminals at once lose nothing of each other.
TEST_F(LocalStorageServiceTest, TerminalsRoundTripOverAnOldSingleTerminalStore) {
    writeFile(storePath(), R"({"IP_ADDRESS":"10.0.0.5","PORT":"4371","USE_TCP":false})");
    auto first = openService();
    auto second = openService(); // another process on the same store

    std::vector<app::Terminal> terminals = app::storedTerminals(*first);
    ASSERT_EQ(terminals.size(), 1U);
    // The old store has neither a name nor a role, so both come from defaults.
    EXPECT_EQ(terminals[0].name, QStringLiteral("Terminal 1"));
    EXPECT_EQ(terminals[0].settings, (app::TerminalSettings{"10.0.0.5", "4371", false}));
    EXPECT_EQ(terminals[0].role, app::TerminalRole::Both);

    app::Terminal warehouse;
    warehouse.name = QStringLiteral("Warehouse");
    warehouse.settings = {"10.0.0.6", "4370", true};
    warehouse.role = app::TerminalRole::OutOnly;
    app::addTerminal(*first, warehouse);
    app::Terminal gate;
    gate.name = QStringLiteral("Gate");
    gate.settings = {"10.0.0.7", "4370", false};
    app::addTerminal(*second, gate); // second had not seen Warehouse yet
    // Terminals are found by name whatever the case: "terminal 1" matches "Terminal 1". Fields
    // left empty in the edit keep their value, so the address and port stay.
    app::editTerminal(*first, QStringLiteral("terminal 1"),
                      app::TerminalEdit{QStringLiteral("Office"), {}, {}, {}, app::TerminalRole::InOnly});
    // Warehouse was added through the other service, so this edit only works if it starts from
    // what is stored now and not from what second read when it opened.
    app::editTerminal(*second, QStringLiteral("warehouse"),
                      app::TerminalEdit{{}, {}, QStringLiteral("4380"), {}, {}});

    auto reopened = openService();
    terminals = app::storedTerminals(*reopened);
    ASSERT_EQ(terminals.size(), 3U);
    EXPECT_EQ(terminals[0].name, QStringLiteral("Office"));
    EXPECT_EQ(terminals[0].role, app::TerminalRole::InOnly);
    EXPECT_EQ(terminals[0].settings, (app::TerminalSettings{"10.0.0.5", "4371", false}));
    warehouse.settings.port = QStringLiteral("4380");
    EXPECT_EQ(terminals[1], warehouse);
    EXPECT_EQ(terminals[2], gate);
    // The first terminal is still where the single-terminal readers look.
    EXPECT_EQ(reopened->ipAddress(), QStringLiteral("10.0.0.5"));

    EXPECT_THROW(app::addTerminal(*first, gate), std::invalid_argument);        // the name is taken
    EXPECT_THROW(app::removeTerminal(*first, "Office"), std::invalid_argument); // the first stays
    EXPECT_THROW(app::removeTerminal(*first, "Attic"), std::invalid_argument);
    // The name is new, so only the address, with 256 as its last number, can be the cause of the
    // refusal.
    warehouse.name = QStringLiteral("Loading");
    warehouse.settings.ipAddress = QStringLiteral("10.0.0.256");
    EXPECT_THROW(app::addTerminal(*first, warehouse), std::invalid_argument);
    app::removeTerminal(*second, "GATE");
    terminals = app::storedTerminals(*openService());
    ASSERT_EQ(terminals.size(), 2U);
    EXPECT_EQ(terminals[1].name, QStringLiteral("Warehouse"));

    // Sign-out forgets every terminal.
    reopened->clear();
    // The cleared store must be on disk before another service opens it.
    reopened->save();
    terminals = app::storedTerminals(*openService());
    // The list is not empty even with nothing stored: it holds one terminal with default values.
    ASSERT_EQ(terminals.size(), 1U);
    EXPECT_EQ(terminals[0], app::Terminal{});
}

} // namespace
