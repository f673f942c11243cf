#pragma once

#include "app/modules/home/controllers/HomeController.h"
#include "app/services/CurlTransport.h"
#include "app/services/LocalStorageService.h"
#include "app/services/api/AttendanceService.h"
#include "device/ZKTeco.h"
#include "kit/Container.h"
#include "kit/DebugLog.h"
#include "kit/RouteStack.h"
#include "tests/device/FakeProbe.h"
#include "tests/device/ScriptedTransport.h"
#include "tests/support/Await.h"
#include "tests/support/RecordingNotifier.h"
#include "tests/support/SimProcess.h"
#include "tests/support/StandinProcess.h"
#include "tests/support/TempHome.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <deque>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <memory>

// Readable failure messages for texts.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace hometest {

using namespace std::chrono_literals;
using app::HomeController;
using nlohmann::ordered_json;

inline constexpr char kFixedToken[] = "7|fixed-test-token-0123456789abcdefghijklmn";

// Runs the event loop until `done` holds or the limit runs out; gives `done`.
inline bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 30s) {
    QDeadlineTimer deadline(limit);
    while (!done()) {
        if (deadline.hasExpired()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    }
    return true;
}

// Answers the dialogs the controller opens: dates from a queue, the Assign
// staff dialog by remembering that it is open.
class FakeDialogs : public app::HomeDialogs {
public:
    QCoro::Task<std::optional<QDate>> pickDate(DateRequest request) override {
        requests.push_back(request);
        std::optional<QDate> answer;
        if (!answers.empty()) {
            answer = answers.front();
            answers.pop_front();
        }
        co_return answer;
    }
    void openAssignStaff(HomeController&, int uid) override {
        openFor = uid;
        ++opened;
    }
    void closeAssignStaff() override { openFor.reset(); }
    bool isAssignStaffOpen() const override { return openFor.has_value(); }
    QCoro::Task<bool> confirmLinks(QStringList pairs) override {
        confirmed.push_back(pairs);
        co_return confirmAnswer;
    }

    QCoro::Task<bool> confirmMove(QString question) override {
        moveQuestions.push_back(question);
        co_return moveAnswer;
    }

    std::deque<std::optional<QDate>> answers;
    std::vector<DateRequest> requests;
    std::optional<int> openFor;
    int opened = 0;
    std::vector<QStringList> confirmed; // the pairs each confirmation listed
    bool confirmAnswer = true;
    std::vector<QString> moveQuestions; // every question before a link is moved
    bool moveAnswer = false;
};

// A user and punches for the simulator's --data file.
struct SimPunch {
    int uid;
    QString userId;
    QString timestamp; // "2025-03-10T08:00:00"
};

// One stand-in for the suite; per test a fresh home with a signed-in
// account, the routes "/home", "/login", "/setting" and "/sync", and a
// simulator when the test starts one.
class HomeFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        testsupport::StandinProcess::Options options;
        options.fixedTokens << QString::fromLatin1(kFixedToken);
        standin = new testsupport::StandinProcess(options);
    }
    static void TearDownTestSuite() {
        delete standin;
        standin = nullptr;
    }

    // The clock of the fixture, and sessions recorded as they are made: the
    // simulator on loopback gets real sockets; any other address gets a link
    // that is no socket, so nothing can leave.
    app::HomeEnvironment homeEnvironment() {
        app::HomeEnvironment environment;
        environment.clock = clock;
        environment.sessionFactory = [this](const QString& ip, int port, bool tcp,
                                            std::chrono::milliseconds t) {
            sessions.push_back({ip, port, tcp, t});
            auto session =
                ip.startsWith(QStringLiteral("127."))
                    ? std::make_unique<device::ZKTeco>(ip, port, tcp, t, probe)
                    : std::make_unique<device::ZKTeco>(ip, port, tcp, t, probe,
                                                       testsupport::ScriptedTransport::factory(foreignLinks));
            session->setReplyTimeout(replyTimeout);
            return session;
        };
        return environment;
    }

    void SetUp() override {
        standin->reset();
        testsupport::await(store.init());
        store.user(app::User{"Ana Test", "ana@example.test", std::string(kFixedToken), std::nullopt});
        for (const QString& name :
             {QStringLiteral("/login"), QStringLiteral("/setting"), QStringLiteral("/sync")}) {
            routes.addRoute(name, [](kit::Container&) {});
        }
        routes.addRoute(QStringLiteral("/home"), [this](kit::Container& c) {
            auto& api = c.put(std::make_unique<app::AttendanceService>(
                store, notifier, transport, app::ApiConfig{standin->url(), 10s, standin->caCertificates()}));
            const app::HomeEnvironment environment = homeEnvironment();
            c.put(std::make_unique<HomeController>(api, store, routes, notifier, dialogs, environment));
        });
    }

    void TearDown() override { routes.clear(); }

    // Starts the simulator and points the stored settings at it.
    void startSim(QStringList arguments = {}, bool tcp = true) {
        sim = std::make_unique<testsupport::SimProcess>(arguments);
        sim->requireRunning();
        store.ipAddress(sim->host());
        store.port(QString::number(sim->port(tcp)));
        store.useTcp(tcp);
    }

    // Starts the simulator with exactly these users (uid = user id) and punches.
    void startSimWith(const std::vector<SimPunch>& punches, int users = 12, QStringList more = {}) {
        QJsonArray userList;
        for (int uid = 1; uid <= users; ++uid) {
            userList.append(QJsonObject{
                {"uid", uid},
                {"userId", QString::number(uid)},
                {"name", userNames.count(uid) ? userNames.at(uid) : QStringLiteral("User %1").arg(uid)}});
        }
        QJsonArray punchList;
        for (const SimPunch& p : punches) {
            punchList.append(QJsonObject{{"uid", p.uid}, {"userId", p.userId}, {"timestamp", p.timestamp}});
        }
        const QString path = dataDir.filePath(QStringLiteral("data.json"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QJsonDocument(QJsonObject{{"users", userList}, {"attendance", punchList}}).toJson());
        file.close();
        startSim(QStringList{QStringLiteral("--data"), path} + more);
    }

    // The stand-in answers the next staff list request with these staff.
    void serveStaffOnce(const ordered_json& staffs) {
        standin->queueReply({{"path", "get-staffs"},
                             {"status", 200},
                             {"body_json", {{"status", true}, {"data", staffs}, {"msg", ""}}}});
    }

    // Enters "/home" and waits until its start has connected or failed to.
    HomeController& enterHome(bool waitForConnection = true) {
        routes.push(QStringLiteral("/home"));
        HomeController& home = container.get<HomeController>();
        if (waitForConnection) {
            EXPECT_TRUE(
                waitUntil([&] { return home.isConnected() || shown(QStringLiteral("Connection failed")); }));
        }
        return home;
    }

    HomeController& enterHomeAndReadUsers() {
        HomeController& home = enterHome();
        EXPECT_TRUE(home.isConnected()) << log.joined().toStdString();
        EXPECT_TRUE(waitUntil([&] { return !home.users().empty() && !home.isLoading(); }));
        return home;
    }

    void readAttendances(HomeController& home) { testsupport::await(home.getAttendancesData()); }

    bool shown(const QString& title) const {
        for (const auto& n : notifier.shown) {
            if (n.title == title || n.message == title) {
                return true;
            }
        }
        return false;
    }

    int requestsOf(int command) const {
        int count = 0;
        for (const auto& packet : sim->recordedPackets()) {
            count += packet.command == command ? 1 : 0;
        }
        return count;
    }

    int standinRequestsTo(const std::string& path) const {
        int count = 0;
        for (const auto& request : standin->requests()) {
            count += request.at("path").get<std::string>() == "/api/attendance/" + path ? 1 : 0;
        }
        return count;
    }

    struct MadeSession {
        QString ip;
        int port;
        bool tcp;
        std::chrono::milliseconds timeout;
    };

    static inline testsupport::StandinProcess* standin = nullptr;
    kit::DebugLogCapture log;
    testsupport::TempHome home;
    QTemporaryDir dataDir;
    app::LocalStorageService store;
    testsupport::RecordingNotifier notifier;
    app::CurlTransport transport;
    FakeDialogs dialogs;
    std::shared_ptr<kit::FixedClock> clock =
        std::make_shared<kit::FixedClock>(QDateTime(QDate(2025, 3, 15), QTime(10, 0), Qt::LocalTime));
    std::shared_ptr<testsupport::FakeProbe> probe = std::make_shared<testsupport::FakeProbe>();
    // Links made for any address off loopback.
    std::shared_ptr<testsupport::ScriptedTransport::Record> foreignLinks =
        std::make_shared<testsupport::ScriptedTransport::Record>();
    std::chrono::milliseconds replyTimeout = 5s;
    std::vector<MadeSession> sessions;
    std::map<int, QString> userNames; // for startSimWith; others are "User <uid>"
    std::unique_ptr<testsupport::SimProcess> sim;
    kit::Container container;
    kit::RouteStack routes{container};
};

} // namespace hometest
