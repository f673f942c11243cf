/*
 * Copies the counters with new face values and renders them as JSON, which also serves as the text
 * form.
 */
#include "MemoryReader.h"

namespace device {
namespace {

// Both branches build a JSON value because the conditional needs one common type; a counter of 0
// stays 0 and does not become null.
nlohmann::ordered_json orNull(const std::optional<int>& value) {
    return value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json(nullptr);
}

} // namespace

// An argument left out keeps the current value, so a face counter can be set but not cleared:
// copyWith(5) sets faces to 5 and leaves facesCap alone.
MemoryReader MemoryReader::copyWith(std::optional<int> newFaces, std::optional<int> newFacesCap) const {
    MemoryReader copy = *this;
    if (newFaces) {
        copy.faces = newFaces;
    }
    if (newFacesCap) {
        copy.facesCap = newFacesCap;
    }
    return copy;
}

nlohmann::ordered_json MemoryReader::toJson() const {
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["users"] = users;
    json["fingers"] = fingers;
    json["records"] = records;
    json["dummy"] = dummy;
    json["cards"] = cards;
    json["fingersCap"] = fingersCap;
    json["usersCap"] = usersCap;
    json["recCap"] = recCap;
    json["fingersAv"] = fingersAv;
    json["usersAv"] = usersAv;
    json["recAv"] = recAv;
    json["faces"] = orNull(faces);
    json["facesCap"] = orNull(facesCap);
    return json;
}

QString MemoryReader::toString() const {
    return QString::fromStdString(toJson().dump());
}

} // namespace device
