/*
 * Hashes lists of punches with SHA-256 and keeps one set of flips under the key of its list.
 * Punches go into the hash one at a time, so their order counts. The corrections are a single
 * slot: keep overwrites it, and flipsFor hands it out only for an equal key.
 */
#include "SyncCorrections.h"

#include "app/logic/PunchQuery.h"

#include <QCryptographicHash>

namespace app {

struct PunchDigest::State {
    QCryptographicHash hash{QCryptographicHash::Sha256};
};

PunchDigest::PunchDigest() : m_state(std::make_unique<State>()) {}

// Defined here because the unique_ptr can delete State only where that type is complete.
PunchDigest::~PunchDigest() = default;

void PunchDigest::add(const device::AttendanceLog& punch) {
    // Each field ends with a separator that neither can hold, so that two
    // lists cut differently cannot give the same bytes.
    const QByteArray id = punch.id.toUtf8();
    m_state->hash.addData(id);
    m_state->hash.addData(QByteArrayView("\n", 1));
    m_state->hash.addData(punch.timestamp.toIsoString().toLatin1());
    m_state->hash.addData(QByteArrayView("\n", 1));
}

QByteArray PunchDigest::finish() {
    return m_state->hash.result();
}

QByteArray PunchDigest::of(const PunchSubset& punches) {
    PunchDigest digest;
    for (const device::AttendanceLog& punch : punches) {
        digest.add(punch);
    }
    return digest.finish();
}

SyncCorrections::Flips SyncCorrections::flipsFor(const SyncListKey& key) const {
    return m_key && *m_key == key ? m_flips : Flips();
}

void SyncCorrections::keep(SyncListKey key, Flips flips) {
    m_key = std::move(key);
    m_flips = std::move(flips);
}

void SyncCorrections::clear() {
    m_key.reset();
    m_flips.clear();
}

} // namespace app
