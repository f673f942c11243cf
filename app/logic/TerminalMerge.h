#pragma once

#include "device/model/AttendanceLog.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace app {

// Where one punch of a merged read is: which terminal's table (its place in
// the list of tables given) and which row of it.
struct PunchSource {
    std::uint32_t terminal = 0;
    std::uint32_t row = 0;

    friend bool operator==(const PunchSource&, const PunchSource&) = default;
};

// The punches of several terminals as one list, by time.
struct MergedPunches {
    std::vector<PunchSource> order;
    // Punches left out because another terminal has the same one.
    std::size_t duplicates = 0;
};

// Merges the tables read from several terminals of one site (a user id is
// the same person on every terminal) into one list by time: the tables are
// interleaved, the earliest next punch first, and each keeps its own order
// (the order its terminal recorded them in, which the classification
// follows), so one table comes out exactly as it was read. Punches of the
// same second keep the order of the terminals given. A punch whose user id
// and second another terminal already gave within that second is the same
// punch, enrolled on both, and counts once (the first terminal's); two
// punches of one terminal are never taken for one.
//
// The tables are not copied: the result names rows. Merging n punches from k
// terminals costs O(n k).
MergedPunches mergeTerminalPunches(const std::vector<std::vector<device::AttendanceLog>>& tables);

} // namespace app
