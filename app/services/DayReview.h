#pragma once

#include "app/logic/CheckedDays.h"
#include "app/logic/HandPunch.h"
#include "app/services/LocalDatabase.h"

#include <QDate>
#include <QString>
#include <memory>
#include <unordered_map>
#include <vector>

namespace app {

class LocalStorageService;

// What the administrator adds to the terminal's punches before an upload,
// kept in the program's database beside the store (LocalDatabase) for one
// server: punches added by hand, and staff-days marked as checked.
//
// A hand punch is pending until an upload that carried it was accepted; it
// stays in the database after that, with the upload it went with, so the
// history can say who added it and when. An upload that is refused or
// failed leaves its hand punches pending; one whose outcome is unknown (or
// that a repair of the history lost) does not, as the server may have them:
// they are never sent twice by ourselves.
//
// A mark holds as long as the staff-day's punches have the digest stored
// with it (CheckedDays); marking again replaces it.
//
// Every call opens its own connection, as UploadHistory does; a database
// that cannot be opened or is damaged raises DatabaseError.
class DayReview {
public:
    DayReview(QString folder, QString server);
    static DayReview besideStore(const LocalStorageService& store, QString server);

    // Keeps a hand punch (with `addedBy` and `added` set) and gives it back
    // with its id.
    HandPunch addHandPunch(HandPunch punch);
    // Forgets a pending hand punch; one already uploaded stays.
    void removeHandPunch(const QString& id);
    // The pending hand punches with a time from `from` up to, not including,
    // `until` (wall clock), by time.
    std::vector<HandPunch> pendingHandPunches(const kit::LocalDateTime& from,
                                              const kit::LocalDateTime& until) const;
    // The hand punches that went with an upload.
    std::vector<HandPunch> handPunchesOf(const QString& uploadId) const;
    // Those of every upload in the database (of any server), by upload id.
    static std::unordered_map<QString, std::vector<HandPunch>> carriedHandPunches(const QString& folder);
    // Ties the hand punches to the upload about to carry them (in the upload
    // history already).
    void attachToUpload(const std::vector<QString>& ids, const QString& uploadId);

    void mark(const DayMark& mark);
    void unmark(std::int64_t employeeId, const QDate& workDay);
    // The marks of the work days from `first` to `last`.
    std::vector<DayMark> marks(const QDate& first, const QDate& last) const;

    const QString& folder() const { return m_folder; }
    const QString& server() const { return m_server; }

private:
    std::unique_ptr<LocalDatabase> open() const { return std::make_unique<LocalDatabase>(m_folder); }

    QString m_folder;
    QString m_server;
};

} // namespace app
