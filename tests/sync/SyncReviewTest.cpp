#include "SyncFixture.h"
#include "app/services/DayReview.h"

#include <QDir>
#include <QFile>

using app::HeldBack;
using app::PunchReason;
using app::SyncController;

namespace synctest {
namespace {

// A punch with the terminal's state.
AttendanceLog keyed(const char* id, int day, int h, int m, int state) {
    AttendanceLog log = punch(id, day, h, m);
    log.state = state;
    return log;
}

class SyncReviewTest : public SyncFixture {
protected:
    std::vector<PunchReason> reasons(const SyncController& controller) const {
        std::vector<PunchReason> all;
        for (std::size_t row = 0; row < controller.rowCount(); ++row) {
            all.push_back(controller.reason(row));
        }
        return all;
    }
    static std::vector<bool> outs(const SyncController& controller) {
        std::vector<bool> all;
        for (std::size_t row = 0; row < controller.rowCount(); ++row) {
            all.push_back(controller.log(row).isOut);
        }
        return all;
    }
    std::unique_ptr<SyncController> ready() {
        auto controller = makeController();
        testsupport::await(controller->onInit());
        EXPECT_EQ(controller->state(), SyncController::State::Ready);
        return controller;
    }
    app::DayReview dayReview() const {
        return app::DayReview(folder(), service->config().baseAddress.toString());
    }
    // The first row of staff `id` at h:m on `day` May 2024.
    static std::size_t rowAt(const SyncController& controller, int64_t id, int day, int h, int m) {
        for (std::size_t row = 0; row < controller.rowCount(); ++row) {
            const auto log = controller.log(row);
            if (log.biometricEmployeeId == id &&
                log.dateTime == LocalDateTime::fromFields(2024, 5, day, h, m)) {
                return row;
            }
        }
        ADD_FAILURE() << "no row for " << id;
        return 0;
    }
};

// Each row says why it is in or out, with the site's settings: alternation,
// the terminal's key, a flip ("changed by you"); a terminal that records no
// keys alternates and says so once; a work day that starts at 07:00 keeps a
// night shift on one day.
TEST_F(SyncReviewTest, RowsReadTheirReasonUnderTheSitesSettings) {
    using app::InOutFrom;
    constexpr auto A = PunchReason::Alternation;
    constexpr auto K = PunchReason::TerminalKey;
    constexpr auto C = PunchReason::ChangedByYou;
    const QString noKeys = QStringLiteral("The terminal records no check-in/check-out keys; alternating");
    struct Case {
        const char* name;
        app::ClassificationSettings settings;
        std::vector<AttendanceLog> punches;
        std::optional<std::size_t> flip;
        std::vector<bool> outs;
        std::vector<PunchReason> reasons;
        QString notice;
    };
    const app::WorkDay seven = *app::WorkDay::fromText("07:00");
    const Case cases[] = {
        {"alternation with a flip",
         {},
         {punch("7", 2, 9, 0), punch("7", 2, 12, 0), punch("7", 2, 17, 0)},
         1,
         {false, false, false},
         {A, C, A},
         {}},
        {"terminal keys",
         {{}, InOutFrom::Terminal},
         {keyed("7", 2, 9, 0, 0), keyed("7", 2, 12, 0, 2), keyed("7", 2, 13, 0, 3), keyed("7", 2, 17, 0, 1)},
         std::nullopt,
         {false, true, false, true},
         {K, K, K, K},
         {}},
        {"a terminal that records no keys",
         {{}, InOutFrom::Terminal},
         {keyed("7", 2, 9, 0, 1), keyed("7", 2, 17, 0, 1)},
         std::nullopt,
         {false, true},
         {A, A},
         noKeys},
        {"a night shift on a work day from 07:00",
         {seven, InOutFrom::Alternate},
         {punch("7", 2, 22, 0), punch("7", 3, 6, 0), punch("7", 3, 22, 0)},
         std::nullopt,
         {false, true, false},
         {A, A, A},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        corrections->clear();
        review.classification = c.settings;
        punches = c.punches;
        auto controller = ready();
        if (c.flip) {
            controller->setIsOut(*c.flip, !controller->log(*c.flip).isOut);
        }
        EXPECT_EQ(outs(*controller), c.outs);
        EXPECT_EQ(reasons(*controller), c.reasons);
        EXPECT_EQ(controller->notice(), c.notice);
    }
}

// A punch dated after the clock at the read (by more than ten minutes) is
// held back: marked, its day to check, left out of the upload and of the
// confirmation's count; included anyway, it goes and is counted.
TEST_F(SyncReviewTest, AHeldBackPunchIsLeftOutUntilIncluded) {
    review.readAt = QDateTime(QDate(2024, 5, 2), QTime(12, 0));
    punches = {punch("7", 2, 9, 0), punch("7", 2, 12, 10),  // exactly ten minutes after: kept
               punch("8", 2, 9, 5), punch("8", 2, 12, 11)}; // eleven: held back
    auto controller = ready();
    EXPECT_EQ(controller->heldBack(1), HeldBack::No);
    EXPECT_EQ(controller->heldBack(3), HeldBack::FutureDate);
    EXPECT_FALSE(controller->isSent(3));
    EXPECT_TRUE(controller->rowNote(3).contains("dated in the future: the terminal's clock may be wrong"));
    EXPECT_EQ(controller->checks().days.size(), 1u);
    EXPECT_TRUE(controller->checks().isFlagged(3));
    EXPECT_TRUE(controller->canInclude(3));
    EXPECT_FALSE(controller->canInclude(1));
    EXPECT_TRUE(controller->question().question.startsWith("Upload 3 punches of 2 staff"))
        << controller->question().question.toStdString();

    controller->syncToZel();
    testsupport::await(controller->upload());
    Json logs = sentLogs();
    ASSERT_EQ(logs.size(), 3u);
    for (const Json& log : logs) {
        EXPECT_NE(log["dateTime"], "2024-05-02T12:11:00.000");
    }
    EXPECT_EQ(history().entries().front().punches, 3);

    testsupport::await(controller->includeAnyway(3));
    EXPECT_TRUE(controller->isSent(3));
    EXPECT_FALSE(controller->canInclude(3));
    EXPECT_TRUE(controller->rowNote(3).contains("may be wrong, included"));
    EXPECT_TRUE(controller->checks().days.empty()); // its day had nothing else to check
    EXPECT_TRUE(controller->question().question.startsWith("Upload 4 punches of 2 staff"));
    standin->reset();
    controller->syncToZel();
    testsupport::await(controller->upload());
    logs = sentLogs();
    ASSERT_EQ(logs.size(), 4u);
    EXPECT_EQ(logs[3]["dateTime"], "2024-05-02T12:11:00.000");
}

// The reset clock's date is impossible, whatever the clock says now.
TEST_F(SyncReviewTest, APunchOnTheResetClocksDateIsHeldBack) {
    AttendanceLog reset;
    reset.id = QStringLiteral("7");
    reset.timestamp = LocalDateTime::fromFields(2000, 1, 1, 0, 5);
    punches = {punch("7", 2, 9, 0), reset};
    auto controller = ready();
    EXPECT_EQ(controller->heldBack(1), HeldBack::ResetClock);
    EXPECT_TRUE(controller->rowNote(1).contains("impossible date"));
    EXPECT_EQ(controller->uploadTally().punches, 1u);
}

// A punch added by hand on a day to check is "added by hand", kept in the
// local database: a new controller (a restart) has it, the upload carries
// it once, and after an accepted upload it is no longer pending but linked
// to that upload.
TEST_F(SyncReviewTest, AHandPunchSurvivesARestartAndIsUploadedOnce) {
    punches = {punch("7", 2, 9, 0), punch("8", 2, 9, 5), punch("8", 2, 17, 30)};
    {
        auto controller = ready();
        EXPECT_TRUE(controller->canAddPunch(0)); // no check-out
        EXPECT_FALSE(controller->canAddPunch(1));
        EXPECT_EQ(controller->checks().days.size(), 1u);
        ASSERT_TRUE(testsupport::await(controller->addHandPunch(7, QDate(2024, 5, 2), QTime(17, 0), true)));
        EXPECT_EQ(controller->state(), SyncController::State::Ready);
        ASSERT_EQ(controller->rowCount(), 4u);
        const std::size_t added = rowAt(*controller, 7, 2, 17, 0);
        EXPECT_EQ(controller->reason(added), PunchReason::AddedByHand);
        EXPECT_TRUE(controller->log(added).isOut);
        EXPECT_TRUE(controller->checks().days.empty());
        // Outside the range nothing is added.
        EXPECT_FALSE(testsupport::await(controller->addHandPunch(7, QDate(2024, 6, 2), QTime(17, 0), true)));
        EXPECT_EQ(notifier.shown.back().title, "Error");
        EXPECT_EQ(controller->rowCount(), 4u);
    }
    auto restarted = ready();
    ASSERT_EQ(restarted->rowCount(), 4u);
    const std::size_t added = rowAt(*restarted, 7, 2, 17, 0);
    EXPECT_EQ(restarted->reason(added), PunchReason::AddedByHand);
    restarted->syncToZel();
    testsupport::await(restarted->upload());
    const Json logs = sentLogs();
    ASSERT_EQ(logs.size(), 4u);
    int handRows = 0;
    for (const Json& log : logs) {
        handRows += log["dateTime"] == "2024-05-02T17:00:00.000" ? 1 : 0;
    }
    EXPECT_EQ(handRows, 1);
    const auto carried = dayReview().handPunchesOf(history().entries().front().id);
    ASSERT_EQ(carried.size(), 1u);
    EXPECT_EQ(carried[0].addedBy, "ana@example.test");

    auto after = ready();
    EXPECT_EQ(after->rowCount(), 3u); // uploaded: no longer pending
}

// Sent again from the same screen after the server took it, a hand punch
// stays linked to the upload that was accepted: a refused retry does not
// make it pending again.
TEST_F(SyncReviewTest, ARefusedRetryLeavesAnAcceptedHandPunchUploaded) {
    punches = {punch("7", 2, 9, 0), punch("8", 2, 9, 5), punch("8", 2, 17, 30)};
    auto controller = ready();
    ASSERT_TRUE(testsupport::await(controller->addHandPunch(7, QDate(2024, 5, 2), QTime(17, 0), true)));
    controller->syncToZel();
    testsupport::await(controller->upload());
    standin->queueReply(
        {{"path", "sync-to-zel"}, {"body_json", {{"status", false}, {"msg", "Period is closed"}}}});
    controller->syncToZel();
    testsupport::await(controller->upload());
    EXPECT_EQ(notifier.shown.back().title, "Error");
    auto after = ready();
    EXPECT_EQ(after->rowCount(), 3u);
}

// A hand punch moves the rows under it; the flips stay on their punches.
TEST_F(SyncReviewTest, FlipsStayOnTheirPunchesWhenAHandPunchIsAdded) {
    punches = {punch("7", 2, 9, 0), punch("8", 2, 9, 5), punch("8", 2, 17, 30)};
    auto controller = ready();
    controller->setIsOut(2, false); // Ben 17:30 flipped to In
    ASSERT_TRUE(testsupport::await(controller->addHandPunch(7, QDate(2024, 5, 2), QTime(8, 0), false)));
    const std::size_t ben = rowAt(*controller, 8, 2, 17, 30);
    EXPECT_EQ(controller->reason(ben), PunchReason::ChangedByYou);
    EXPECT_FALSE(controller->log(ben).isOut);
    EXPECT_EQ(controller->changeCount(), 1u);
}

// "Mark as checked" holds while the day's punches stay the same, also
// after a restart; a new punch on that day undoes it.
TEST_F(SyncReviewTest, AMarkHoldsUntilANewPunchUndoesIt) {
    punches = {punch("7", 2, 9, 0), punch("8", 2, 9, 5), punch("8", 2, 17, 30)};
    {
        auto controller = ready();
        ASSERT_TRUE(controller->canMarkChecked(0));
        testsupport::await(controller->markChecked(0));
        EXPECT_TRUE(controller->checks().days.empty());
        EXPECT_TRUE(controller->isChecked(0));
        EXPECT_FALSE(controller->canMarkChecked(0));
        EXPECT_TRUE(controller->rowNote(0).endsWith("checked"));
        EXPECT_FALSE(controller->isChecked(1));
    }
    {
        auto restarted = ready();
        EXPECT_TRUE(restarted->checks().days.empty());
        EXPECT_TRUE(restarted->isChecked(0));
    }
    punches.push_back(punch("7", 2, 12, 0)); // read later: one punch more that day
    punches.push_back(punch("7", 2, 12, 1)); // and a double scan
    auto changed = ready();
    EXPECT_FALSE(changed->isChecked(0));
    EXPECT_EQ(changed->checks().days.size(), 1u);
    EXPECT_TRUE(changed->canMarkChecked(0));
}

// The export's last column says where each row's in/out came from.
TEST_F(SyncReviewTest, TheCsvSaysEachRowsSource) {
    punches = {punch("7", 2, 9, 0), punch("8", 2, 9, 5), punch("8", 2, 17, 30)};
    auto controller = ready();
    ASSERT_TRUE(testsupport::await(controller->addHandPunch(7, QDate(2024, 5, 2), QTime(17, 0), true)));
    controller->setIsOut(rowAt(*controller, 8, 2, 17, 30), false);
    const QString path = QDir(folder()).filePath(QStringLiteral("punches.csv"));
    ASSERT_TRUE(testsupport::await(controller->exportCsv(path)));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    const QList<QByteArray> expected = {
        "\xEF\xBB\xBFStaff,Biometric ID,Date,Time,In/Out,To check,Source\r",
        "Ana Test,7,2024-05-02,09:00:00,In,,alternation\r",
        "Ben Test,8,2024-05-02,09:05:00,In,no check-out,alternation\r",
        "Ben Test,8,2024-05-02,17:30:00,In,no check-out,changed by you\r",
        "Ana Test,7,2024-05-02,17:00:00,Out,,added by hand\r", // after the staff-day's last punch
        "",
    };
    EXPECT_EQ(lines, expected);
}

// The site's other terminals are not read by this screen: the confirmation
// names them first and Enter cancels, so an upload never leaves them out
// without a word.
TEST_F(SyncReviewTest, TheConfirmationNamesTheTerminalsThisScreenDoesNotRead) {
    punches = {punch("7", 2, 9, 0), punch("7", 2, 17, 0)};
    auto plain = ready();
    for (const QString& note : plain->question().notes) {
        EXPECT_FALSE(note.contains("Only the first terminal")) << note.toStdString();
    }
    plain.reset();

    review.terminalsNotRead = {QStringLiteral("Warehouse"), QStringLiteral("Exit")};
    auto controller = ready();
    const app::UploadQuestion asked = controller->question();
    EXPECT_TRUE(asked.cancelIsDefault);
    ASSERT_FALSE(asked.notes.isEmpty());
    EXPECT_EQ(asked.notes.front(), SyncController::terminalsNotReadText({"Warehouse", "Exit"}));
    EXPECT_TRUE(asked.notes.front().contains("Warehouse, Exit"));
}

} // namespace
} // namespace synctest
