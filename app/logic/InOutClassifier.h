#pragma once

#include "app/data/Staff.h"
#include "app/data/ValidatedAttendanceLog.h"
#include "app/logic/ClassificationSettings.h"
#include "app/logic/HandPunch.h"
#include "app/logic/PunchFacts.h"
#include "app/logic/Terminals.h"
#include "app/logic/WorkDay.h"
#include "device/model/AttendanceLog.h"

#include <QString>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

namespace app {

// One staff member's work day as met so far by the classification: the day
// written "dd-MM-yyyy", the punches' user id number, and whether the latest punch
// classified for that pair was a check-out. The pair (date,
// biometricEmployeeId) is unique among the records of one classification.
struct StaffDayLastInOut {
    QString date;
    int64_t biometricEmployeeId = 0;
    bool lastIsOut = false;

    friend bool operator==(const StaffDayLastInOut&, const StaffDayLastInOut&) = default;
};

// The terminal key a punch's state stands for: 0 (check-in), 3 (back from
// break) and 4 (overtime in) are check-ins (false), 1 (check-out), 2 (break
// out) and 5 (overtime out) check-outs (true); any other state none.
std::optional<bool> terminalKeyIsOut(int state);

// Whether a terminal records check-in/check-out keys: a table in which every
// punch has the same state does not (it writes one fixed value). Fed one
// punch at a time, over the whole table as read, not only the punches picked.
class TerminalKeysWatch {
public:
    void add(int state);
    bool recordsKeys() const { return m_mixed; }

private:
    std::optional<int> m_first;
    bool m_mixed = false;
};
bool terminalRecordsKeys(const std::vector<device::AttendanceLog>& table);

// How to classify: where in/out comes from, where a work day starts, which
// dates are held back, and (for "terminal") whether the whole table records
// keys; without that, it is judged on the punches added.
struct ClassifyOptions {
    InOutFrom inOutFrom = InOutFrom::Alternate;
    WorkDay workDay;
    HeldBackRule heldBack;
    std::optional<bool> terminalRecordsKeys;
};

// Classifies punches as check-ins and check-outs, per staff member (the
// punch's user id number) and work day (ClassifyOptions::workDay; calendar
// days by default):
// - "alternate": the punches alternate in, out, in, out… in the order they
//   are given. Nothing is sorted and no gap between punches counts.
// - "terminal": each punch is what its state says (terminalKeyIsOut). A
//   staff-day with a state that stands for no key alternates, and so does
//   every staff-day when the terminal records no keys (fellBack(), the line
//   notice() gives is said once).
// A punch made on a terminal that takes only check-ins or only check-outs
// (add with a role) is what the role says before any other rule (reason
// "terminal role"); a hand punch (addByHand) keeps the in/out it was added
// with. The staff-day alternates on from either. Every punch gets its facts (PunchFacts):
// work day, reason, and whether its date is held back; held-back punches are
// classified like any other, leaving them out is the upload's business.
//
// Each staff-day is found through a hash index, and the terminal keys are
// settled in one more pass (finish), so classifying n punches costs O(n).
//
// A punch whose user id is not a decimal number cannot be uploaded (the server
// takes a number); it is left out and counted in `skipped()`. Such punches
// never reach the sync screen, since the home screen links only decimal ids.
//
// Free of widgets and controllers: the sync screen and the command line's sync
// call the same code. Punches may be fed in portions (`add`), so a caller on
// the UI thread can give the event loop a turn between portions; with
// "terminal", call finish() before reading the results.
class InOutClassifier {
public:
    explicit InOutClassifier(ClassifyOptions options = {});

    // Hints the expected number of punches so that storage is made once.
    void reserve(std::size_t punches);

    // Classifies the next punch, in list order; gives false when it was left
    // out (user id not a decimal number).
    bool add(const device::AttendanceLog& punch);
    // The same for a punch of a terminal with that role.
    bool add(const device::AttendanceLog& punch, TerminalRole role);
    // The next punch is one added by hand.
    void addByHand(const HandPunch& punch);
    // Settles the terminal keys of the punches added so far; needed (once,
    // after the last punch) only with "terminal".
    void finish();

    // The classified punches, one per accepted punch, in the order added.
    const std::vector<ValidatedAttendanceLog>& validatedLogs() const { return m_logs; }
    std::vector<ValidatedAttendanceLog> takeValidatedLogs() { return std::move(m_logs); }
    // The facts of each classified punch, in the same order.
    const std::vector<PunchFacts>& facts() const { return m_facts; }
    std::vector<PunchFacts> takeFacts() { return std::move(m_facts); }
    // One record per staff member and work day, in the order first met.
    const std::vector<StaffDayLastInOut>& staffDays() const;
    std::vector<StaffDayLastInOut> takeStaffDays();
    std::size_t skipped() const { return m_skipped; }

    // True when "terminal" was asked for and the terminal records no keys,
    // so that every staff-day alternates.
    bool fellBack() const;
    // The line that says so ("The terminal records no check-in/check-out
    // keys; alternating"); empty when it did not fall back.
    QString notice() const;

private:
    // The staff members met on one work day: an open-addressing table keyed
    // by user id number. A day of a few thousand staff members stays in the
    // processor's cache, and a terminal lists a day's punches together, so
    // almost every punch is classified without a trip to main memory.
    struct Slot {
        int64_t id = 0;
        uint32_t record = 0; // position in m_staffDays and m_state
        bool used = false;
    };
    struct Day {
        QString text; // "dd-MM-yyyy", shared by the day's records
        std::vector<Slot> entries;
        std::size_t count = 0;
    };
    // What the classification keeps of one staff-day.
    struct State {
        uint32_t lastRow = 0;
        bool lastIsOut = false;
        bool unknownKey = false; // a terminal punch whose state stands for no key
    };

    Day& day(int64_t julianDay);
    static Slot& find(Day& day, int64_t id);
    // The staff-day of a punch, made when new; true in `made` when it was.
    uint32_t staffDay(int64_t julianDay, int64_t id, bool& made);
    void syncFlags() const;

    ClassifyOptions m_options;
    std::unordered_map<int64_t, Day> m_days; // by Julian day number; elements stay put
    int64_t m_lastJulianDay = 0;
    Day* m_lastDay = nullptr;
    std::vector<State> m_state;
    mutable std::vector<StaffDayLastInOut> m_staffDays; // lastIsOut brought up to date on reading
    std::vector<ValidatedAttendanceLog> m_logs;
    std::vector<PunchFacts> m_facts;
    std::vector<int8_t> m_keys; // with "terminal": per row 0 in, 1 out, -1 no key or by hand
    TerminalKeysWatch m_watch;
    std::size_t m_skipped = 0;
    bool m_finished = false;
};

// Places hand punches among the terminal's punches as they are fed to a
// classification: a hand punch goes right before the first punch of the same
// staff member and work day that is later than it, so that the punches after
// it alternate on from it; the ones left go after the last punch. Hand
// punches of one staff-day keep their time order.
class HandPunchQueue {
public:
    HandPunchQueue(std::vector<HandPunch> punches, const WorkDay& workDay);

    // Adds to `classifier` the hand punches that go before `next`; then the
    // caller adds `next` itself.
    void before(const device::AttendanceLog& next, InOutClassifier& classifier);
    // Adds the hand punches not added yet.
    void rest(InOutClassifier& classifier);

private:
    struct Key {
        int64_t employeeId;
        int64_t workDay;
        friend bool operator==(const Key&, const Key&) = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key& key) const;
    };
    struct Pending {
        std::vector<uint32_t> rows; // into m_punches, by time
        std::size_t next = 0;
    };

    std::vector<HandPunch> m_punches;
    std::vector<bool> m_added;
    WorkDay m_workDay;
    std::unordered_map<Key, Pending, KeyHash> m_pending;
};

// The whole list at once: the classified punches in list order. The staff list
// does not take part in the classification (a punch is identified by its user
// id number alone); it is taken so that every caller hands over what the sync
// screen receives.
std::vector<ValidatedAttendanceLog> classifyInOut(const std::vector<Staff>& staffs,
                                                  const std::vector<device::AttendanceLog>& attendances);

} // namespace app
