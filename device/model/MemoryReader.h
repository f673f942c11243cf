#pragma once

#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

namespace device {

// The terminal's capacity and usage counters. The face counters come from an
// optional trailing block and are absent on terminals without one.
struct MemoryReader {
    int users = 0;
    int fingers = 0;
    int records = 0;
    int dummy = 0;
    int cards = 0;
    int fingersCap = 0;
    int usersCap = 0;
    int recCap = 0;
    int fingersAv = 0;
    int usersAv = 0;
    int recAv = 0;
    std::optional<int> faces;
    std::optional<int> facesCap;

    // A copy with the face counters replaced where given.
    MemoryReader copyWith(std::optional<int> newFaces = std::nullopt,
                          std::optional<int> newFacesCap = std::nullopt) const;

    // The thirteen counters under their field names, in field order; absent
    // face counters are null.
    nlohmann::ordered_json toJson() const;

    // The JSON map as compact text.
    QString toString() const;

    friend bool operator==(const MemoryReader&, const MemoryReader&) = default;
};

} // namespace device
