#pragma once

#include "device/model/AttendanceLog.h"

#include <QByteArray>
#include <QDate>
#include <QString>
#include <cstddef>
#include <map>
#include <memory>
#include <optional>

namespace app {

class PunchSubset;

// Which list of punches a classification was made from: a digest of every
// punch (user id and time, in list order), of the hand punches placed among
// them, the range and the staff pick.
// Two lists with the same key classify the same way, row for row.
struct SyncListKey {
    QByteArray punches;
    QByteArray handPunches; // the hand punches classified with them, by id
    QDate from;
    QDate to;
    std::optional<QString> staffId;

    friend bool operator==(const SyncListKey&, const SyncListKey&) = default;
};

// Feeds punches into the digest of a SyncListKey one by one, so that a long
// list can be gone through in portions or on a worker thread.
class PunchDigest {
public:
    PunchDigest();
    ~PunchDigest();
    PunchDigest(const PunchDigest&) = delete;
    PunchDigest& operator=(const PunchDigest&) = delete;

    void add(const device::AttendanceLog& punch);
    QByteArray finish();

    // The digest of a whole list, in one go: for a worker thread.
    static QByteArray of(const PunchSubset& punches);

private:
    struct State;
    std::unique_ptr<State> m_state;
};

// The in/out flips the administrator made on the sync screen, kept where
// they outlive the sync route (the home route owns this), so that Back and
// Sync again find them. They are kept for one list only: a classification of
// any other list (other punches, range or staff pick) gets none.
class SyncCorrections {
public:
    // Row of the classified list -> the check-out flag the administrator set,
    // for the rows where it differs from the classification.
    using Flips = std::map<std::size_t, bool>;

    // The flips kept for `key`; none for any other list.
    Flips flipsFor(const SyncListKey& key) const;
    // Keeps `flips` for `key`, in place of whatever was kept.
    void keep(SyncListKey key, Flips flips);
    void clear();

private:
    std::optional<SyncListKey> m_key;
    Flips m_flips;
};

} // namespace app
