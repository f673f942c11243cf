// pelodex-cli login, settings and sync, run in-process against the simulated
// terminal and the server stand-in on 127.0.0.1, with the store in a
// temporary home.

#include "app/logic/CheckedDays.h"
#include "app/logic/Terminals.h"
#include "app/services/CurlTransport.h"
#include "app/services/DayReview.h"
#include "app/services/LocalStorageService.h"
#include "app/services/UploadHistory.h"
#include "cli/CliArguments.h"
#include "cli/CliContext.h"
#include "cli/DeviceCommand.h"
#include "cli/HistoryCommand.h"
#include "cli/LoginCommand.h"
#include "cli/SettingsCommand.h"
#include "cli/SyncCommand.h"
#include "kit/DebugLog.h"
#include "tests/device/FakeProbe.h"
#include "tests/support/Await.h"
#include "tests/support/BuildPaths.h"
#include "tests/support/SimProcess.h"
#include "tests/support/StandinProcess.h"
#include "tests/support/TempHome.h"

#include <QCoreApplication>
#include <QCoroTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using Json = nlohmann::ordered_json;
using testsupport::SimProcess;
using testsupport::StandinProcess;

namespace {

constexpr const char* kEmail = "admin@demo.pelodex.test";
constexpr const char* kPassword = "demo-password";

// The demo staff link employees 1..8; 20 is nobody's; "007" reads as 7 (linked
// to staff 507) but is not the text "7". Range 2024-03-01..2024-03-31.
const char* kData = R"({
  "users": [
    {"uid": 1, "userId": "1", "name": "One"},
    {"uid": 2, "userId": "2", "name": "Two"},
    {"uid": 3, "userId": "20", "name": "Nobody"},
    {"uid": 4, "userId": "007", "name": "Padded"}
  ],
  "attendance": [
    {"uid": 1, "userId": "1", "timestamp": "2024-02-29T23:59:59", "state": 1, "type": 0},
    {"uid": 1, "userId": "1", "timestamp": "2024-03-01T00:00:00", "state": 1, "type": 0},
    {"uid": 1, "userId": "1", "timestamp": "2024-03-04T09:00:00", "state": 1, "type": 0},
    {"uid": 2, "userId": "2", "timestamp": "2024-03-04T09:05:00", "state": 1, "type": 0},
    {"uid": 3, "userId": "20", "timestamp": "2024-03-04T09:10:00", "state": 1, "type": 0},
    {"uid": 1, "userId": "1", "timestamp": "2024-03-04T17:00:00", "state": 1, "type": 1},
    {"uid": 4, "userId": "007", "timestamp": "2024-03-04T08:00:00", "state": 1, "type": 0},
    {"uid": 2, "userId": "2", "timestamp": "2024-03-04T17:30:00", "state": 1, "type": 1},
    {"uid": 1, "userId": "1", "timestamp": "2024-03-04T18:00:00", "state": 1, "type": 0},
    {"uid": 1, "userId": "1", "timestamp": "2024-03-31T23:59:59", "state": 1, "type": 0},
    {"uid": 2, "userId": "2", "timestamp": "2024-04-01T00:00:00", "state": 1, "type": 0}
  ]
})";

// Builds one expected entry of an upload. The key order is part of the expectation, since
// ordered_json compares objects in sequence.
Json log(const char* dateTime, int id, bool isOut) {
    return Json{{"dateTime", dateTime}, {"biometricEmployeeId", id}, {"isOut", isOut}};
}

// What the sync screen sends for March 2024 without a staff filter: per
// employee and day in, out, in, out in the terminal's order. The range is
// whole days: 00:00:00 on the first is in, 00:00:00 on the day after is out.
Json marchBody(Json logs) {
    // Wraps the entries in the body for the range that sync() asks for by default; a test with
    // another range compares "logs" alone.
    return Json{{"from_date", "2024-03-01"}, {"to_date", "2024-03-31"}, {"logs", std::move(logs)}};
}

// Eight of the eleven punches in kData remain: 29 February and 1 April are outside the range, and
// user 20 belongs to no staff member. Directions alternate per employee and day, so employee 1 on
// the 4th gets in at 09:00, out at 17:00 and in at 18:00. The order is the terminal's and not that
// of time: the 08:00 punch of employee 7 follows the 17:00 one. In total six are in and two out.
const Json kMarchLogs = Json::array({
    log("2024-03-01T00:00:00.000", 1, false),
    log("2024-03-04T09:00:00.000", 1, false),
    log("2024-03-04T09:05:00.000", 2, false),
    log("2024-03-04T17:00:00.000", 1, true),
    log("2024-03-04T08:00:00.000", 7, false),
    log("2024-03-04T17:30:00.000", 2, true),
    log("2024-03-04T18:00:00.000", 1, false),
    log("2024-03-31T23:59:59.000", 1, false),
});

// The days of kMarchLogs that want a look: each ends with a check-in.
const std::string kMarchNotes = "note: Jos\u00e9 \u00c1lvarez 2024-03-01: no check-out\n"
                                "note: Jos\u00e9 \u00c1lvarez 2024-03-04: no check-out\n"
                                "note: S\u00f8ren N\u00f8rgaard 2024-03-04: no check-out\n"
                                "note: Jos\u00e9 \u00c1lvarez 2024-03-31: no check-out\n";

class Commands : public ::testing::Test {
protected:
    // The order counts: the data file is closed before the simulator, another process, reads it,
    // and the store is initialised before startSim writes the terminal's address into it.
    void SetUp() override {
        QFile file(dir.filePath("data.json"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(kData);
        file.close();
        testsupport::await(store.init());
        startSim({});
        console.out = [this](std::string_view text) {
            out.append(text);
        };
        console.err = [this](std::string_view text) {
            err.append(text);
        };
    }

    // The terminal holds `data` from now on.
    void useData(const char* data) {
        // Truncating is needed because the new text may be shorter than the old; the file is
        // closed before startSim launches the simulator that reads it.
        QFile file(dir.filePath("data.json"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(data);
        file.close();
        startSim({});
    }

    // Built anew on each call, from the store's location and the server's address, so one call
    // finds what an earlier one wrote only if it was really saved.
    app::DayReview review() { return app::DayReview::besideStore(store, standin.url().toString()); }

    // Replaces the terminal and points the store at the new one. The old process goes first; the
    // address and port are then stored again, since the new simulator may listen on another port.
    // sync() takes the terminal from the store, so a test never passes an address.
    void startSim(QStringList extra) {
        sim.reset();
        extra << "--data" << dir.filePath("data.json");
        sim = std::make_unique<SimProcess>(extra);
        sim->requireRunning();
        store.ipAddress(sim->host());
        store.port(QString::number(sim->tcpPort()));
        store.useTcp(true);
    }

    cli::CliContext context() {
        app::ApiConfig api;
        api.baseAddress = standin.url();
        api.extraCaCertificates = standin.caCertificates();
        api.timeLimit = std::chrono::seconds(20);
        return cli::CliContext{store, transport, api, console, cancellation, probe};
    }

    // Returns the command's exit code. It signs in as the demo account, and the token this leaves
    // in the store is what a later sync() needs; without it sync stops with "not signed in".
    int login(const QString& password = kPassword) {
        auto ctx = context();
        cli::LoginCommand command(cli::LoginOptions{kEmail, false}, password, ctx);
        return testsupport::await(command.run());
    }

    // Goes through parseArguments like the real command line, so a test writes its options as a
    // user would. The range is March 2024 unless a test parses its own arguments, and extra is
    // appended after it.
    int sync(QStringList extra = {}) {
        QStringList arguments{"sync", "--from", "2024-03-01", "--to", "2024-03-31"};
        arguments << extra;
        const cli::ParsedArguments parsed = cli::parseArguments(arguments);
        EXPECT_TRUE(parsed.sync) << parsed.error.toStdString();
        auto ctx = context();
        cli::SyncCommand command(*parsed.sync, ctx);
        // The command and its context are locals, which is sound because await returns only when
        // the command has finished.
        return testsupport::await(command.run(), std::chrono::seconds(90));
    }

    // The bodies of the uploads the stand-in received, as sent.
    std::vector<std::string> uploads() {
        // Bodies come out in the order in which they were received, decoded from the recorded hex
        // and not parsed, so a test can compare them byte for byte. A refused or unanswered upload
        // is included too, because it was received.
        std::vector<std::string> bodies;
        for (const Json& request : standin.requests()) {
            if (request["path"].get<std::string>().ends_with("/sync-to-zel")) {
                bodies.push_back(
                    QByteArray::fromHex(QByteArray::fromStdString(request["body_hex"])).toStdString());
            }
        }
        return bodies;
    }

    // "pelodex-cli history --json", parsed.
    Json historyJson() {
        // Clears both captured streams first, so a test has to look at err from an earlier command
        // before it calls this. The newest upload is element 0.
        clearOutput();
        cli::HistoryOptions options;
        options.json = true;
        EXPECT_EQ(cli::runHistory(options, app::UploadHistory::besideStore(store), console), 0);
        return Json::parse(out);
    }

    // Runs until the stand-in has received an upload.
    void waitForAnUpload() {
        // The sleep runs the event loop, and that is what lets an upload already started in this
        // process move on; a blocking sleep would stall it. After 60 s the loop gives up without
        // failing, so the caller still has to check uploads().
        QElapsedTimer waited;
        waited.start();
        while (uploads().empty() && waited.elapsed() < 60'000) {
            testsupport::await(QCoro::sleepFor(std::chrono::milliseconds(20)));
        }
    }

    // Standard error without the days-to-check notes.
    static std::string withoutNotes(const std::string& text) {
        // Goes line by line and keeps each line with its line feed; a last line without one is
        // kept too. For example "note: a\nerror: b\n" becomes "error: b\n". Tests about warnings
        // and errors use it so that they need not repeat the notes that the March data brings.
        std::string kept;
        std::size_t start = 0;
        while (start < text.size()) {
            const std::size_t end = text.find('\n', start);
            const std::size_t next = end == std::string::npos ? text.size() : end + 1;
            if (text.compare(start, 6, "note: ") != 0) {
                kept.append(text, start, next - start);
            }
            start = next;
        }
        return kept;
    }

    // The captured text grows over all commands of a test, so this has to come before a command
    // whose exact output is compared.
    void clearOutput() {
        out.clear();
        err.clear();
    }

    // Comes first among the members, so that it is set up before the store is constructed and
    // removed only after the store is gone.
    testsupport::TempHome home;
    QTemporaryDir dir;
    StandinProcess standin;
    std::unique_ptr<SimProcess> sim;
    app::LocalStorageService store;
    app::CurlTransport transport;
    cli::Console console;
    // One object for the whole test: once cancelled, it is the same one that later contexts are
    // given.
    cli::Cancellation cancellation;
    std::shared_ptr<testsupport::FakeProbe> probe = std::make_shared<testsupport::FakeProbe>();
    std::string out;
    std::string err;
};

TEST_F(Commands, SyncUploadsWhatTheSyncScreenSends) {
    ASSERT_EQ(login(), 0) << err;
    clearOutput();
    ASSERT_EQ(sync({"--json"}), 0) << err;
    // An exact comparison: apart from the notes nothing may be on standard error, and with --json
    // no summary may slip in either.
    EXPECT_EQ(err, kMarchNotes);

    const std::vector<std::string> sent = uploads();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(Json::parse(sent[0]), marchBody(kMarchLogs));
    // --json prints exactly the body that went out.
    EXPECT_EQ(out, sent[0] + "\n");
    EXPECT_EQ(standin.state()["logs"].size(), kMarchLogs.size());
}

// The table is for reading, so it has names, day-month-year dates and a 12-hour clock, unlike the
// JSON. The second half shows that --staff compares the user id as text while the plain sync
// compares it as a number.
TEST_F(Commands, SyncTableNamesTheStaffAndStaffFilterComparesTexts) {
    ASSERT_EQ(login(), 0) << err;
    clearOutput();
    ASSERT_EQ(sync(), 0) << err;
    EXPECT_NE(out.find("04-03-2024  09:00 AM  Jos\u00e9 \u00c1lvarez"), std::string::npos) << out;
    // The eight entries of kMarchLogs, counted by direction.
    EXPECT_NE(out.find("8 punches from 01-03-2024 to 31-03-2024 classified: 6 in, 2 out"), std::string::npos)
        << out;
    EXPECT_NE(out.find("Accepted: "), std::string::npos) << out;

    // Staff 501 is employee 1; staff 507 is employee 7, whose punch reads "007".
    const struct {
        const char* staff;
        Json logs;
    } cases[] = {
        {"501",
         Json::array({log("2024-03-01T00:00:00.000", 1, false), log("2024-03-04T09:00:00.000", 1, false),
                      log("2024-03-04T17:00:00.000", 1, true), log("2024-03-04T18:00:00.000", 1, false),
                      log("2024-03-31T23:59:59.000", 1, false)})},
        {"507", Json::array()},
    };
    // The punch of "007" is uploaded as employee 7 when there is no filter, but with --staff 507
    // the text "007" is not "7", so the list is empty. That is still a success with exit code 0.
    for (const auto& c : cases) {
        clearOutput();
        ASSERT_EQ(sync({"--staff", c.staff, "--json", "--dry-run"}), 0) << err;
        EXPECT_EQ(Json::parse(out), marchBody(c.logs)) << c.staff;
    }
    clearOutput();
    // An unknown id is an error and not an empty result, so a mistyped number does not look like a
    // person without punches.
    EXPECT_EQ(sync({"--staff", "999"}), 1);
    EXPECT_EQ(err, "error: no staff member with id 999 in the staff list\n");
    EXPECT_EQ(uploads().size(), 1u); // only the first run uploaded
}

// The days to check go to standard error, one "note:" line each; --csv
// writes the classified punches as the sync screen exports them.
TEST_F(Commands, SyncNotesTheDaysToCheckAndWritesCsv) {
    ASSERT_EQ(login(), 0) << err;
    clearOutput();
    ASSERT_EQ(sync({"--dry-run", "--csv"}), 0) << err;
    EXPECT_EQ(err, kMarchNotes);
    // The text starts with the UTF-8 byte order mark, by which spreadsheets recognise the
    // encoding, and its lines end in CR LF. "To check" belongs to the day and not to the punch:
    // the 17:00 check-out of employee 1 bears "no check-out" too, because that day ends with the
    // check-in at 18:00.
    EXPECT_EQ(out, "\xEF\xBB\xBF"
                   "Staff,Biometric ID,Date,Time,In/Out,To check,Terminal,Source\r\n"
                   "Jos\u00e9 \u00c1lvarez,1,2024-03-01,00:00:00,In,no check-out,Terminal 1,alternation\r\n"
                   "Jos\u00e9 \u00c1lvarez,1,2024-03-04,09:00:00,In,no check-out,Terminal 1,alternation\r\n"
                   "Zo\u00eb M\u00fcller,2,2024-03-04,09:05:00,In,,Terminal 1,alternation\r\n"
                   "Jos\u00e9 \u00c1lvarez,1,2024-03-04,17:00:00,Out,no check-out,Terminal 1,alternation\r\n"
                   "S\u00f8ren N\u00f8rgaard,7,2024-03-04,08:00:00,In,no check-out,Terminal 1,alternation\r\n"
                   "Zo\u00eb M\u00fcller,2,2024-03-04,17:30:00,Out,,Terminal 1,alternation\r\n"
                   "Jos\u00e9 \u00c1lvarez,1,2024-03-04,18:00:00,In,no check-out,Terminal 1,alternation\r\n"
                   "Jos\u00e9 \u00c1lvarez,1,2024-03-31,23:59:59,In,no check-out,Terminal 1,alternation\r\n");
    EXPECT_TRUE(uploads().empty());
}

// A staff name that a spreadsheet would run as a formula is written as text.
TEST_F(Commands, CsvNeverWritesANameThatRunsAsAFormula) {
    ASSERT_EQ(login(), 0) << err;
    // Answers the next request for the staff list, which is the one of the sync below. The list
    // has only employees 1 and 2, so the punch of employee 7 belongs to nobody and the file has
    // seven rows instead of eight.
    standin.queueReply(
        {{"path", "get-staffs"},
         {"status", 200},
         {"body_json",
          {{"status", true},
           {"data", Json::array({{{"id", 501}, {"name", "=HYPERLINK(\"x\")"}, {"biometric_employee_id", 1}},
                                 {{"id", 502}, {"name", "-3+4"}, {"biometric_employee_id", 2}}})},
           {"msg", ""}}}});
    clearOutput();
    ASSERT_EQ(sync({"--dry-run", "--csv"}), 0) << err;
    // Both names get a leading apostrophe, which makes a spreadsheet take the cell as text. The
    // first also holds quotation marks, so its field is quoted and the marks doubled; the second
    // needs no quoting and stays bare.
    EXPECT_EQ(out,
              "\xEF\xBB\xBF"
              "Staff,Biometric ID,Date,Time,In/Out,To check,Terminal,Source\r\n"
              "\"'=HYPERLINK(\"\"x\"\")\",1,2024-03-01,00:00:00,In,no check-out,Terminal 1,alternation\r\n"
              "\"'=HYPERLINK(\"\"x\"\")\",1,2024-03-04,09:00:00,In,no check-out,Terminal 1,alternation\r\n"
              "'-3+4,2,2024-03-04,09:05:00,In,,Terminal 1,alternation\r\n"
              "\"'=HYPERLINK(\"\"x\"\")\",1,2024-03-04,17:00:00,Out,no check-out,Terminal 1,alternation\r\n"
              "'-3+4,2,2024-03-04,17:30:00,Out,,Terminal 1,alternation\r\n"
              "\"'=HYPERLINK(\"\"x\"\")\",1,2024-03-04,18:00:00,In,no check-out,Terminal 1,alternation\r\n"
              "\"'=HYPERLINK(\"\"x\"\")\",1,2024-03-31,23:59:59,In,no check-out,Terminal 1,alternation\r\n");
}

// A night shift, a day with breaks and a day with a key the terminal does not
// define, read with a work day from 07:00 and the terminal's keys.
const char* kShiftData = R"({
  "users": [
    {"uid": 1, "userId": "1", "name": "Night"},
    {"uid": 2, "userId": "2", "name": "Day"},
    {"uid": 4, "userId": "007", "name": "Odd"}
  ],
  "attendance": [
    {"uid": 2, "userId": "2", "timestamp": "2024-03-04T09:00:00", "state": 0, "type": 0},
    {"uid": 4, "userId": "007", "timestamp": "2024-03-04T08:00:00", "state": 9, "type": 0},
    {"uid": 2, "userId": "2", "timestamp": "2024-03-04T12:00:00", "state": 2, "type": 0},
    {"uid": 2, "userId": "2", "timestamp": "2024-03-04T12:30:00", "state": 3, "type": 0},
    {"uid": 4, "userId": "007", "timestamp": "2024-03-04T16:00:00", "state": 1, "type": 0},
    {"uid": 2, "userId": "2", "timestamp": "2024-03-04T17:00:00", "state": 1, "type": 0},
    {"uid": 1, "userId": "1", "timestamp": "2024-03-04T22:00:00", "state": 0, "type": 0},
    {"uid": 1, "userId": "1", "timestamp": "2024-03-05T06:00:00", "state": 1, "type": 0},
    {"uid": 1, "userId": "1", "timestamp": "2024-03-05T22:05:00", "state": 0, "type": 0},
    {"uid": 1, "userId": "1", "timestamp": "2024-03-06T06:58:00", "state": 1, "type": 0},
    {"uid": 1, "userId": "1", "timestamp": "2024-03-06T07:00:00", "state": 0, "type": 0},
    {"uid": 2, "userId": "2", "timestamp": "2000-01-01T00:05:00", "state": 0, "type": 0},
    {"uid": 1, "userId": "1", "timestamp": "2031-05-01T09:00:00", "state": 0, "type": 0},
    {"uid": 1, "userId": "1", "timestamp": "2031-05-01T17:00:00", "state": 1, "type": 0}
  ]
})";

// Classifies the same punches in two ways, changing only the stored settings between the runs.
// That shows that sync reads the start of the work day and the source of the directions from the
// store each time.
TEST_F(Commands, SyncTakesWorkDaysAndTerminalKeysFromTheSettings) {
    useData(kShiftData);
    ASSERT_EQ(login(), 0) << err;
    store.dayStart(QStringLiteral("07:00"));
    store.inOutFrom(QStringLiteral("terminal"));
    // Uses its own range, 4 to 5 March, and is a dry run throughout, so no run leaves an upload
    // behind that the next would warn of.
    const auto run = [&](QStringList extra) {
        clearOutput();
        QStringList arguments{"sync", "--from", "2024-03-04", "--to", "2024-03-05", "--dry-run"};
        const cli::ParsedArguments parsed = cli::parseArguments(arguments + extra);
        EXPECT_TRUE(parsed.sync) << parsed.error.toStdString();
        auto ctx = context();
        cli::SyncCommand command(*parsed.sync, ctx);
        return testsupport::await(command.run());
    };
    // The night shift is one work day each night, the break is out and back
    // in, and the day of an unknown key (9) alternates. 07:00 on the 6th
    // starts a day that is not in the range.
    ASSERT_EQ(run({"--csv"}), 0) << err;
    EXPECT_EQ(err, "");
    // With a day from 07:00, the punch at 06:00 on the 5th belongs to the 4th and the one at 06:58
    // on the 6th to the 5th, although the Date column keeps the calendar date. Keys 0 and 3 give
    // In, 1 and 2 give Out. Key 9 at 08:00 makes the whole day of employee 7 alternate, including
    // the 16:00 punch, whose own key would have been usable.
    EXPECT_EQ(out, "\xEF\xBB\xBF"
                   "Staff,Biometric ID,Date,Time,In/Out,To check,Terminal,Source\r\n"
                   "Zo\u00eb M\u00fcller,2,2024-03-04,09:00:00,In,,Terminal 1,terminal key\r\n"
                   "S\u00f8ren N\u00f8rgaard,7,2024-03-04,08:00:00,In,,Terminal 1,alternation\r\n"
                   "Zo\u00eb M\u00fcller,2,2024-03-04,12:00:00,Out,,Terminal 1,terminal key\r\n"
                   "Zo\u00eb M\u00fcller,2,2024-03-04,12:30:00,In,,Terminal 1,terminal key\r\n"
                   "S\u00f8ren N\u00f8rgaard,7,2024-03-04,16:00:00,Out,,Terminal 1,alternation\r\n"
                   "Zo\u00eb M\u00fcller,2,2024-03-04,17:00:00,Out,,Terminal 1,terminal key\r\n"
                   "Jos\u00e9 \u00c1lvarez,1,2024-03-04,22:00:00,In,,Terminal 1,terminal key\r\n"
                   "Jos\u00e9 \u00c1lvarez,1,2024-03-05,06:00:00,Out,,Terminal 1,terminal key\r\n"
                   "Jos\u00e9 \u00c1lvarez,1,2024-03-05,22:05:00,In,,Terminal 1,terminal key\r\n"
                   "Jos\u00e9 \u00c1lvarez,1,2024-03-06,06:58:00,Out,,Terminal 1,terminal key\r\n");

    // Calendar days and alternation, as before: the night shift's first
    // check-in is a day without a check-out, and the next morning's
    // check-out a check-in.
    store.dayStart(QStringLiteral("00:00"));
    store.inOutFrom(QStringLiteral("alternate"));
    ASSERT_EQ(run({"--json"}), 0) << err;
    // By calendar days the 4th holds only the check-in at 22:00, hence the note. The 5th has 06:00
    // and 22:05, which alternate to in and out, so it looks complete and gets none.
    EXPECT_EQ(err, "note: Jos\u00e9 \u00c1lvarez 2024-03-04: no check-out\n");
    // Index 7 is the 06:00 punch: six punches of employees 2 and 7 and the check-in at 22:00 come
    // before it.
    EXPECT_EQ(Json::parse(out)["logs"][7], log("2024-03-05T06:00:00.000", 1, false));

    // The table and the upload carry the same punches; the table says why.
    store.dayStart(QStringLiteral("07:00"));
    store.inOutFrom(QStringLiteral("terminal"));
    ASSERT_EQ(run({}), 0) << err;
    // The matched texts include the padding, so they also hold the columns under their headings.
    EXPECT_NE(out.find("       1  Out     Terminal 1  terminal key\n"), std::string::npos) << out;
    EXPECT_NE(out.find("       7  In      Terminal 1  alternation\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Employee  In/Out  Terminal    Source\n"), std::string::npos) << out;
}

// The punches of kData all have state 1, so the keys cannot tell in from out. The setting then has
// no effect: one line says so and the result is the same as with alternation.
TEST_F(Commands, ATerminalWithoutKeysIsSaidOnceAndAlternates) {
    ASSERT_EQ(login(), 0) << err;
    store.inOutFrom(QStringLiteral("terminal"));
    clearOutput();
    ASSERT_EQ(sync({"--json", "--dry-run"}), 0) << err;
    EXPECT_EQ(err, "The terminal records no check-in/check-out keys; alternating\n" + kMarchNotes);
    EXPECT_EQ(Json::parse(out), marchBody(kMarchLogs));
}

// Punches from a reset clock (2000-01-01) and from the future are shown,
// noted and left out of the upload, unless asked for.
TEST_F(Commands, ImpossibleDatesAreHeldBackUnlessIncluded) {
    useData(kShiftData);
    ASSERT_EQ(login(), 0) << err;
    // Uses one day as both ends of the range. Without --dry-run in extra it really uploads, which
    // the second half of the test relies on.
    const auto run = [&](const char* day, QStringList extra) {
        clearOutput();
        QStringList arguments{"sync", "--from", day, "--to", day};
        const cli::ParsedArguments parsed = cli::parseArguments(arguments + extra);
        EXPECT_TRUE(parsed.sync) << parsed.error.toStdString();
        auto ctx = context();
        cli::SyncCommand command(*parsed.sync, ctx);
        return testsupport::await(command.run());
    };
    ASSERT_EQ(run("2031-05-01", {"--dry-run", "--json"}), 0) << err;
    // The two punches of this day make a complete pair, so the date is the only thing to note; the
    // logs are empty because both are held back.
    EXPECT_EQ(err,
              "note: Jos\u00e9 \u00c1lvarez 2031-05-01: dated in the future (the terminal's clock may be "
              "wrong), held back\n");
    EXPECT_EQ(Json::parse(out)["logs"], Json::array());
    ASSERT_EQ(run("2000-01-01", {"--dry-run"}), 0) << err;
    // A day can have several reasons: this single check-in lacks its check-out and also has an
    // impossible date, and the note joins the two with a semicolon.
    EXPECT_EQ(err, "note: Zo\u00eb M\u00fcller 2000-01-01: no check-out; impossible date, held back\n");
    EXPECT_NE(out.find("alternation, held back\n"), std::string::npos) << out;
    EXPECT_NE(out.find("1 held back by date, not uploaded"), std::string::npos) << out;

    // An upload without them sends none; with --include-held, both.
    ASSERT_EQ(run("2031-05-01", {}), 0) << err;
    ASSERT_EQ(run("2031-05-01", {"--include-held"}), 0) << err;
    const std::vector<std::string> sent = uploads();
    ASSERT_EQ(sent.size(), 2u);
    // Holding back every punch does not cancel the upload: a body with an empty list is sent and
    // counts as a success.
    EXPECT_EQ(Json::parse(sent[0])["logs"], Json::array());
    EXPECT_EQ(Json::parse(sent[1])["logs"], Json::array({log("2031-05-01T09:00:00.000", 1, false),
                                                         log("2031-05-01T17:00:00.000", 1, true)}));
}

// A forgotten check-out added for one run: classified, exported and uploaded
// like the terminal's punches.
TEST_F(Commands, APunchAddedByHandIsUploadedWithTheOthers) {
    ASSERT_EQ(login(), 0) << err;
    clearOutput();
    // The value names the staff id, the time and the direction. Employee 1 ends the 4th with a
    // check-in at 18:00, so a check-out at 19:00 completes the day and its note disappears, while
    // those of the 1st and the 31st stay.
    ASSERT_EQ(sync({"--dry-run", "--csv", "--staff", "501", "--add", "501=2024-03-04T19:00:00/out"}), 0)
        << err;
    EXPECT_EQ(err, "note: Jos\u00e9 \u00c1lvarez 2024-03-01: no check-out\n"
                   "note: Jos\u00e9 \u00c1lvarez 2024-03-31: no check-out\n");
    // "To check" and the terminal are empty: the day is now complete, and the punch came from no
    // terminal, which the source column says.
    EXPECT_NE(out.find("Jos\u00e9 \u00c1lvarez,1,2024-03-04,19:00:00,Out,,,added by hand\r\n"),
              std::string::npos)
        << out;

    // Before the check-in it was forgotten, it is that day's first punch and
    // the terminal's punches alternate on from it.
    clearOutput();
    ASSERT_EQ(sync({"--json", "--staff", "501", "--add", "501=2024-03-31T08:00:00/in", "--add",
                    "501=2024-03-01T08:00:00/out"}),
              0)
        << err;
    // On the 31st the added check-in at 08:00 comes first, so the terminal's punch at 23:59:59
    // turns from in to out. The added check-out on the 1st has no later punch that day to go
    // before and stands at the end of the list. Both days are complete now, which leaves only the
    // note for the 4th.
    EXPECT_EQ(Json::parse(out), marchBody(Json::array({
                                    log("2024-03-01T00:00:00.000", 1, false),
                                    log("2024-03-04T09:00:00.000", 1, false),
                                    log("2024-03-04T17:00:00.000", 1, true),
                                    log("2024-03-04T18:00:00.000", 1, false),
                                    log("2024-03-31T08:00:00.000", 1, false),
                                    log("2024-03-31T23:59:59.000", 1, true),
                                    log("2024-03-01T08:00:00.000", 1, true),
                                })));
    EXPECT_EQ(err, "note: Jos\u00e9 \u00c1lvarez 2024-03-04: no check-out\n");

    // These are well-formed values that fail only against the staff list, the range or the filter,
    // so the command refuses them with exit code 1. The malformed ones further down do not get
    // past the parser.
    const struct {
        QStringList arguments;
        int exitCode;
        std::string error;
    } refused[] = {
        {{"--add", "999=2024-03-04T19:00:00/out"},
         1,
         "error: --add 999=2024-03-04T19:00:00: no staff member with id 999 in the staff list\n"},
        {{"--add", "501=2024-04-01T00:00:00/out"},
         1,
         "error: --add 501=2024-04-01T00:00:00: its work day 2024-04-01 is not from --from to --to\n"},
        {{"--staff", "502", "--add", "501=2024-03-04T19:00:00/out"},
         1,
         "error: --add 501=2024-03-04T19:00:00: not the staff member of --staff\n"},
    };
    for (const auto& c : refused) {
        clearOutput();
        EXPECT_EQ(sync(c.arguments + QStringList{"--dry-run"}), c.exitCode)
            << c.arguments.join(' ').toStdString();
        EXPECT_EQ(err, c.error);
    }
    // One fault each: a space for the T, no direction, a staff id that is no number, a day that
    // February 2024 lacks, and the hour 24.
    for (const char* bad :
         {"501=2024-03-04 19:00:00/out", "501=2024-03-04T19:00:00", "x=2024-03-04T19:00:00/in",
          "501=2024-02-30T19:00:00/in", "501=2024-03-04T24:00:00/in"}) {
        EXPECT_FALSE(cli::parseArguments({"sync", "--from", "2024-03-01", "--to", "2024-03-31", "--add", bad})
                         .error.isEmpty())
            << bad;
    }
}

// Hand punches kept in the database go with the next accepted upload and
// only with it; a day marked as checked gets no note until its punches change.
TEST_F(Commands, KeptHandPunchesAndCheckedDaysAreFollowed) {
    ASSERT_EQ(login(), 0) << err;
    app::HandPunch forgotten;
    forgotten.employeeId = 2;
    forgotten.when = kit::LocalDateTime::fromFields(2024, 3, 31, 18, 0);
    forgotten.isOut = true;
    forgotten.addedBy = QString::fromLatin1(kEmail);
    forgotten.added = QDateTime::currentDateTimeUtc();
    // Keeps the punch as the store returned it, so the comparison after the upload is with the
    // stored form and not with the one filled in here.
    forgotten = review().addHandPunch(forgotten);

    // José's 1st of March: one punch at midnight, state 1.
    app::StaffDayDigests digests;
    // The digest has to come from the same punch that the terminal will deliver (uid, user id,
    // state, time and type), because a mark counts only while the day's punches give the same
    // digest. The result is looked up by employee and Julian day number.
    digests.add(1, device::AttendanceLog(1, "1", 1, kit::LocalDateTime::fromFields(2024, 3, 1), 0));
    const QString digest = digests.finish().at({1, QDate(2024, 3, 1).toJulianDay()});
    review().mark(
        {1, QDate(2024, 3, 1), digest, QString::fromLatin1(kEmail), QDateTime::currentDateTimeUtc()});

    clearOutput();
    ASSERT_EQ(sync({"--json"}), 0) << err;
    // The checked 1st of March is missing from the notes, while its punch is still uploaded.
    EXPECT_EQ(err, "note: Jos\u00e9 \u00c1lvarez 2024-03-04: no check-out\n"
                   "note: S\u00f8ren N\u00f8rgaard 2024-03-04: no check-out\n"
                   "note: Jos\u00e9 \u00c1lvarez 2024-03-31: no check-out\n");
    Json logs = kMarchLogs;
    // The kept punch goes after all those of the terminal: employee 2 has no other punch on the
    // 31st.
    logs.push_back(log("2024-03-31T18:00:00.000", 2, true));
    EXPECT_EQ(Json::parse(uploads().at(0)), marchBody(logs));
    const QString uploadId = app::UploadHistory::besideStore(store).entries().at(0).id;
    // The upload's id links the two records: the history says which upload it was, and the review
    // finds the hand punches that this upload carried.
    const std::vector<app::HandPunch> carried = review().handPunchesOf(uploadId);
    ASSERT_EQ(carried.size(), 1u);
    EXPECT_EQ(carried[0], forgotten);
    // The history says which went with it, who added it and when.
    const Json hand = historyJson().at(0)["hand_punches"];
    ASSERT_EQ(hand.size(), 1u);
    EXPECT_EQ(hand[0]["biometricEmployeeId"], 2);
    EXPECT_EQ(hand[0]["dateTime"], "2024-03-31T18:00:00.000");
    EXPECT_EQ(hand[0]["isOut"], true);
    EXPECT_EQ(hand[0]["addedBy"], kEmail);

    // Accepted: not sent again.
    clearOutput();
    ASSERT_EQ(sync({"--json", "--dry-run"}), 0) << err;
    EXPECT_EQ(Json::parse(out), marchBody(kMarchLogs));

    // A new punch on the checked day: it is to check again.
    QByteArray data(kData);
    // The replacement ends with the text it replaced, so the punch of the 4th stays and two are
    // added before it. The 1st now has 00:00, 08:00 and 09:00, which alternate to in, out, in: it
    // ends without a check-out, and its digest no longer matches the mark.
    data.replace(R"({"uid": 1, "userId": "1", "timestamp": "2024-03-04T09:00:00")",
                 R"({"uid": 1, "userId": "1", "timestamp": "2024-03-01T08:00:00", "state": 1, "type": 0},
    {"uid": 1, "userId": "1", "timestamp": "2024-03-01T09:00:00", "state": 1, "type": 0},
    {"uid": 1, "userId": "1", "timestamp": "2024-03-04T09:00:00")");
    useData(data.constData());
    clearOutput();
    ASSERT_EQ(sync({"--dry-run", "--staff", "501"}), 0) << err;
    // Only the notes of employee 1 are left because of the filter, and a warning follows them.
    EXPECT_TRUE(err.starts_with("note: Jos\u00e9 \u00c1lvarez 2024-03-01: no check-out\n"
                                "note: Jos\u00e9 \u00c1lvarez 2024-03-04: no check-out\n"
                                "note: Jos\u00e9 \u00c1lvarez 2024-03-31: no check-out\nwarning: "))
        << err; // and the earlier upload is named
}

TEST_F(Commands, DryRunSendsNothing) {
    ASSERT_EQ(login(), 0) << err;
    clearOutput();
    ASSERT_EQ(sync({"--dry-run", "--json"}), 0) << err;
    // A dry run shows the very body that an upload would carry, so it can be used to check one
    // beforehand.
    EXPECT_EQ(Json::parse(out), marchBody(kMarchLogs));
    ASSERT_EQ(sync({"--dry-run"}), 0) << err;
    // The output of the run before is still in out, which does no harm, since this only looks for
    // the sentence that the table run adds.
    EXPECT_NE(out.find("Dry run: nothing was uploaded."), std::string::npos);
    EXPECT_TRUE(uploads().empty());
}

TEST_F(Commands, FailuresExitOneWithOneErrorLineAndUploadNothing) {
    // Not signed in.
    EXPECT_EQ(sync(), 1);
    EXPECT_EQ(err, "error: not signed in: run \"pelodex-cli login --email ADDRESS\" first\n");
    // The sign-in is checked before any request goes out, so a sync without an account does not
    // reach the server at all.
    EXPECT_TRUE(standin.requests().empty());

    ASSERT_EQ(login(), 0) << err;

    // A refused upload says the server's message.
    Json refusal = {{"path", "sync-to-zel"},
                    {"body_json", {{"status", false}, {"msg", "The period is closed"}}}};
    standin.queueReply(refusal);
    clearOutput();
    EXPECT_EQ(sync({"--json"}), 1);
    EXPECT_EQ(withoutNotes(err), "error: the server refused the upload: The period is closed\n");
    // The body was received and then refused, so it counts here although the server took nothing
    // over.
    EXPECT_EQ(uploads().size(), 1u);

    // A token the server no longer knows: the 401 says why in "message".
    standin.reset();
    clearOutput();
    EXPECT_EQ(sync(), 1);
    EXPECT_EQ(err, "error: the server refused the staff list: Unauthenticated. (sign in again)\n");
    EXPECT_TRUE(uploads().empty());

    // A read that fails half-way uploads nothing.
    ASSERT_EQ(login(), 0) << err;
    // Fails the command that asks for the table, so the staff list is fetched as usual and only
    // the terminal's side breaks.
    startSim({"--fail-on", "1503"});
    clearOutput();
    EXPECT_EQ(sync(), 1);
    EXPECT_TRUE(err.starts_with("error: The terminal at 127.0.0.1:")) << err;
    EXPECT_NE(err.find("Nothing was uploaded"), std::string::npos) << err;
    // No notes are filtered out here: without a complete set of punches nothing was classified, so
    // the error is the only line.
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_TRUE(uploads().empty());

    // No terminal there at all.
    store.port(QStringLiteral("1"));
    // Only the stored port is changed; the simulator goes on running but is no longer the one
    // addressed.
    clearOutput();
    EXPECT_EQ(sync(), 1);
    EXPECT_TRUE(err.starts_with("error: The terminal at 127.0.0.1:1 refused the connection")) << err;
    EXPECT_TRUE(uploads().empty());
}

// Standard output that cannot be written (a closed pipe, a full disk): the
// table never reached the administrator, so nothing is uploaded.
TEST_F(Commands, OutputThatCannotBeWrittenUploadsNothing) {
    ASSERT_EQ(login(), 0) << err;
    // Replaces the fixture's capture with a function that drops the text, and has the next one
    // report a failure, as a console on a closed pipe would. Standard error is still captured.
    console.out = [](std::string_view) {
    };
    console.outputFailure = [] {
        return std::optional<QString>(QStringLiteral("Broken pipe"));
    };
    // The table and the JSON each have to reach their reader before the upload, so both forms are
    // tried.
    for (const QStringList& extra : {QStringList{}, QStringList{"--json"}}) {
        SCOPED_TRACE(extra.join(u' ').toStdString());
        clearOutput();
        EXPECT_EQ(sync(extra), 1);
        EXPECT_EQ(withoutNotes(err),
                  "error: standard output could not be written: Broken pipe; nothing was uploaded\n");
        EXPECT_TRUE(uploads().empty());
    }
}

// What the server answers decides the exit code, the history's outcome and
// whether the next sync of the same days warns, whatever stands between.
TEST_F(Commands, EachKindOfReplyGivesItsExitCodeAndHistory) {
    ASSERT_EQ(login(), 0) << err;
    // Used whole in one row and cut off in two others. A connection that breaks after the complete
    // reply still counts as accepted; one that breaks inside it leaves the outcome unknown, since
    // the server may already have acted.
    const Json accepted = {{"status", true}, {"msg", "8 logs synced"}};
    // Column "says" is a text that has to appear on standard error; an empty one is found in any
    // text and so checks nothing.
    const struct {
        const char* name;
        Json reply;
        int exitCode;
        const char* outcome;
        const char* says;
    } cases[] = {
        {"accepted", {{"body_json", accepted}}, 0, "accepted", ""},
        {"proxy 502 page",
         {{"status", 502}, {"content_type", "text/html"}, {"body_text", "<html>502 Bad Gateway</html>"}},
         3,
         "unknown",
         "502 Bad Gateway"},
        {"empty 200", {{"body_text", ""}}, 3, "unknown", "empty"},
        {"204", {{"status", 204}, {"content_type", nullptr}}, 3, "unknown", "empty"},
        {"not UTF-8",
         {{"body_bytes_hex", "7b22737461747573223a747275652cff7d"}},
         3,
         "unknown",
         "character set"},
        {"array", {{"body_text", "[]"}}, 3, "unknown", "not a JSON object"},
        {"acceptance out of range",
         {{"body_text", R"({"status":true,"data":{"received":1e400}})"}},
         3,
         "unknown",
         "not JSON"},
        {"trailing garbage", {{"body_text", R"({"status":true}garbage)"}}, 3, "unknown", "not JSON"},
        {"gateway time-out",
         {{"status", 504}, {"body_json", {{"message", "Endpoint request timed out"}}}},
         3,
         "unknown",
         "Endpoint request timed out"},
        {"server error",
         {{"status", 500}, {"body_json", {{"error", "Database down"}}}},
         3,
         "unknown",
         "Database down"},
        {"status as a text",
         {{"body_json", {{"status", "true"}, {"msg", "1316 logs synced"}}}},
         3,
         "unknown",
         "1316 logs synced"},
        {"cut before the last byte",
         {{"body_json", accepted}, {"cut_at", 10}},
         3,
         "unknown",
         "before the whole reply"},
        {"cut after the whole reply", {{"body_json", accepted}, {"cut_at", 40}}, 0, "accepted", ""},
        {"expired sign-in",
         {{"status", 401}, {"body_json", {{"message", "Unauthenticated."}}}},
         1,
         "refused",
         "the server refused the upload: Unauthenticated. (sign in again)"},
        {"refused",
         {{"body_json", {{"status", false}, {"msg", "The period is closed"}}}},
         1,
         "refused",
         "The period is closed"},
    };
    // Carries the outcome from one row to the next. After the row "accepted", the row "proxy 502
    // page" has to warn with "(8 punches, accepted)". A refused upload warns of nothing, so the
    // row after one is not checked for a new warning.
    std::optional<std::string> warned; // the outcome the next run must warn of
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Json reply = c.reply;
        // Limits the queued reply to the upload; the staff list of the same run is still answered
        // normally.
        reply["path"] = "sync-to-zel";
        standin.queueReply(reply);
        clearOutput();
        EXPECT_EQ(sync(), c.exitCode) << err;
        // Taken before historyJson() runs below, because that clears err.
        const std::string said = withoutNotes(err);
        EXPECT_NE(said.find(c.says), std::string::npos) << said;
        if (warned) {
            EXPECT_NE(said.find("(8 punches, " + *warned + ")"), std::string::npos) << said;
        }
        if (c.exitCode == 3) {
            // Only an unknown outcome may say this. After a clear answer it would send the
            // administrator to look for punches that are either known to be there or known not to
            // be.
            EXPECT_NE(said.find("the server may have received the punches"), std::string::npos) << said;
        }
        EXPECT_EQ(historyJson().front()["outcome"], c.outcome);
        const std::string outcome = c.outcome;
        warned = outcome == "accepted" || outcome == "unknown" ? std::optional(outcome) : std::nullopt;
    }
}

// Once the upload is done, the exit code is its outcome: output that fails
// afterwards is a warning.
TEST_F(Commands, OutputThatFailsAfterTheUploadOnlyWarns) {
    ASSERT_EQ(login(), 0) << err;
    // Turns true when the line "Accepted: " is written, which happens only after the server's
    // reply. The table written before the upload therefore still succeeds, and the failure falls
    // in the time after it.
    bool broken = false;
    console.out = [&broken](std::string_view text) {
        // Keeps the failure in place for the later writes, as with a pipe that has closed.
        broken = broken || text.starts_with("Accepted: ");
    };
    console.outputFailure = [&broken] {
        return broken ? std::optional<QString>(QStringLiteral("Broken pipe")) : std::nullopt;
    };
    clearOutput();
    EXPECT_EQ(sync(), 0) << err;
    EXPECT_EQ(withoutNotes(err), "warning: standard output could not be written: Broken pipe\n");
    EXPECT_EQ(uploads().size(), 1u);
}

TEST_F(Commands, AStopDuringTheReadUploadsNothing) {
    ASSERT_EQ(login(), 0) << err;
    // The table comes in slices, and the terminal never answers a slice.
    startSim({"--inline-limit", "0", "--silent-on", "1504"});
    // Fires inside the event loop that await runs, while the command waits for a slice that never
    // comes. The cancellation is also the timer's context object, so the call cannot outlive it.
    QTimer::singleShot(std::chrono::seconds(1), &cancellation, [this] { cancellation.cancel(); });
    clearOutput();
    EXPECT_EQ(sync(), cli::kCancelledExitCode);
    EXPECT_EQ(err, "error: cancelled; nothing was uploaded\n");
    EXPECT_EQ(out, "");
    EXPECT_TRUE(uploads().empty());
    // The terminal's buffer was still released.
    bool released = false;
    // Looks at what the simulator recorded: a stop has to release the buffer (1502) and not merely
    // drop the connection, even though the terminal has gone silent.
    for (const auto& packet : sim->recordedPackets()) {
        released = released || packet.command == 1502;
    }
    EXPECT_TRUE(released);
}

// The staff list and the punches are fetched side by side, and a failure of one has to end the
// other. The terminal is made silent so that a read which is not stopped would show as a long
// wait.
TEST_F(Commands, ARefusedStaffListStopsTheReadBesideIt) {
    ASSERT_EQ(login(), 0) << err;
    // The staff list is refused while the terminal never answers a slice:
    // the read must end there, not wait out the terminal's silence.
    standin.queueReply(
        {{"path", "get-staffs"}, {"body_json", {{"status", false}, {"msg", "Account locked"}}}});
    startSim({"--inline-limit", "0", "--silent-on", "1504"});
    clearOutput();
    QElapsedTimer elapsed;
    elapsed.start();
    EXPECT_EQ(sync(), 1);
    EXPECT_EQ(err, "error: the server refused the staff list: Account locked\n");
    // Waiting out the silence would take the reply bound (10 s) at least.
    EXPECT_LT(elapsed.elapsed(), 9'500);
    EXPECT_TRUE(uploads().empty());
    // The refusal may come before the table was asked for; when it was, its
    // buffer was released.
    bool prepared = false;
    bool released = false;
    // A release counts only after the table was asked for (1503), so an unrelated earlier one
    // cannot satisfy the check.
    for (const auto& packet : sim->recordedPackets()) {
        prepared = prepared || packet.command == 1503;
        released = released || (prepared && packet.command == 1502);
    }
    // Either both happened or neither did. Requiring the release outright would make the test
    // depend on which of the two sides was faster.
    EXPECT_EQ(released, prepared);
}

// Every upload is in the history with its outcome, newest first; a later
// sync of overlapping days names the accepted and unknown ones in warnings
// (a dry run too) and still uploads.
TEST_F(Commands, HistoryListsEveryUploadAndSyncWarnsOfEarlierOnes) {
    // Makes three uploads with three outcomes and then checks them in the JSON, in the warnings of
    // later runs and in the table.
    ASSERT_EQ(login(), 0) << err;
    ASSERT_EQ(sync(), 0) << err;
    EXPECT_EQ(withoutNotes(err), "");

    // Sent, and the connection closed without a reply: exit 3, unknown.
    standin.queueReply({{"path", "sync-to-zel"}, {"drop", true}});
    clearOutput();
    // Without a reply it cannot be known whether the server took the punches, so the exit code is
    // neither that of a success nor that of a refusal.
    EXPECT_EQ(sync(), cli::kUnknownOutcomeExitCode);
    EXPECT_TRUE(err.ends_with("\nerror: the outcome of the upload is unknown: the connection closed with no "
                              "reply; the server may have received the punches: check before sending them "
                              "again\n"))
        << err;

    // A refusal is in the history but warns of nothing.
    standin.queueReply(
        {{"path", "sync-to-zel"}, {"body_json", {{"status", false}, {"msg", "The period is closed"}}}});
    EXPECT_EQ(sync(), 1);

    const Json listed = historyJson();
    ASSERT_EQ(listed.size(), 3u) << listed.dump();
    // Newest first, so the reverse of the order in which the uploads were made.
    const char* outcomes[] = {"refused", "unknown", "accepted"};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(listed[i]["outcome"], outcomes[i]);
        EXPECT_EQ(listed[i]["email"], kEmail);
        EXPECT_EQ(listed[i]["server"], standin.url().toString().toStdString());
        EXPECT_EQ(listed[i]["from"], "2024-03-01");
        EXPECT_EQ(listed[i]["to"], "2024-03-31");
        EXPECT_EQ(listed[i]["punches"], kMarchLogs.size());
        EXPECT_TRUE(QDateTime::fromString(QString::fromStdString(listed[i]["time"]), Qt::ISODate).isValid());
    }
    // Builds the expected warning from the history's own entry, since the time of the upload is
    // not known beforehand. The history's time is converted to local time for the message and
    // shown to the minute.
    const auto warningFor = [&](const Json& entry) {
        const QDateTime time = QDateTime::fromString(QString::fromStdString(entry["time"]), Qt::ISODate);
        return "warning: the punches from 2024-03-01 to 2024-03-31 were already uploaded on " +
               time.toLocalTime().toString("yyyy-MM-dd HH:mm").toStdString() + " (8 punches, " +
               entry["outcome"].get<std::string>() + ")\n";
    };
    // Element 0 is the refused upload and is left out; the other two follow in the history's
    // order, the unknown one before the accepted one.
    const std::string warnings = warningFor(listed[1]) + warningFor(listed[2]);

    clearOutput();
    ASSERT_EQ(sync({"--dry-run"}), 0) << err;
    EXPECT_EQ(withoutNotes(err), warnings);
    clearOutput();
    ASSERT_EQ(sync({"--json"}), 0) << err;
    EXPECT_EQ(withoutNotes(err), warnings);
    // The three uploads from above and the last sync; the dry run between them added none.
    EXPECT_EQ(uploads().size(), 4u);

    // The table, newest first.
    clearOutput();
    cli::runHistory({}, app::UploadHistory::besideStore(store), console);
    std::vector<std::string> lines;
    // Splits the table into lines without their line feeds. A rest without a final line feed would
    // be dropped.
    for (std::size_t start = 0, end; (end = out.find('\n', start)) != std::string::npos; start = end + 1) {
        lines.push_back(out.substr(start, end - start));
    }
    // The heading and the four uploads; the dry run has no row.
    ASSERT_EQ(lines.size(), 5u) << out;
    EXPECT_TRUE(lines[0].starts_with("Time")) << out;
    EXPECT_NE(lines[1].find("accepted"), std::string::npos) << out;
    EXPECT_NE(lines[2].find("refused"), std::string::npos) << out;
    EXPECT_NE(lines[1].find(kEmail), std::string::npos) << out;
}

// A history that cannot be read is said with its file: history exits 1, sync
// uploads nothing (a dry run only warns), and history --repair keeps the
// file aside, says how many uploads came back and lets sync go on.
TEST_F(Commands, ADamagedHistoryStopsSyncUntilItIsRepaired) {
    // Damages the database file on purpose after one accepted upload and follows the way back. The
    // rule behind it: a sync that cannot tell which punches were already sent must not send any,
    // while a dry run and the history command can still say what is wrong.
    ASSERT_EQ(login(), 0) << err;
    ASSERT_EQ(sync(), 0) << err;
    const app::UploadHistory history = app::UploadHistory::besideStore(store);
    QByteArray bytes = testsupport::readFile(history.filePath());
    // An index page: the check sees it, and the upload's row survives.
    qsizetype index = 0;
    // Goes through the SQLite file in steps of 4096 bytes, looking for a page whose first byte is
    // 0x0a, the mark of an index leaf. Page one is skipped, as it starts with the file header. The
    // loop ends at the first match, because index is then no longer 0.
    for (qsizetype page = 4096; page < bytes.size() && !index; page += 4096) {
        index = bytes[page] == '\x0a' ? page : 0;
    }
    // Without this check a file without such a page would have its very first byte overwritten,
    // which is another kind of damage than the one meant here.
    ASSERT_GT(index, 0);
    // 0x7f is no valid page type, so the damage is noticed, while the table's own rows stay
    // untouched and can be recovered.
    bytes[index] = '\x7f';
    testsupport::writeFile(history.filePath(), bytes);
    const std::string file = QDir::toNativeSeparators(history.filePath()).toStdString();
    const std::string repairHint = "Run \"pelodex-cli history --repair\"";

    clearOutput();
    EXPECT_EQ(cli::runHistory({}, history, console), 1);
    EXPECT_TRUE(err.starts_with("error: the upload history cannot be read: " + file)) << err;
    EXPECT_NE(err.find(repairHint), std::string::npos) << err;
    EXPECT_EQ(out, "");

    clearOutput();
    EXPECT_EQ(sync(), 1);
    EXPECT_NE(err.find(file), std::string::npos) << err;
    EXPECT_NE(err.find("it cannot be told which punches were already sent, so nothing was uploaded"),
              std::string::npos)
        << err;
    EXPECT_NE(err.find(repairHint), std::string::npos) << err;
    // Still the one upload from before the damage.
    EXPECT_EQ(uploads().size(), 1u);
    clearOutput();
    EXPECT_EQ(sync({"--dry-run"}), 0) << err;
    EXPECT_NE(withoutNotes(err).find("warning: the upload history cannot be read: " + file),
              std::string::npos)
        << err;

    clearOutput();
    cli::HistoryOptions repair;
    repair.repair = true;
    EXPECT_EQ(cli::runHistory(repair, history, console), 0) << err;
    // The copy's name has a changing end, so it is found by its pattern; exactly one may exist.
    const QStringList kept =
        QDir(history.folder()).entryList({QStringLiteral("pelodex.sqlite.damaged-*")}, QDir::Files);
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(out, "The damaged upload history was kept as " +
                       QDir::toNativeSeparators(QDir(history.folder()).filePath(kept.front())).toStdString() +
                       ".\n1 upload was recovered into a new " + file + ".\n");
    // The copy has to equal the damaged bytes, which shows that the repair worked on something
    // else and lost nothing of the original.
    EXPECT_EQ(testsupport::readFile(QDir(history.folder()).filePath(kept.front())), bytes);
    const Json listed = historyJson();
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0]["outcome"], "accepted");
    // Null stands for an upload without a staff filter, and this too came through the recovery.
    EXPECT_EQ(listed[0]["staff"], nullptr);

    clearOutput();
    EXPECT_EQ(sync(), 0) << err;
    // The recovered row does its work again: the new sync goes ahead, and it warns of the earlier
    // upload of the same days.
    EXPECT_NE(
        withoutNotes(err).find("warning: the punches from 2024-03-01 to 2024-03-31 were already uploaded"),
        std::string::npos)
        << err;
    clearOutput();
    // Repairing a history that can be read is harmless and says so, with exit code 0.
    EXPECT_EQ(cli::runHistory(repair, history, console), 0) << err;
    EXPECT_EQ(out, "The upload history " + file + " can be read; nothing was changed.\n");
}

// A second sync of the same store while one uploads (this process or
// another) stops at once and sends nothing; an interrupt after the send
// exits 130 and is recorded as unknown.
TEST_F(Commands, ASecondSyncWhileOneUploadsSendsNothing) {
    ASSERT_EQ(login(), 0) << err;
    standin.queueReply({{"path", "sync-to-zel"},
                        {"hold", true},
                        {"body_json", {{"status", true}, {"msg", "7 logs synced"}}}});
    QStringList arguments{"sync", "--from", "2024-03-01", "--to", "2024-03-31"};
    const cli::ParsedArguments parsed = cli::parseArguments(arguments);
    // The context and the command have to stay alive until the task has ended, which is why they
    // are locals of the test and the helper sync() is not used for the first run.
    auto ctx = context();
    cli::SyncCommand first(*parsed.sync, ctx);
    // The task is not awaited yet: it moves on whenever the event loop runs, first in
    // waitForAnUpload and at the end in await.
    QCoro::Task<int> running = first.run();
    waitForAnUpload();
    ASSERT_EQ(uploads().size(), 1u);
    // Compared again after both refused runs: they may not even ask for the staff list.
    const std::size_t received = standin.requests().size();

    // The holder is named: this process, through another gate.
    const std::string refusal =
        "error: another upload is running (pid " + std::to_string(QCoreApplication::applicationPid()) + ")\n";
    clearOutput();
    EXPECT_EQ(sync(), 1);
    EXPECT_EQ(err, refusal);

    // Another process on the same store.
    QProcess other;
    other.start(testsupport::binaryPath(QStringLiteral("bin/pelodex-cli")), arguments);
    // Blocks without running the event loop, so the first sync stands still meanwhile and its
    // upload is certain to be open when the other process looks.
    ASSERT_TRUE(other.waitForFinished(30'000));
    EXPECT_EQ(other.exitCode(), 1);
    EXPECT_EQ(other.readAllStandardError().toStdString(), refusal);
    EXPECT_EQ(standin.requests().size(), received);

    // Interrupted while the reply is held: the body went out.
    cancellation.cancel();
    // Removes the refusal of the second sync, so that only the message of the interrupted first
    // one is left to compare.
    clearOutput();
    EXPECT_EQ(testsupport::await(std::move(running)), cli::kCancelledExitCode);
    // Unlike a stop during the read, this one cannot say that nothing was uploaded: the body had
    // already gone out, hence also the outcome "unknown" in the history.
    EXPECT_EQ(err, "error: cancelled after the punches were sent; the server may have received the punches: "
                   "check before sending them again\n");
    const Json listed = historyJson();
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0]["outcome"], "unknown");
    standin.release();
}

TEST_F(Commands, LoginStoresTheAccountWithItsTokenProtectedAndNeverThePassword) {
    // The log is captured and switched on before the sign-in, so that the search for the password
    // below covers what the debug log writes as well.
    kit::DebugLogCapture log;
    kit::DebugLog::setEnabled(true);
    ASSERT_EQ(login(), 0) << err;
    EXPECT_EQ(out, "Login Success: signed in as Demo Admin <admin@demo.pelodex.test>, Demo Company\n");

    const std::optional<app::User> user = store.user();
    ASSERT_TRUE(user && user->token);
    const std::string token = *user->token;
    EXPECT_FALSE(token.empty());
    // The stored values are written out first, since the next line reads the file itself and not
    // the store's memory.
    store.store()->flush();
    const QByteArray file = testsupport::readFile(store.store()->filePath());
    // The control for the next check: the account really is in this file, so the missing token is
    // not just the sign of an empty or wrong one.
    EXPECT_TRUE(file.contains("admin@demo.pelodex.test"));
    EXPECT_FALSE(file.contains(QByteArray::fromStdString(token))) << "the token is stored in clear";

    // The three places where a password could leak: the debug log, both output streams and the
    // stored file.
    for (const QByteArray& where : {log.joined().toUtf8(), QByteArray::fromStdString(out + err), file}) {
        EXPECT_FALSE(where.contains(kPassword)) << where.toStdString();
    }

    // A refusal says the server's message and stores nothing new.
    clearOutput();
    EXPECT_EQ(login(QStringLiteral("wrong")), 1);
    EXPECT_EQ(err, "error: Login Failed: Invalid email or password\n");
    // The failed attempt must not sign out the account that is already there.
    EXPECT_EQ(store.user()->token, token);
}

TEST_F(Commands, SettingsShowAndStoreAsTheSettingsScreen) {
    // SetUp has stored the simulator's address and port, so the store has to be emptied before the
    // defaults can be seen.
    store.clear();
    // Each call is one command line: it is parsed, run against the fixture's store, and leaves
    // only its own output in out.
    const auto settings = [&](QStringList arguments) {
        clearOutput();
        const cli::ParsedArguments parsed = cli::parseArguments(QStringList{"settings"} + arguments);
        EXPECT_TRUE(parsed.settings) << parsed.error.toStdString();
        return cli::runSettings(*parsed.settings, store, console);
    };
    EXPECT_EQ(settings({}), 0);
    EXPECT_EQ(out, "IP Address: 192.168.1.201\nPort: 4370\nTransport: TCP\nWork day starts at: "
                   "00:00\nCheck-in and check-out from: alternate\n");
    EXPECT_FALSE(store.ipAddress()); // showing stores nothing

    EXPECT_EQ(settings({"--ip", "127.0.0.1", "--udp"}), 0);
    // Every change prints the full settings. The port appears with its default although it is not
    // stored, as the check on the store below shows.
    EXPECT_EQ(out, "IP Address: 127.0.0.1\nPort: 4370\nTransport: UDP\nWork day starts at: 00:00\nCheck-in "
                   "and check-out from: alternate\n");
    EXPECT_EQ(store.ipAddress(), QStringLiteral("127.0.0.1"));
    EXPECT_FALSE(store.port()) << "a value not given is not written";
    // The stored value is optional, so this fails both for true and for a transport that was never
    // written.
    EXPECT_EQ(store.useTcp(), false);

    EXPECT_EQ(settings({"--port=4371", "--tcp"}), 0);
    EXPECT_EQ(out, "IP Address: 127.0.0.1\nPort: 4371\nTransport: TCP\nWork day starts at: 00:00\nCheck-in "
                   "and check-out from: alternate\n");

    // Spaces pasted around a value are not stored.
    EXPECT_EQ(settings({"--ip", " 127.0.0.2 ", "--port", "4372 "}), 0);
    EXPECT_EQ(store.ipAddress(), QStringLiteral("127.0.0.2"));
    EXPECT_EQ(store.port(), QStringLiteral("4372"));

    // How punches are classified: stored under their own keys, the
    // terminal settings left as they are.
    EXPECT_EQ(settings({"--day-start", "04:00", "--in-out", "terminal"}), 0);
    EXPECT_EQ(out, "IP Address: 127.0.0.2\nPort: 4372\nTransport: TCP\nWork day starts at: 04:00\n"
                   "Check-in and check-out from: terminal\n");
    EXPECT_EQ(store.dayStart(), QStringLiteral("04:00"));
    EXPECT_EQ(store.inOutFrom(), QStringLiteral("terminal"));
    // The time needs two digits for the hour and has to exist, so 24:00, 4:00 and 04:60 are
    // refused by the parser, as is an unknown source of directions.
    for (const QStringList& bad : {QStringList{"--day-start", "24:00"}, QStringList{"--day-start", "4:00"},
                                   QStringList{"--day-start", "04:60"}, QStringList{"--in-out", "keys"}}) {
        EXPECT_FALSE(cli::parseArguments(QStringList{"settings"} + bad).error.isEmpty())
            << bad.join(' ').toStdString();
    }
    // Sign-out forgets them with the rest.
    store.clear();
    EXPECT_EQ(settings({}), 0);
    EXPECT_EQ(out, "IP Address: 192.168.1.201\nPort: 4370\nTransport: TCP\nWork day starts at: "
                   "00:00\nCheck-in and check-out from: alternate\n");
}

// A second terminal of the site, "Warehouse": user 1 punched 09:00 on both
// (one punch), user 2 only here at noon; it takes check-outs only.
const char* kWarehouseData = R"({
  "users": [
    {"uid": 1, "userId": "1", "name": "One"},
    {"uid": 2, "userId": "2", "name": "Two"}
  ],
  "attendance": [
    {"uid": 1, "userId": "1", "timestamp": "2024-03-04T09:00:00", "state": 1, "type": 0},
    {"uid": 2, "userId": "2", "timestamp": "2024-03-04T12:00:00", "state": 1, "type": 0}
  ]
})";

// Two terminals serve one site: their punches are merged before they are classified. If one of
// them cannot be read, its missing punches would turn the directions of the others, so nothing is
// uploaded unless the user leaves that terminal out by name.
TEST_F(Commands, SyncReadsEveryTerminalAndUploadsNothingWhileOneIsDown) {
    QFile file(dir.filePath("warehouse.json"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(kWarehouseData);
    file.close();
    auto warehouse = std::make_unique<SimProcess>(QStringList{"--data", dir.filePath("warehouse.json")});
    warehouse->requireRunning();
    // Remembered here, because the error message further down has to name the port after the
    // simulator itself is gone.
    const int warehousePort = warehouse->tcpPort();
    app::Terminal second;
    second.name = QStringLiteral("Warehouse");
    second.settings.ipAddress = warehouse->host();
    second.settings.port = QString::number(warehousePort);
    second.role = app::TerminalRole::OutOnly;
    // Added beside the terminal that SetUp has stored, which stays the first one and is called
    // "Terminal 1".
    app::addTerminal(store, second);
    ASSERT_EQ(login(), 0) << err;

    // Both read: the shared punch once, the warehouse's noon punch an Out by
    // its role, the day alternating on from it.
    clearOutput();
    ASSERT_EQ(sync({"--json", "--dry-run"}), 0) << err;
    // Employee 1 punched at 09:00 on both terminals, which counts once. Employee 2 gets an Out at
    // 12:00 from the warehouse's role, so the punch at 17:30, an Out in kMarchLogs, becomes an In.
    // This day now ends without a check-out, as the CSV below says.
    EXPECT_EQ(Json::parse(out), marchBody(Json::array({
                                    log("2024-03-01T00:00:00.000", 1, false),
                                    log("2024-03-04T09:00:00.000", 1, false),
                                    log("2024-03-04T09:05:00.000", 2, false),
                                    log("2024-03-04T12:00:00.000", 2, true),
                                    log("2024-03-04T17:00:00.000", 1, true),
                                    log("2024-03-04T08:00:00.000", 7, false),
                                    log("2024-03-04T17:30:00.000", 2, false),
                                    log("2024-03-04T18:00:00.000", 1, false),
                                    log("2024-03-31T23:59:59.000", 1, false),
                                })));
    clearOutput();
    ASSERT_EQ(sync({"--csv", "--dry-run"}), 0) << err;
    EXPECT_NE(
        out.find("Zo\u00eb M\u00fcller,2,2024-03-04,12:00:00,Out,no check-out,Warehouse,terminal role\r\n"),
        std::string::npos)
        << out;
    // The punch found on both terminals is credited to the first.
    EXPECT_NE(out.find(",2024-03-04,09:00:00,In,no check-out,Terminal 1,alternation\r\n"), std::string::npos)
        << out;
    clearOutput();
    ASSERT_EQ(sync(), 0) << err;
    ASSERT_EQ(uploads().size(), 1U);
    EXPECT_EQ(historyJson()[0]["terminals"], Json::array({"Terminal 1", "Warehouse"}));

    // The warehouse stops: nothing is uploaded, and the error names it.
    warehouse.reset();
    clearOutput();
    EXPECT_EQ(sync(), 1);
    const std::string named = QStringLiteral("error: Warehouse (%1:%2) could not be read: ")
                                  .arg(second.settings.ipAddress)
                                  .arg(warehousePort)
                                  .toStdString();
    // rfind with position 0 can match only at the very start, so this tests for a prefix.
    EXPECT_EQ(err.rfind(named, 0), 0U) << err;
    EXPECT_TRUE(err.ends_with("; nothing uploaded. Add --without Warehouse to upload the others.\n")) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_EQ(uploads().size(), 1U);

    // Left out as asked: the first terminal's punches alone go, and the
    // history says so.
    clearOutput();
    // The name is written in lower case here, so upper and lower case make no difference.
    ASSERT_EQ(sync({"--without", "warehouse"}), 0) << err;
    ASSERT_EQ(uploads().size(), 2U);
    // Without the warehouse the result is the plain March list again, in which the 17:30 punch is
    // an Out.
    EXPECT_EQ(Json::parse(uploads()[1]), marchBody(kMarchLogs));
    EXPECT_EQ(historyJson()[0]["terminals"], Json::array({"Terminal 1"}));

    clearOutput();
    // A name that does not exist is an error and is not ignored, since a typing mistake would
    // otherwise leave in the terminal that was meant to be left out.
    EXPECT_EQ(sync({"--without", "Office"}), 1);
    EXPECT_NE(err.find("--without Office: there is no terminal of that name"), std::string::npos) << err;
}

TEST_F(Commands, TerminalsAreListedAddedChangedAndRemoved) {
    // Returns 2 when the arguments do not parse, the code that the program itself uses for a wrong
    // command line.
    const auto terminals = [this](QStringList arguments) {
        clearOutput();
        const cli::ParsedArguments parsed = cli::parseArguments(QStringList{"terminals"} + arguments);
        EXPECT_TRUE(parsed.terminals) << parsed.error.toStdString();
        return parsed.terminals ? cli::runTerminals(*parsed.terminals, store, console) : 2;
    };
    const std::string first = "127.0.0.1:" + std::to_string(sim->tcpPort());
    ASSERT_EQ(terminals({}), 0) << err;
    // The terminal that SetUp stored as plain settings is already the first entry of the list,
    // under a default name and with no limit on direction.
    EXPECT_EQ(out, "Terminal 1  " + first + "  TCP  in and out\n");
    ASSERT_EQ(terminals({"add", "Exit", "--ip", "10.1.2.3", "--udp", "--role", "out"}), 0) << err;
    ASSERT_EQ(terminals({"edit", "terminal 1", "--name", "Office", "--role", "in"}), 0) << err;
    const std::string pad(first.size() - std::string("10.1.2.3:4370").size(), ' ');
    EXPECT_EQ(out, "Office  " + first + "  TCP  in only\nExit    10.1.2.3:4370" + pad + "  UDP  out only\n");
    // Changing name and role leaves the address in the plain settings as it was.
    EXPECT_EQ(store.ipAddress(), QString::fromStdString(first.substr(0, first.find(':'))));

    // Names are unique without regard to case: "exit" collides with "Exit".
    EXPECT_EQ(terminals({"add", "exit", "--ip", "10.1.2.4"}), 1);
    EXPECT_EQ(err, "error: there is a terminal named \"exit\" already\n");
    // Office is the first terminal, the one kept in the plain settings, and it cannot be removed,
    // while Exit can be further down.
    EXPECT_EQ(terminals({"remove", "Office"}), 1);
    EXPECT_EQ(terminals({"edit", "Attic", "--port", "4371"}), 1);
    EXPECT_EQ(err, "error: there is no terminal named \"Attic\" (\"pelodex-cli terminals\" lists them)\n");
    // In turn: no address, an incomplete address, an unknown role, no name, an option that has no
    // place in a removal, and an unknown action.
    for (const QStringList& bad :
         {QStringList{"add", "Gate"}, QStringList{"add", "Gate", "--ip", "10.0.0"},
          QStringList{"add", "Gate", "--ip", "10.0.0.1", "--role", "sideways"}, QStringList{"remove"},
          QStringList{"remove", "Exit", "--udp"}, QStringList{"rename", "Exit"}}) {
        EXPECT_FALSE(cli::parseArguments(QStringList{"terminals"} + bad).error.isEmpty())
            << bad.join(' ').toStdString();
    }
    ASSERT_EQ(terminals({"remove", "EXIT"}), 0) << err;
    EXPECT_EQ(out, "Office  " + first + "  TCP  in only\n");

    // device --terminal reads the stored terminal of that name.
    const cli::ParsedArguments device = cli::parseArguments({"device", "users", "--terminal", "office"});
    ASSERT_TRUE(device.options) << device.error.toStdString();
    // The parser only takes down the name; this step looks it up in the store and fills in the
    // address, the port and the transport. It again ignores the case of "office".
    const auto resolved = testsupport::await(cli::storedTerminalOptions(*device.options, console));
    ASSERT_TRUE(resolved);
    EXPECT_EQ(resolved->ip, sim->host());
    EXPECT_EQ(resolved->port, sim->tcpPort());
    EXPECT_FALSE(resolved->udp);
    clearOutput();
    // Exit was removed above, so the lookup gives no options and writes the reason to the console
    // itself.
    EXPECT_FALSE(testsupport::await(cli::storedTerminalOptions(
        *cli::parseArguments({"device", "users", "--terminal", "Exit"}).options, console)));
    EXPECT_EQ(err, "error: there is no terminal named \"Exit\" (\"pelodex-cli terminals\" lists them)\n");
    // A stored name and an address contradict each other, so the parser refuses the pair and does
    // not pick one.
    EXPECT_FALSE(
        cli::parseArguments({"device", "users", "--terminal", "Office", "--ip", "127.0.0.1"}).options);
}

} // namespace
