#include "SyncFixture.h"
#include "app/services/ApiResponse.h"
#include "kit/Container.h"
#include "kit/FileLock.h"
#include "tests/support/TempHome.h"

#include <QCoreApplication>
#include <QCoroTimer>
#include <QDir>
#include <QFile>
#include <QTimer>

using app::SyncController;
using app::UploadResult;
using kit::Notification;

namespace synctest {
namespace {

class SyncControllerTest : public SyncFixture {};

TEST_F(SyncControllerTest, ClassifiesTheReceivedPunchesBehindTheBusyFlag) {
    auto controller = makeController();
    std::vector<bool> loadingAtRefresh;
    controller->onRefresh(controller.get(), SyncController::kListGroup,
                          [&] { loadingAtRefresh.push_back(controller->isLoading()); });
    testsupport::await(controller->onInit());

    // Exactly two refreshes: one when loading begins, and one when the flag is already down, so a
    // listener that draws the list on the second sees it finished.
    EXPECT_EQ(loadingAtRefresh, (std::vector<bool>{true, false}));
    EXPECT_EQ(controller->fromDateParam(), "2024-05-01");
    EXPECT_EQ(controller->toDateParam(), "2024-05-31");
    EXPECT_EQ(controller->fromDateLabel(), "01-05-2024");
    EXPECT_EQ(controller->toDateLabel(), "31-05-2024");
    std::vector<bool> isOut;
    for (const auto& log : controller->validatedLogs()) {
        isOut.push_back(log.isOut);
    }
    // The fixture's punches are 7 at 09:00, 8 at 09:05, 7 at 17:00 and 8 at 17:30 on one day. Each
    // person's first is a check-in and second a check-out, which also makes two staff-day records.
    EXPECT_EQ(isOut, (std::vector<bool>{false, false, true, true}));
    EXPECT_EQ(controller->staffDays().size(), 2u);
    EXPECT_EQ(controller->staffName(7), "Ana Test");
    // A number without a known staff member gives an empty name, not a failure.
    EXPECT_EQ(controller->staffName(9), "");
    // Loading and classifying send nothing to the server.
    EXPECT_TRUE(standin->requests().empty());
}

// A long list is classified in portions with turns of the event loop between
// them, so the screen stays responsive while it is built.
TEST_F(SyncControllerTest, LongListLeavesTheEventLoopTurning) {
    punches.clear();
    for (int i = 0; i < 200'000; ++i) {
        // The remainders keep each timestamp valid: days 1 to 28, hours 8 to 17, minutes 0 to 59.
        // For i = 59 this is user 7 on 4 May at 17:59.
        punches.push_back(punch(i % 2 ? "7" : "8", 1 + i % 28, 8 + i % 10, i % 60));
    }
    auto controller = makeController();
    int turns = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++turns; });
    // A timer with interval 0 fires whenever the event loop comes round, so `turns` measures how
    // often the loop got to run.
    ticker.start(0);
    int turnsWhenDone = -1;
    controller->onRefresh(controller.get(), SyncController::kListGroup, [&] {
        if (!controller->isLoading()) {
            // Taken at the refresh that reports the end of loading, so later turns of the loop
            // cannot make the count look better.
            turnsWhenDone = turns;
        }
    });
    testsupport::await(controller->onInit());
    EXPECT_EQ(controller->validatedLogs().size(), punches.size());
    // Work split into portions has one gap fewer than it has portions. If a portion were 1000
    // punches, 200,000 punches would make 200 portions and need at least 199 turns.
    EXPECT_GE(turnsWhenDone, int(punches.size() / SyncController::kPortion) - 1);
}

// Sync to ZEL, Enter and the dialog's Sync pressed while a long list is
// still being classified: nothing opens, nothing is sent and nothing is
// recorded; once the list is classified the whole list goes.
TEST_F(SyncControllerTest, NothingIsUploadedBeforeTheClassificationHasFinished) {
    punches.clear();
    for (int i = 0; i < 200'000; ++i) {
        punches.push_back(punch(i % 2 ? "7" : "8", 1 + i % 28, 8 + i % 10, i % 60));
    }
    kit::Container container;
    const auto scope = container.openScope();
    SyncController* controller = nullptr;
    container.registerInto(scope, [&] { controller = &container.put(makeController()); });
    QCoreApplication::processEvents(); // one turn: the classification has begun, not ended
    ASSERT_TRUE(controller->isLoading());
    controller->syncToZel();
    testsupport::await(controller->upload());
    EXPECT_EQ(dialogsOpened, 0);
    EXPECT_TRUE(standin->requests().empty());
    EXPECT_TRUE(history().entries().empty());
    EXPECT_TRUE(notifier.shown.empty());

    while (controller->isLoading()) {
        testsupport::await(QCoro::sleepFor(std::chrono::milliseconds(5)));
    }
    controller->syncToZel();
    EXPECT_EQ(dialogsOpened, 1);
    testsupport::await(controller->upload());
    EXPECT_EQ(sentLogs().size(), punches.size());
    ASSERT_EQ(history().entries().size(), 1u);
    EXPECT_EQ(history().entries().front().punches, qint64(punches.size()));
    container.discardScope(scope);
}

// The screen's state, changed in one place: nothing starts before Ready,
// and each upload passes through Uploading to Done or Failed, then back to
// Ready for another try.
TEST_F(SyncControllerTest, StatesLeadFromClassifyingThroughEachUploadBackToReady) {
    using State = SyncController::State;
    struct Case {
        const char* name;
        Json reply;
        std::vector<State> states;
    };
    const Case cases[] = {
        {"accepted",
         {{"path", "sync-to-zel"}, {"body_json", {{"status", true}, {"msg", "4 logs synced"}}}},
         {State::Uploading, State::Done, State::Ready}},
        {"refused",
         {{"path", "sync-to-zel"}, {"body_json", {{"status", false}, {"msg", "Period is closed"}}}},
         {State::Uploading, State::Failed, State::Ready}},
        {"no reply",
         {{"path", "sync-to-zel"}, {"drop", true}},
         {State::Uploading, State::Failed, State::Ready}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        standin->reset();
        auto controller = makeController();
        EXPECT_EQ(controller->state(), State::Classifying);
        EXPECT_FALSE(controller->canStart());
        EXPECT_EQ(controller->syncButtonText(), "Classifying…");
        const QString csv = QDir(folder()).filePath(QStringLiteral("early.csv"));
        EXPECT_FALSE(testsupport::await(controller->exportCsv(csv)));
        EXPECT_FALSE(QFile::exists(csv));

        testsupport::await(controller->onInit());
        EXPECT_EQ(controller->state(), State::Ready);
        EXPECT_EQ(controller->syncButtonText(), "Sync to ZEL");
        std::vector<State> states;
        std::vector<QString> texts;
        controller->onRefresh(controller.get(), SyncController::kStateGroup, [&] {
            states.push_back(controller->state());
            texts.push_back(controller->syncButtonText());
            // Nothing else starts meanwhile.
            if (controller->state() != State::Ready) {
                const int opened = dialogsOpened;
                controller->syncToZel();
                EXPECT_EQ(dialogsOpened, opened);
            }
        });
        controller->syncToZel();
        standin->queueReply(c.reply);
        testsupport::await(controller->upload());
        EXPECT_EQ(states, c.states);
        EXPECT_EQ(texts.front(), "Uploading…");
        EXPECT_EQ(standin->requests().size(), 1u);
        EXPECT_TRUE(controller->canStart());
    }
}

// Four flips, Back, Sync again with the same punches, range and staff pick:
// the four are back, and they are what is uploaded. A flip set back is no
// change.
TEST_F(SyncControllerTest, FlipsSurviveBackAndSyncAgainForTheSameList) {
    {
        auto controller = makeController();
        testsupport::await(controller->onInit());
        for (std::size_t row = 0; row < 4; ++row) {
            controller->setIsOut(row, !controller->log(row).isOut);
        }
        controller->setIsOut(0, !controller->log(0).isOut);
        controller->setIsOut(0, !controller->log(0).isOut);
        EXPECT_EQ(controller->changeCount(), 4u);
        EXPECT_TRUE(testsupport::await(controller->mayLeave()));
        EXPECT_TRUE(questions.empty());
    }
    auto again = makeController(); // the home screen's list built anew, same punches
    testsupport::await(again->onInit());
    EXPECT_EQ(again->changeCount(), 4u);
    std::vector<bool> isOut;
    for (std::size_t row = 0; row < again->rowCount(); ++row) {
        isOut.push_back(again->log(row).isOut);
    }
    EXPECT_EQ(isOut, (std::vector<bool>{true, true, false, false}));
    // The days to check follow the kept flips as they followed the hand.
    EXPECT_EQ(again->checks().days.size(), 2u);
    again->syncToZel();
    testsupport::await(again->upload());
    std::vector<bool> sent;
    for (const Json& log : sentLogs()) {
        sent.push_back(log["isOut"].get<bool>());
    }
    EXPECT_EQ(sent, isOut);
}

// A list that differs in any way the flips depend on gets none of them.
TEST_F(SyncControllerTest, AChangedListGetsNoneOfTheKeptFlips) {
    struct Case {
        const char* name;
        std::function<void(std::vector<AttendanceLog>&, std::optional<QString>&)> change;
    };
    const Case cases[] = {
        {"a punch a minute later",
         [](auto& list, auto&) {
             list[1] = punch("8", 2, 9, 6);
         }},
        {"a punch more",
         [](auto& list, auto&) {
             list.push_back(punch("7", 3, 9, 0));
         }},
        {"another order",
         [](auto& list, auto&) {
             std::swap(list[0], list[1]);
         }},
        {"a staff pick",
         [](auto&, auto& pick) {
             pick = QStringLiteral("501");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        punches = {punch("7", 2, 9, 0), punch("8", 2, 9, 5), punch("7", 2, 17, 0), punch("8", 2, 17, 30)};
        staffPick.reset();
        {
            auto controller = makeController();
            testsupport::await(controller->onInit());
            for (std::size_t row = 0; row < 4; ++row) {
                controller->setIsOut(row, !controller->log(row).isOut);
            }
        }
        c.change(punches, staffPick);
        auto changed = makeController();
        testsupport::await(changed->onInit());
        EXPECT_EQ(changed->changeCount(), 0u);
        EXPECT_EQ(changed->validatedLogs(), app::classifyInOut(staffs, punches));
    }
}

// When the home screen's list changed while the sync screen was open, the
// flips cannot be kept: leaving asks first; No keeps the screen and its
// flips, Yes drops them. A list rebuilt with the same punches asks nothing.
TEST_F(SyncControllerTest, LeavingAfterTheListChangedAsksBeforeTheFlipsAreDropped) {
    auto controller = makeController();
    testsupport::await(controller->onInit());
    for (std::size_t row = 0; row < 4; ++row) {
        controller->setIsOut(row, !controller->log(row).isOut);
    }
    homeList = listOf(punches); // rebuilt, the same punches
    EXPECT_TRUE(testsupport::await(controller->mayLeave()));
    EXPECT_TRUE(questions.empty());

    std::vector<AttendanceLog> read = punches;
    read.push_back(punch("7", 3, 9, 0)); // a read that ended meanwhile brought a punch more
    homeList = listOf(read);
    answer = false;
    EXPECT_FALSE(testsupport::await(controller->mayLeave()));
    EXPECT_EQ(questions, (std::vector<QString>{QStringLiteral("Discard 4 changes?")}));
    EXPECT_EQ(controller->changeCount(), 4u);

    answer = true;
    EXPECT_TRUE(testsupport::await(controller->mayLeave()));
    EXPECT_EQ(questions.size(), 2u);
    controller.reset();
    auto again = makeController(); // the first list once more: its flips were dropped
    testsupport::await(again->onInit());
    EXPECT_EQ(again->changeCount(), 0u);

    // Without flips, nothing is asked.
    homeList = listOf(read);
    EXPECT_TRUE(testsupport::await(again->mayLeave()));
    EXPECT_EQ(questions.size(), 2u);
    EXPECT_EQ(SyncController::discardQuestion(1), "Discard 1 change?");
}

// A punch whose user id is not a number is left out; the flag is cleared.
TEST_F(SyncControllerTest, PunchWithoutDecimalUserIdDoesNotStopTheScreen) {
    // "X7" stands between two punches of 7 on purpose: read as 7, it would become the check-out
    // and turn the 17:00 punch into a check-in.
    punches = {punch("7", 2, 9, 0), punch("X7", 2, 10, 0), punch("7", 2, 17, 0)};
    auto controller = makeController();
    testsupport::await(controller->onInit());
    EXPECT_FALSE(controller->isLoading());
    ASSERT_EQ(controller->validatedLogs().size(), 2u);
    EXPECT_TRUE(controller->validatedLogs()[1].isOut);
}

TEST_F(SyncControllerTest, FlippedPunchIsSentAndTheOthersKeepTheirClassification) {
    auto controller = makeController();
    testsupport::await(controller->onInit());
    controller->syncToZel();
    EXPECT_EQ(dialogsOpened, 1);
    controller->setIsOut(0, true);
    testsupport::await(controller->upload());

    const Json request = onlyRequest();
    EXPECT_EQ(request["path"], "/api/attendance/sync-to-zel");
    EXPECT_EQ(request["body"],
              R"({"from_date":"2024-05-01","to_date":"2024-05-31","logs":[)"
              R"({"dateTime":"2024-05-02T09:00:00.000","biometricEmployeeId":7,"isOut":true},)"
              R"({"dateTime":"2024-05-02T09:05:00.000","biometricEmployeeId":8,"isOut":false},)"
              R"({"dateTime":"2024-05-02T17:00:00.000","biometricEmployeeId":7,"isOut":true},)"
              R"({"dateTime":"2024-05-02T17:30:00.000","biometricEmployeeId":8,"isOut":true}]})");
    // Flipping leaves the staff-day records as classified.
    EXPECT_TRUE(controller->staffDays()[0].lastIsOut);
    EXPECT_EQ(dialogsClosed, 1);
    ASSERT_EQ(notifier.shown.size(), 1u);
    EXPECT_EQ(notifier.shown[0].kind, Notification::Kind::Success);
    EXPECT_EQ(notifier.shown[0].title, "Success");
    EXPECT_EQ(notifier.shown[0].message, "Accepted: 4 logs synced");
    EXPECT_FALSE(controller->isSyncing());
    // The list stays for another upload of the same punches.
    EXPECT_EQ(controller->validatedLogs().size(), 4u);
}

TEST_F(SyncControllerTest, EmptyListStillOpensTheDialogAndSendsNoLogs) {
    punches.clear();
    auto controller = makeController();
    testsupport::await(controller->onInit());
    EXPECT_TRUE(controller->attendances().empty());
    controller->syncToZel();
    EXPECT_EQ(dialogsOpened, 1);
    testsupport::await(controller->upload());
    // The request still goes out, with an empty array for the logs.
    EXPECT_EQ(sentLogs(), Json::array());
    EXPECT_EQ(dialogsClosed, 1);
}

TEST_F(SyncControllerTest, BusyFlagCoversTheWholeUpload) {
    auto controller = makeController();
    testsupport::await(controller->onInit());
    controller->syncToZel();
    standin->queueReply({{"path", "sync-to-zel"},
                         {"delay_ms", 300},
                         {"body_json", {{"status", true}, {"msg", "4 logs synced"}}}});
    std::vector<bool> syncingAtRefresh;
    std::vector<int> closedAtRefresh;
    controller->onRefresh(controller.get(), SyncController::kSyncGroup, [&] {
        syncingAtRefresh.push_back(controller->isSyncing());
        closedAtRefresh.push_back(dialogsClosed);
    });
    testsupport::await(controller->upload());
    // Busy from the first refresh to the last, which alone is not (the
    // earlier uploads read again refresh the dialog in between).
    ASSERT_GE(syncingAtRefresh.size(), 2u);
    EXPECT_EQ(std::count(syncingAtRefresh.begin(), syncingAtRefresh.end() - 1, false), 0);
    EXPECT_FALSE(syncingAtRefresh.back());
    // The dialog closes before the busy indicator goes.
    EXPECT_EQ(closedAtRefresh[closedAtRefresh.size() - 2], 0);
    EXPECT_EQ(closedAtRefresh.back(), 1);
}

// Refused or unknown, the dialog stays open with its Sync button back, and
// the administrator is told in words: the server's message for a refusal;
// that the server may have the punches, and what came, when the body went
// out and no answer said yes or no.
// The history keeps each outcome.
TEST_F(SyncControllerTest, UnsuccessfulUploadKeepsTheDialogAndSaysWhy) {
    struct Case {
        const char* name;
        Json reply;
        QString title;
        QString message;
        UploadResult recorded;
    };
    const QString error = QStringLiteral("Error");
    const Case cases[] = {
        {"refused",
         {{"path", "sync-to-zel"}, {"body_json", {{"status", false}, {"msg", "Period is closed"}}}},
         error,
         QStringLiteral("Period is closed"),
         UploadResult::Refused},
        {"no reply",
         {{"path", "sync-to-zel"}, {"drop", true}},
         SyncController::kUnknownTitle,
         SyncController::kUnknownText + QStringLiteral(" (the connection closed with no reply)"),
         UploadResult::Unknown},
        {"unreadable reply",
         {{"path", "sync-to-zel"},
          {"status", 500},
          {"content_type", "text/html"},
          {"body_text", "<h1>Oops</h1>"}},
         SyncController::kUnknownTitle,
         SyncController::kUnknownText +
             QStringLiteral(
                 " (the server answered 500 Internal Server Error, and the reply is not JSON that can "
                 "be read)"),
         UploadResult::Unknown},
        {"status that is a text",
         {{"path", "sync-to-zel"}, {"body_json", {{"status", "true"}, {"msg", "4 logs synced"}}}},
         SyncController::kUnknownTitle,
         SyncController::kUnknownText +
             QStringLiteral(
                 " (the server answered 200 OK with a \"status\" that is the text \"true\", neither "
                 "true nor false: \"4 logs synced\")"),
         UploadResult::Unknown},
        {"refusal that says why only in message",
         {{"path", "sync-to-zel"}, {"status", 401}, {"body_json", {{"message", "Unauthenticated."}}}},
         error,
         QStringLiteral("Unauthenticated. (sign in again)"),
         UploadResult::Refused},
        {"refusal without any words",
         {{"path", "sync-to-zel"}, {"body_json", {{"status", false}}}},
         error,
         QStringLiteral("the server refused without giving a reason"),
         UploadResult::Refused},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        standin->reset();
        notifier.shown.clear();
        dialogsClosed = 0;
        auto controller = makeController();
        testsupport::await(controller->onInit());
        controller->syncToZel();
        standin->queueReply(c.reply);
        testsupport::await(controller->upload());
        EXPECT_EQ(dialogsClosed, 0);
        EXPECT_FALSE(controller->isSyncing());
        ASSERT_EQ(notifier.shown.size(), 1u);
        EXPECT_EQ(notifier.shown[0].kind, Notification::Kind::Error);
        EXPECT_EQ(notifier.shown[0].title, c.title);
        EXPECT_EQ(notifier.shown[0].message, c.message);
        const auto recorded = history().entries();
        ASSERT_FALSE(recorded.empty());
        EXPECT_EQ(recorded.front().outcome, c.recorded);
        // The dialog, still open, names this very attempt when the server
        // may have its punches.
        const auto& named = controller->earlierUploads();
        EXPECT_EQ(std::any_of(named.begin(), named.end(),
                              [&](const app::UploadRecord& r) { return r.id == recorded.front().id; }),
                  c.recorded == UploadResult::Unknown);
    }
}

// The attempt is in the history as "unknown" before the request leaves, with
// what identifies it, and gets its outcome once the reply came.
TEST_F(SyncControllerTest, UploadIsRecordedUnknownBeforeItIsSentThenWithItsOutcome) {
    auto controller = makeController();
    testsupport::await(controller->onInit());
    controller->syncToZel();
    testsupport::await(controller->readEarlierUploads());
    EXPECT_TRUE(controller->earlierUploads().empty());
    standin->queueReply({{"path", "sync-to-zel"},
                         {"hold", true},
                         {"body_json", {{"status", true}, {"msg", "4 logs synced"}}}});
    auto running = controller->upload();
    while (standin->requests().empty()) {
        testsupport::await(QCoro::sleepFor(std::chrono::milliseconds(20)));
    }
    auto recorded = history().entries();
    ASSERT_EQ(recorded.size(), 1u);
    const app::UploadRecord entry = recorded.front();
    EXPECT_EQ(entry.outcome, UploadResult::Unknown);
    EXPECT_EQ(entry.email, QStringLiteral("ana@example.test"));
    EXPECT_EQ(entry.server, standin->url().toString());
    EXPECT_EQ(entry.from, QDate(2024, 5, 1));
    EXPECT_EQ(entry.to, QDate(2024, 5, 31));
    EXPECT_EQ(entry.punches, 4);
    EXPECT_FALSE(entry.staffId);
    const QByteArray sent = QByteArray::fromHex(QByteArray::fromStdString(onlyRequest()["body_hex"]));
    EXPECT_EQ(entry.digest, app::uploadDigest(sent));
    EXPECT_LE(qAbs(entry.time.secsTo(QDateTime::currentDateTimeUtc())), 60);

    standin->release();
    testsupport::await(std::move(running));
    recorded = history().entries();
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(recorded.front().outcome, UploadResult::Accepted);
    EXPECT_EQ(recorded.front().id, entry.id);
}

// The confirmation names every earlier upload that this one may send again,
// newest first: of the same server and account, sharing a day and a staff
// member, accepted or unknown; a failed retry does not hide the accepted
// upload before it.
TEST_F(SyncControllerTest, TheConfirmationNamesEveryOverlappingUploadOfThisServerAccountAndStaff) {
    const auto earlier = [this](int day, UploadResult outcome, std::optional<QString> staff = std::nullopt) {
        app::UploadRecord record;
        record.time = QDateTime(QDate(2024, 6, day), QTime(9, 0), Qt::UTC);
        record.email = QStringLiteral("ana@example.test");
        record.server = standin->url().toString();
        record.from = QDate(2024, 5, 1);
        record.to = QDate(2024, 5, 31);
        record.staffId = std::move(staff);
        record.outcome = outcome;
        return history().add(record);
    };
    const app::UploadRecord accepted = earlier(1, UploadResult::Accepted);
    const app::UploadRecord anaOnly = earlier(2, UploadResult::Unknown, QStringLiteral("501"));
    const app::UploadRecord benOnly = earlier(3, UploadResult::Accepted, QStringLiteral("502"));
    earlier(4, UploadResult::Failed); // the failed retry
    app::UploadRecord elsewhere;
    elsewhere.time = QDateTime(QDate(2024, 6, 5), QTime(9, 0), Qt::UTC);
    elsewhere.email = QStringLiteral("ana@example.test");
    elsewhere.server = QStringLiteral("https://other.example/api/attendance/");
    elsewhere.from = QDate(2024, 5, 1);
    elsewhere.to = QDate(2024, 5, 31);
    elsewhere.outcome = UploadResult::Accepted;
    history().add(elsewhere);

    const auto named = [](const SyncController& controller) {
        std::vector<QString> ids;
        for (const app::UploadRecord& record : controller.earlierUploads()) {
            ids.push_back(record.id);
        }
        return ids;
    };
    auto everyone = makeController();
    testsupport::await(everyone->onInit());
    everyone->syncToZel();
    testsupport::await(everyone->readEarlierUploads());
    EXPECT_EQ(named(*everyone), (std::vector<QString>{benOnly.id, anaOnly.id, accepted.id}));

    staffPick = QStringLiteral("501");
    auto ana = makeController();
    testsupport::await(ana->onInit());
    ana->syncToZel();
    testsupport::await(ana->readEarlierUploads());
    EXPECT_EQ(named(*ana), (std::vector<QString>{anaOnly.id, accepted.id}));
    testsupport::await(ana->upload());
    const std::vector<app::UploadRecord> recorded = history().entries();
    ASSERT_FALSE(recorded.empty());
    EXPECT_EQ(recorded.front().staffId, staffPick);
}

// A history that cannot be read is said with its file; nothing is sent
// until it is repaired from the dialog, and then the upload goes.
TEST_F(SyncControllerTest, ADamagedHistoryStopsTheUploadUntilItIsRepaired) {
    history().entries();
    testsupport::writeFile(history().filePath(), "this is not a database, it only sits where one was");
    auto controller = makeController();
    testsupport::await(controller->onInit());
    controller->syncToZel();
    testsupport::await(controller->readEarlierUploads());
    EXPECT_TRUE(controller->historyProblem().contains(QDir::toNativeSeparators(history().filePath())))
        << controller->historyProblem().toStdString();
    testsupport::await(controller->upload());
    EXPECT_TRUE(standin->requests().empty());
    ASSERT_EQ(notifier.shown.size(), 1u);
    EXPECT_EQ(notifier.shown[0].kind, Notification::Kind::Error);
    EXPECT_TRUE(notifier.shown[0].message.startsWith(SyncController::kNotRecordedText));

    notifier.shown.clear();
    testsupport::await(controller->repairHistory());
    ASSERT_EQ(notifier.shown.size(), 1u);
    EXPECT_EQ(notifier.shown[0].kind, Notification::Kind::Success);
    EXPECT_TRUE(
        notifier.shown[0].message.startsWith(QStringLiteral("Upload history repaired: 0 uploads recovered")))
        << notifier.shown[0].message.toStdString();
    EXPECT_TRUE(controller->historyProblem().isEmpty());
    EXPECT_FALSE(controller->isRepairing());
    const QStringList kept =
        QDir(folder()).entryList({QStringLiteral("pelodex.sqlite.damaged-*")}, QDir::Files);
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(testsupport::readFile(QDir(folder()).filePath(kept.front())),
              "this is not a database, it only sits where one was");

    standin->queueReply(
        {{"path", "sync-to-zel"}, {"body_json", {{"status", true}, {"msg", "4 logs synced"}}}});
    testsupport::await(controller->upload());
    EXPECT_EQ(standin->requests().size(), 1u);
    EXPECT_EQ(history().entries().size(), 1u);
}

// An upload still running after its screen was left, or one of another
// process (its lock beside the store), holds back a new one: nothing is
// sent, and the administrator is told why.
TEST_F(SyncControllerTest, ASecondUploadWhileOneRunsSendsNothing) {
    kit::Container container;
    const auto scope = container.openScope();
    SyncController* first = nullptr;
    container.registerInto(scope, [&] { first = &container.put(makeController()); });
    for (int turn = 0; turn < 500 && first->isLoading(); ++turn) {
        testsupport::await(QCoro::sleepFor(std::chrono::milliseconds(10)));
    }
    ASSERT_FALSE(first->isLoading());
    standin->queueReply({{"path", "sync-to-zel"},
                         {"hold", true},
                         {"body_json", {{"status", true}, {"msg", "4 logs synced"}}}});
    first->syncToZel();
    auto running = first->upload();
    while (standin->requests().empty()) {
        testsupport::await(QCoro::sleepFor(std::chrono::milliseconds(20)));
    }
    container.discardScope(scope);

    auto second = makeController();
    testsupport::await(second->onInit());
    second->syncToZel();
    testsupport::await(second->upload());
    ASSERT_EQ(notifier.shown.size(), 1u);
    EXPECT_EQ(notifier.shown[0].kind, Notification::Kind::Error);
    EXPECT_EQ(notifier.shown[0].message, SyncController::kUploadRunningText);

    standin->release();
    testsupport::await(std::move(running));
    EXPECT_EQ(standin->requests().size(), 1u);
    EXPECT_EQ(history().entries().size(), 1u);

    // Another process holds the lock.
    kit::FileLock other(QDir(folder()).filePath(app::UploadGate::kLockFileName).toStdString());
    ASSERT_EQ(other.tryLock(), kit::FileLock::Result::Locked);
    notifier.shown.clear();
    testsupport::await(second->upload());
    ASSERT_EQ(notifier.shown.size(), 1u);
    EXPECT_EQ(notifier.shown[0].message,
              SyncController::kOtherUploadRunningPidText.arg(QCoreApplication::applicationPid()));
    EXPECT_EQ(standin->requests().size(), 1u);
    other.unlock();

    // A lock that cannot be made at all (its name taken by a folder): said
    // with its reason, and nothing is sent.
    const QString lockPath = QDir(folder()).filePath(app::UploadGate::kLockFileName);
    ASSERT_TRUE(QFile::remove(lockPath));
    ASSERT_TRUE(QDir().mkdir(lockPath));
    notifier.shown.clear();
    testsupport::await(second->upload());
    ASSERT_EQ(notifier.shown.size(), 1u);
    EXPECT_TRUE(
        notifier.shown[0].message.startsWith("The upload did not start: the upload lock cannot be taken"))
        << notifier.shown[0].message.toStdString();
    EXPECT_TRUE(notifier.shown[0].message.contains("Nothing was sent"))
        << notifier.shown[0].message.toStdString();
    EXPECT_EQ(standin->requests().size(), 1u);
    ASSERT_TRUE(QDir().rmdir(lockPath));

    // Once both have ended, the next upload goes.
    notifier.shown.clear();
    testsupport::await(second->upload());
    EXPECT_EQ(standin->requests().size(), 2u);
    ASSERT_EQ(notifier.shown.size(), 1u);
    EXPECT_EQ(notifier.shown[0].message, "Accepted: 4 logs synced");
}

// Leaving the screen while the upload runs: the outcome is still said, and
// nothing of the discarded controller is touched.
TEST_F(SyncControllerTest, OutcomeIsStillToldWhenTheScreenWasLeft) {
    kit::Container container;
    const auto scope = container.openScope();
    app::SyncController* controller = nullptr;
    container.registerInto(scope, [&] { controller = &container.put(makeController()); });
    // Classified once the event loop has had its turns (a busy machine
    // needs more of them).
    for (int turn = 0; turn < 500 && controller->isLoading(); ++turn) {
        testsupport::await(QCoro::sleepFor(std::chrono::milliseconds(10)));
    }
    ASSERT_FALSE(controller->isLoading());
    standin->queueReply({{"path", "sync-to-zel"},
                         {"delay_ms", 200},
                         {"body_json", {{"status", true}, {"msg", "4 logs synced"}}}});
    controller->syncToZel();
    auto running = controller->upload();
    container.discardScope(scope); // frees the controller
    testsupport::await(std::move(running));
    EXPECT_EQ(dialogsClosed, 0);
    ASSERT_EQ(notifier.shown.size(), 1u);
    EXPECT_EQ(notifier.shown[0].message, "Accepted: 4 logs synced");
}

} // namespace
} // namespace synctest
