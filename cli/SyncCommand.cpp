#include "SyncCommand.h"

#include "app/logic/AttendanceFilter.h"
#include "app/logic/CheckedDays.h"
#include "app/logic/ClassificationSettings.h"
#include "app/logic/DaysToCheck.h"
#include "app/logic/InOutClassifier.h"
#include "app/logic/PunchCsv.h"
#include "app/logic/PunchQuery.h"
#include "app/logic/PunchTally.h"
#include "app/logic/RequestOutcome.h"
#include "app/logic/SyncBody.h"
#include "app/logic/TerminalFailure.h"
#include "app/logic/TerminalMerge.h"
#include "app/logic/TerminalSettings.h"
#include "app/logic/Terminals.h"
#include "app/services/DayReview.h"
#include "app/services/LocalStorageService.h"
#include "app/services/UploadGate.h"
#include "app/services/UploadHistory.h"
#include "app/services/api/AttendanceService.h"
#include "cli/DeviceCommand.h"
#include "cli/HistoryCommand.h"
#include "cli/ProgressLine.h"
#include "device/TerminalReader.h"
#include "device/ZKTeco.h"
#include "kit/DateText.h"
#include "kit/DebugLog.h"
#include "kit/JsonStream.h"

#include <chrono>
#include <functional>

namespace cli {
namespace {

using namespace std::chrono_literals;

// The time-out for opening the TCP connection, as the home screen uses.
constexpr std::chrono::milliseconds kConnectTimeout = 20s;

// The last argument turns truncation off, so a text longer than the width stays whole.
QString padded(const QString& text, int width) {
    return text.leftJustified(width, u' ', false);
}

// The readable table: one row per classified punch, with the staff member's
// name, then a count.
void writeTable(const Console& console, const std::vector<app::Staff>& staffs,
                const std::vector<app::ValidatedAttendanceLog>& logs,
                const std::vector<app::PunchFacts>& facts, const app::PunchTerminals& terminals) {
    int terminalWidth = 8;
    for (const QString& name : terminals.names) {
        terminalWidth = std::max(terminalWidth, static_cast<int>(name.size()));
    }
    terminalWidth = std::min(terminalWidth, 24);
    std::unordered_map<std::int64_t, QString> names;
    int nameWidth = 5;
    for (const app::Staff& staff : staffs) {
        if (staff.biometricEmployeeId) {
            const QString name = QString::fromStdString(staff.name.value_or(std::string()));
            if (names.try_emplace(*staff.biometricEmployeeId, name).second) {
                nameWidth = std::max(nameWidth, static_cast<int>(name.size()));
            }
        }
    }
    nameWidth = std::min(nameWidth, 40);
    kit::JsonStream out(console.out); // a buffered writer; the table is plain text
    out.raw((padded(QStringLiteral("Date"), 10) + QStringLiteral("  ") + padded(QStringLiteral("Time"), 8) +
             QStringLiteral("  ") + padded(QStringLiteral("Staff"), nameWidth) +
             QStringLiteral("  Employee  In/Out  ") + padded(QStringLiteral("Terminal"), terminalWidth) +
             QStringLiteral("  Source\n"))
                .toStdString());
    for (std::size_t i = 0; i < logs.size(); ++i) {
        const app::ValidatedAttendanceLog& log = logs[i];
        const app::PunchFacts& fact = facts[i];
        const auto name = names.find(log.biometricEmployeeId);
        QString row =
            kit::DateText::format(log.dateTime, kit::DateText::dayPattern) + QStringLiteral("  ") +
            kit::DateText::format(log.dateTime, kit::DateText::timePattern) + QStringLiteral("  ") +
            padded(name == names.end() ? QString() : name->second, nameWidth) + QStringLiteral("  ") +
            QString::number(log.biometricEmployeeId).rightJustified(8) + QStringLiteral("  ") +
            padded(log.isOut ? QStringLiteral("Out") : QStringLiteral("In"), 6) + QStringLiteral("  ") +
            padded(terminals.rows[i] < 0 ? QString() : terminals.names[terminals.rows[i]], terminalWidth) +
            QStringLiteral("  ") + app::punchReasonText(fact.reason) +
            (fact.held == app::HeldBack::No ? QString() : QStringLiteral(", held back")) + u'\n';
        out.raw(row.toStdString());
    }
}

// "warning: ..." lines for the earlier uploads that this one may send again,
// newest first: three named, then how many more.
void warnOfEarlierUploads(const Console& console, const std::vector<app::UploadRecord>& earlier) {
    for (const QString& line : app::earlierUploadWarnings(earlier)) {
        console.err(("warning: " + line + u'\n').toStdString());
    }
}

const QString kNotToldSent =
    QStringLiteral("it cannot be told which punches were already sent, so nothing was uploaded");

QString gateRefusal(const app::UploadGate::Attempt& attempt) {
    if (attempt.refusal == app::UploadGate::Refusal::LockFailed) {
        return attempt.reason;
    }
    return attempt.holder ? QStringLiteral("another upload is running (pid %1)").arg(*attempt.holder)
                          : QStringLiteral("another upload is running");
}

// The staff list as fetched alongside the terminal read: the list, or the
// one line that says why there is none.
struct StaffFetch {
    // The staff list counts only while `failure` is empty. `cancelled` adds to a failure that the
    // user caused it, which changes the exit code.
    std::vector<app::Staff> staffs;
    std::optional<QString> failure;
    bool cancelled = false;
};

// Never throws, so it can always be awaited to its end. `onFailure` runs
// when the list cannot be had, so that the terminal read beside it can stop
// early.
QCoro::Task<StaffFetch> fetchStaffs(app::AttendanceService& api, CollectingNotifier& notifier,
                                    Cancellation& cancellation, std::function<void()> onFailure) {
    StaffFetch fetch;
    try {
        fetch.staffs = co_await api.getStaffs(cancellation.token());
        // A refusal by the server can arrive through the notifier without an exception, so a call
        // that returned normally still has to be checked.
        if (const QString refusal = notifier.takeError(); !refusal.isEmpty()) {
            fetch.failure = QStringLiteral("the server refused the staff list: ") + refusal;
        }
    } catch (const std::exception& e) {
        // A cancelled request surfaces as an ordinary exception, so the cancellation itself is
        // asked which of the two it was.
        fetch.cancelled = cancellation.isCancelled();
        fetch.failure = fetch.cancelled ? QStringLiteral("cancelled; nothing was uploaded")
                                        : QStringLiteral("the staff list could not be fetched: ") +
                                              QString::fromUtf8(e.what());
    }
    // Runs before the task ends, so the terminal read is stopped at once and not only when run()
    // comes to await this result.
    if (fetch.failure) {
        onFailure();
    }
    co_return fetch;
}

// One terminal's read, side by side with the others: its own session and
// reader, and what came of it.
struct TerminalRead {
    app::Terminal terminal;
    int port = 0;
    std::unique_ptr<device::ZKTeco> session;
    std::unique_ptr<device::TerminalReader> reader;
    std::optional<device::ReadProgress> progress;
    std::vector<device::AttendanceLog> punches;
    std::optional<QString> failure; // what went wrong, a sentence with the address
    QString reason;                 // the same in a few words
    bool cancelled = false;
};

// Never throws, so every read can be awaited to its end.
QCoro::Task<void> readTerminal(TerminalRead& read, device::ReadRequest request) {
    try {
        device::ReadResult result = co_await read.reader->read(request);
        read.punches = std::move(result.attendances);
    } catch (const device::ReadCancelled&) {
        read.cancelled = true;
    } catch (const std::exception& e) {
        read.failure = app::terminalFailureText(
            e, {read.terminal.settings.ipAddress, read.port, read.terminal.settings.useTcp});
        read.reason = app::plainReason(QString::fromUtf8(e.what()));
    }
}

// "Terminal 1: Reading punches: 1.2 of 8.0 MB; Warehouse: Connecting".
std::string progressOfAll(const std::vector<std::unique_ptr<TerminalRead>>& reads) {
    std::string line;
    for (const auto& read : reads) {
        if (!read->progress) {
            continue;
        }
        if (!line.empty()) {
            line += "; ";
        }
        line += read->terminal.name.toStdString() + ": " + progressText(*read->progress);
    }
    return line;
}

} // namespace

SyncCommand::SyncCommand(SyncOptions options, CliContext& context)
    : m_options(std::move(options)), m_context(context) {}

QCoro::Task<int> SyncCommand::run() {
    const Console& console = m_context.console;
    Cancellation& cancellation = m_context.cancellation;
    app::LocalStorageService& store = m_context.store;
    const auto fail = [&console](const QString& message) {
        console.error(message);
        return 1;
    };
    const auto stopped = [&console](const QString& message) {
        console.error(message);
        return kCancelledExitCode;
    };

    if (store.accessToken().isEmpty()) {
        co_return fail(QStringLiteral("not signed in: run \"pelodex-cli login --email ADDRESS\" first"));
    }
    const app::ClassificationSettings classification = app::storedClassificationSettings(store);
    // The terminals to read: every stored one but those left out.
    std::vector<app::Terminal> terminals = app::storedTerminals(store);
    for (const QString& name : m_options.without) {
        if (!app::findTerminal(terminals, name)) {
            co_return fail(QStringLiteral("--without %1: there is no terminal of that name (\"pelodex-cli "
                                          "terminals\" lists them)")
                               .arg(name));
        }
    }
    std::erase_if(terminals, [this](const app::Terminal& terminal) {
        return std::any_of(m_options.without.begin(), m_options.without.end(), [&](const QString& name) {
            return terminal.name.compare(name, Qt::CaseInsensitive) == 0;
        });
    });
    if (terminals.empty()) {
        co_return fail(QStringLiteral("every terminal is left out by --without; nothing to read"));
    }
    std::vector<int> ports;
    for (const app::Terminal& terminal : terminals) {
        const std::optional<int> port = app::terminalPortNumber(terminal.settings.port);
        if (!port) {
            co_return fail(
                ports.empty() && terminal.name == terminals.front().name && m_options.without.isEmpty()
                    ? QStringLiteral("the stored terminal port \"%1\" is not a number from 1 to 65535 "
                                     "(set it with \"pelodex-cli settings --port N\")")
                          .arg(terminal.settings.port)
                    : QStringLiteral("the stored port \"%1\" of %2 is not a number from 1 to 65535 (set it "
                                     "with \"pelodex-cli terminals edit %2 --port N\")")
                          .arg(terminal.settings.port, terminal.name));
        }
        ports.push_back(*port);
    }
    const bool several = app::storedTerminals(store).size() > 1;

    // While another upload runs nothing is read or sent; the gate is
    // claimed for good just before the upload.
    app::UploadGate gate;
    app::UploadHistory history = app::UploadHistory::besideStore(store);
    if (!m_options.dryRun) {
        const app::UploadGate::Attempt early = gate.tryClaim(store);
        if (!early.claim) {
            co_return fail(gateRefusal(early));
        }
    }
    // The earlier uploads this one may send again. A history that cannot be
    // read stops an upload before the terminal is read: it could not tell
    // what was already sent.
    app::UploadScope scope;
    if (const std::optional<app::User> account = store.user(); account && account->email) {
        scope.email = QString::fromStdString(*account->email);
    }
    scope.server = m_context.api.baseAddress.toString();
    scope.from = m_options.from;
    scope.to = m_options.to;
    scope.staffId = m_options.staffId;
    std::vector<app::UploadRecord> earlier;
    std::optional<QString> historyUnread;
    try {
        earlier = app::overlappingUploads(history.entries(), scope);
    } catch (const std::exception& e) {
        if (!m_options.dryRun) {
            co_return fail(historyProblem(e, kNotToldSent));
        }
        historyUnread = historyProblem(e, QStringLiteral("earlier uploads cannot be named"));
    }

    // The staff list (who is linked, and the names for the table) comes from
    // the server while the terminal is read: neither waits for the other.
    CollectingNotifier notifier;
    app::AttendanceService api(store, notifier, m_context.transport, m_context.api);
    bool staffsFailed = false;
    std::vector<std::unique_ptr<TerminalRead>> reads;
    QCoro::Task<StaffFetch> staffFetch = fetchStaffs(api, notifier, cancellation, [&] {
        staffsFailed = true;
        for (const auto& read : reads) {
            read->reader->cancel();
        }
    });

    // Every terminal's attendance table at the same time, each in its own
    // session; one stop ends them all.
    std::vector<app::Staff> staffs;
    std::vector<std::vector<device::AttendanceLog>> tables;
    {
        ProgressLine progress;
        for (std::size_t t = 0; t < terminals.size(); ++t) {
            auto read = std::make_unique<TerminalRead>();
            read->terminal = terminals[t];
            read->port = ports[t];
            read->session = std::make_unique<device::ZKTeco>(terminals[t].settings.ipAddress, ports[t],
                                                             terminals[t].settings.useTcp, kConnectTimeout,
                                                             m_context.probe);
            read->reader = std::make_unique<device::TerminalReader>(*read->session);
            reads.push_back(std::move(read));
        }
        std::vector<QMetaObject::Connection> connections;
        for (const auto& read : reads) {
            TerminalRead* const one = read.get();
            connections.push_back(QObject::connect(
                one->reader.get(), &device::TerminalReader::progress,
                [&progress, &reads, one, single = reads.size() == 1](const device::ReadProgress& p) {
                    one->progress = p;
                    if (single) {
                        progress.show(p);
                    } else {
                        progress.showText(progressOfAll(reads));
                    }
                }));
            connections.push_back(QObject::connect(&cancellation, &Cancellation::cancelled, one->reader.get(),
                                                   &device::TerminalReader::cancel));
        }
        device::ReadRequest request;
        request.attendances = true;
        request.connect = true;
        std::vector<QCoro::Task<void>> running;
        if (!staffsFailed) {
            for (const auto& read : reads) {
                running.push_back(readTerminal(*read, request));
            }
        }
        for (QCoro::Task<void>& task : running) {
            co_await std::move(task);
        }
        for (const QMetaObject::Connection& connection : connections) {
            QObject::disconnect(connection);
        }
        progress.clear();
        // The staff fetch ends (or is cancelled) before anything here goes
        // away; a server failure is told first, as the server is asked first.
        StaffFetch fetched = co_await std::move(staffFetch);
        if (fetched.failure) {
            co_return fetched.cancelled ? stopped(*fetched.failure) : fail(*fetched.failure);
        }
        staffs = std::move(fetched.staffs);
        for (const auto& read : reads) {
            if (read->cancelled) {
                co_return stopped(QStringLiteral("cancelled; nothing was uploaded"));
            }
        }
        // A terminal that could not be read stops the upload: its punches
        // would be missing without a word. Each one is named.
        std::optional<QString> failure;
        for (const auto& read : reads) {
            if (!read->failure) {
                continue;
            }
            QString line;
            if (!several) {
                line = *read->failure + QStringLiteral(" Nothing was uploaded.");
            } else {
                line = QStringLiteral("%1 (%2:%3) could not be read: %4; nothing uploaded. Add --without %1 "
                                      "to upload the others.")
                           .arg(read->terminal.name, read->terminal.settings.ipAddress)
                           .arg(read->port)
                           .arg(read->reason.isEmpty() ? *read->failure : read->reason);
            }
            if (failure) {
                console.error(*failure);
            }
            failure = line;
        }
        if (failure) {
            co_return fail(*failure);
        }
        for (const auto& read : reads) {
            tables.push_back(std::move(read->punches));
        }
    }
    std::vector<QString> readNames;
    app::PunchTerminals rowTerminals;
    for (const app::Terminal& terminal : terminals) {
        rowTerminals.names.append(terminal.name);
        readNames.push_back(terminal.name);
    }
    // What is dated after this computer's clock now (with a margin) cannot
    // have happened yet.
    const QDateTime readAt = QDateTime::currentDateTimeUtc();
    if (cancellation.isCancelled()) {
        co_return stopped(QStringLiteral("cancelled; nothing was uploaded"));
    }
    const app::Staff* filterStaff = nullptr;
    if (m_options.staffId) {
        filterStaff = app::findStaffById(staffs, *m_options.staffId);
        if (!filterStaff) {
            co_return fail(
                QStringLiteral("no staff member with id %1 in the staff list").arg(*m_options.staffId));
        }
        if (!filterStaff->biometricEmployeeId) {
            co_return fail(
                QStringLiteral("staff member %1 is not linked to a terminal user").arg(*m_options.staffId));
        }
    }

    // Punches added by hand for this run, by staff member; each must fall
    // in the range, and with --staff be that staff member's.
    const app::WorkDay workDay = classification.dayStart;
    const app::DayRange days{m_options.from, m_options.to};
    std::vector<app::HandPunch> handPunches;
    for (const app::HandPunchArgument& added : m_options.add) {
        const app::Staff* staff = app::findStaffById(staffs, added.staffId);
        const QString what =
            QStringLiteral("--add %1=%2").arg(added.staffId, added.when.toString().replace(u' ', u'T'));
        if (!staff) {
            co_return fail(
                QStringLiteral("%1: no staff member with id %2 in the staff list").arg(what, added.staffId));
        }
        if (!staff->biometricEmployeeId) {
            co_return fail(QStringLiteral("%1: staff member %2 is not linked to a terminal user")
                               .arg(what, added.staffId));
        }
        if (filterStaff && staff != filterStaff) {
            co_return fail(QStringLiteral("%1: not the staff member of --staff").arg(what));
        }
        if (!days.contains(added.when, workDay)) {
            co_return fail(QStringLiteral("%1: its work day %2 is not from --from to --to")
                               .arg(what, workDay.of(added.when).toString(Qt::ISODate)));
        }
        app::HandPunch punch;
        punch.employeeId = *staff->biometricEmployeeId;
        punch.when = added.when;
        punch.isOut = added.isOut;
        punch.addedBy = scope.email;
        punch.added = QDateTime::currentDateTimeUtc();
        handPunches.push_back(punch);
    }
    // Those added on the sync screen and not uploaded yet, and the days
    // marked as checked.
    std::vector<app::HandPunch> storedPunches;
    std::vector<app::DayMark> marks;
    try {
        const app::DayReview review = app::DayReview::besideStore(store, scope.server);
        const auto startOf = [&workDay](const QDate& day) {
            return kit::LocalDateTime::fromFields(day.year(), day.month(), day.day(),
                                                  workDay.startMinute / 60, workDay.startMinute % 60);
        };
        const std::vector<std::int64_t> linked = app::linkedEmployeeIds(staffs);
        for (app::HandPunch& punch :
             review.pendingHandPunches(startOf(m_options.from), startOf(m_options.to.addDays(1)))) {
            const bool isLinked = std::find(linked.begin(), linked.end(), punch.employeeId) != linked.end();
            if (isLinked && (!filterStaff || *filterStaff->biometricEmployeeId == punch.employeeId)) {
                storedPunches.push_back(std::move(punch));
            }
        }
        marks = review.marks(m_options.from, m_options.to);
    } catch (const std::exception& e) {
        if (!m_options.dryRun) {
            co_return fail(historyProblem(e, kNotToldSent));
        }
        console.err(("warning: " +
                     historyProblem(e, QStringLiteral("hand punches and checked days are left out")) + u'\n')
                        .toStdString());
    }
    handPunches.insert(handPunches.end(), storedPunches.begin(), storedPunches.end());

    // The home screen's query, then the sync screen's classification.
    const kit::LocalDateTime fromDate = app::midnightOf(m_options.from);
    const kit::LocalDateTime toDate = app::midnightOf(m_options.to);
    const app::PunchPicks picks{days, m_options.staffId};
    app::ClassifyOptions options;
    options.inOutFrom = classification.inOutFrom;
    options.workDay = workDay;
    options.heldBack = app::HeldBackRule(readAt);
    if (classification.inOutFrom == app::InOutFrom::Terminal) {
        // The whole tables, not the picked punches.
        app::TerminalKeysWatch watch;
        for (const auto& table : tables) {
            for (const device::AttendanceLog& punch : table) {
                watch.add(punch.state);
            }
        }
        options.terminalRecordsKeys = watch.recordsKeys();
    }
    // One list by time; a punch found on two terminals counts once.
    const app::MergedPunches merged = app::mergeTerminalPunches(tables);
    // The picked punches go to the classification as they are met, without
    // a copy of them first.
    const app::PunchSelector selector(picks, staffs, workDay);
    app::InOutClassifier classifier(options);
    app::HandPunchQueue queue(handPunches, workDay);
    app::StaffDayDigests digests(workDay);
    classifier.reserve(merged.order.size() + handPunches.size());
    rowTerminals.rows.reserve(merged.order.size() + handPunches.size());
    for (const app::PunchSource& source : merged.order) {
        const device::AttendanceLog& punch = tables[source.terminal][source.row];
        if (selector.selects(punch)) {
            queue.before(punch, classifier);
            rowTerminals.rows.resize(classifier.validatedLogs().size(), -1); // added by hand
            if (classifier.add(punch, terminals[source.terminal].role)) {
                rowTerminals.rows.push_back(static_cast<std::int16_t>(source.terminal));
                digests.add(*app::punchUserNumber(punch.id), punch);
            }
        }
    }
    queue.rest(classifier);
    rowTerminals.rows.resize(classifier.validatedLogs().size(), -1);
    for (const app::HandPunch& punch : handPunches) {
        digests.add(punch);
    }
    classifier.finish();
    std::vector<std::vector<device::AttendanceLog>>().swap(tables);
    if (const QString notice = classifier.notice(); !notice.isEmpty()) {
        console.err((notice + u'\n').toStdString());
    }
    std::vector<app::ValidatedAttendanceLog> logs = classifier.takeValidatedLogs();
    const std::vector<app::PunchFacts> facts = classifier.takeFacts();
    // The days that want a look before the upload, said on standard error;
    // a day marked as checked whose punches are the same is not.
    const app::CheckedDays checked(marks, digests.finish());
    app::DaysToCheckFinder finder(logs.size());
    for (std::size_t i = 0; i < logs.size(); ++i) {
        finder.add(logs[i], facts[i]);
    }
    const app::DaysToCheck checks = finder.finish(checked);
    // Written in pieces of about 64 KiB: a large table has tens of thousands
    // of notes, and one write each costs more than making them.
    std::string notes;
    for (const QString& note : app::daysToCheckNotes(checks, staffs)) {
        notes += note.toStdString();
        notes += '\n';
        if (notes.size() >= 64 * 1024) {
            console.err(notes);
            notes.clear();
        }
    }
    if (!notes.empty()) {
        console.err(notes);
    }
    // Held-back punches stay out of the upload unless asked for.
    std::size_t heldBack = 0;
    for (const app::PunchFacts& fact : facts) {
        heldBack += fact.held != app::HeldBack::No ? 1 : 0;
    }
    const bool leaveOut = heldBack > 0 && !m_options.includeHeld;
    std::vector<app::ValidatedAttendanceLog> kept;
    if (leaveOut) {
        kept.reserve(logs.size() - heldBack);
        for (std::size_t i = 0; i < logs.size(); ++i) {
            if (facts[i].held == app::HeldBack::No) {
                kept.push_back(logs[i]);
            }
        }
    }
    const std::vector<app::ValidatedAttendanceLog>& upload = leaveOut ? kept : logs;
    std::vector<QString> storedIds;
    for (const app::HandPunch& punch : storedPunches) {
        if (!leaveOut || options.heldBack.of(punch.when) == app::HeldBack::No) {
            storedIds.push_back(punch.id);
        }
    }
    const QString fromParam = kit::DateText::format(fromDate, kit::DateText::requestDayPattern);
    const QString toParam = kit::DateText::format(toDate, kit::DateText::requestDayPattern);

    std::size_t outs = 0;
    for (const auto& log : logs) {
        outs += log.isOut ? 1 : 0;
    }
    QString summary = QStringLiteral("%1 punches from %2 to %3 classified: %4 in, %5 out")
                          .arg(logs.size())
                          .arg(kit::DateText::format(fromDate, kit::DateText::dayPattern),
                               kit::DateText::format(toDate, kit::DateText::dayPattern))
                          .arg(logs.size() - outs)
                          .arg(outs);
    if (heldBack > 0) {
        summary += m_options.includeHeld
                       ? QStringLiteral("; %1 held back by date, uploaded as asked").arg(heldBack)
                       : QStringLiteral("; %1 held back by date, not uploaded").arg(heldBack);
    }
    // The upload's body is written once: printed as it is with --json, and
    // sent as it is. A dry run prints it as it is written.
    QByteArray body;
    if (!m_options.dryRun) {
        body = app::syncBody(fromParam, upload, toParam);
    }
    if (m_options.json && m_options.dryRun) {
        kit::JsonStream out(console.out);
        app::writeSyncBody(out, fromParam, upload, toParam);
        out.raw("\n");
    } else if (m_options.json) {
        console.out(std::string_view(body.constData(), static_cast<std::size_t>(body.size())));
        console.out("\n");
    } else if (m_options.csv) {
        app::writePunchCsv(logs, facts, rowTerminals, checks, staffs, console.out);
    } else {
        writeTable(console, staffs, logs, facts, rowTerminals);
        console.print(summary + u'\n');
    }
    if (historyUnread) {
        console.err(("warning: " + *historyUnread + u'\n').toStdString());
    }
    warnOfEarlierUploads(console, earlier);
    if (const auto failure = console.outputFailed()) {
        co_return fail(
            QStringLiteral("standard output could not be written: %1; nothing was uploaded").arg(*failure));
    }
    if (m_options.dryRun) {
        if (!m_options.json && !m_options.csv) { // those print only what they are
            console.print(QStringLiteral("Dry run: nothing was uploaded.\n"));
        }
        co_return 0;
    }

    const app::UploadGate::Attempt claimed = gate.tryClaim(store);
    if (!claimed.claim) {
        co_return fail(gateRefusal(claimed));
    }
    const std::size_t count = upload.size();
    std::vector<app::ValidatedAttendanceLog>().swap(kept);
    std::vector<app::ValidatedAttendanceLog>().swap(logs);
    app::UploadRecord record;
    record.time = QDateTime::currentDateTimeUtc();
    record.email = scope.email;
    record.server = scope.server;
    record.from = scope.from;
    record.to = scope.to;
    record.staffId = scope.staffId;
    record.punches = static_cast<qint64>(count);
    record.digest = app::uploadDigest(body);
    record.terminals = QStringList(readNames.begin(), readNames.end());
    try {
        record = history.add(record);
    } catch (const app::DatabaseError& e) {
        co_return fail(e.repairable()
                           ? historyProblem(e, kNotToldSent)
                           : QStringLiteral("the upload history could not be written (%1); nothing "
                                            "was uploaded")
                                 .arg(QString::fromUtf8(e.what())));
    } catch (const std::exception& e) {
        co_return fail(QStringLiteral("the upload history could not be written (%1); nothing was uploaded")
                           .arg(QString::fromUtf8(e.what())));
    }
    // The hand punches kept in the database go with this upload from now
    // on: never sent again by ourselves, unless it is refused or fails.
    try {
        app::DayReview::besideStore(store, scope.server).attachToUpload(storedIds, record.id);
    } catch (const std::exception& e) {
        try {
            history.setOutcome(record.id, app::UploadResult::Failed);
        } catch (const std::exception&) {
            // It stays "unknown", which warns before the next upload.
        }
        co_return fail(QStringLiteral("the hand punches could not be tied to the upload (%1); nothing was "
                                      "uploaded")
                           .arg(QString::fromUtf8(e.what())));
    }

    app::UploadOutcome outcome;
    try {
        outcome = co_await api.uploadSyncBody(std::move(body), cancellation.token());
    } catch (const std::exception& e) {
        outcome = {app::UploadResult::Unknown, QString::fromUtf8(e.what()), cancellation.isCancelled()};
    }
    try {
        history.setOutcome(record.id, outcome.result);
    } catch (const std::exception& e) {
        console.err(("warning: the upload's outcome could not be written to the upload history: " +
                     QString::fromUtf8(e.what()) + u'\n')
                        .toStdString());
    }
    // A stop that came after the reply changes nothing: the reply says
    // what happened. Only a stop that ended the wait is told as a stop.
    if (outcome.cancelled) {
        co_return stopped(
            outcome.result == app::UploadResult::Unknown
                ? QStringLiteral("cancelled after the punches were sent; ") + app::kMayHaveReceived
                : QStringLiteral("cancelled before the punches were all sent; the server does not "
                                 "have the upload"));
    }
    int exitCode = 0;
    switch (outcome.result) {
    case app::UploadResult::Accepted:
        if (!m_options.json) {
            console.print(app::acceptedText(count, outcome.message) + u'\n');
        }
        break;
    case app::UploadResult::Refused:
        exitCode = fail(QStringLiteral("the server refused the upload: ") + outcome.message);
        break;
    case app::UploadResult::Unknown:
        console.error(QStringLiteral("the outcome of the upload is unknown: ") + outcome.message +
                      QStringLiteral("; ") + app::kMayHaveReceived);
        exitCode = kUnknownOutcomeExitCode;
        break;
    case app::UploadResult::Failed:
        exitCode =
            fail(QStringLiteral("the upload failed: ") + app::ApiResponse::kFailureText +
                 (outcome.message.isEmpty() ? QString() : QStringLiteral(" (") + outcome.message + u')') +
                 QStringLiteral("; the upload did not leave whole, so the server does not have it"));
        break;
    }
    // The exit code is the upload's outcome: output that fails now only warns.
    if (const auto failure = console.outputFailed()) {
        console.err(("warning: standard output could not be written: " + *failure + u'\n').toStdString());
    }
    co_return exitCode;
}

} // namespace cli
