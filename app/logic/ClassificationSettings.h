#pragma once

#include "app/logic/WorkDay.h"

#include <QString>
#include <optional>

namespace app {

class LocalStorageService;

// Where a punch's check-in or check-out comes from: alternation in, out, in,
// out per staff member and work day (the default), or the key the staff
// member pressed on the terminal (InOutClassifier).
enum class InOutFrom { Alternate, Terminal };

// "alternate" or "terminal", as stored and typed.
QString inOutFromName(InOutFrom from);
std::optional<InOutFrom> inOutFromName(const QString& name);

// How punches are classified for the whole site: "Work day starts at" and
// "Check-in and check-out from".
struct ClassificationSettings {
    WorkDay dayStart;
    InOutFrom inOutFrom = InOutFrom::Alternate;

    friend bool operator==(const ClassificationSettings&, const ClassificationSettings&) = default;
};

// Some of them, to be stored; what is not given keeps its stored value.
struct ClassificationSettingsChange {
    std::optional<WorkDay> dayStart;
    std::optional<InOutFrom> inOutFrom;

    bool isEmpty() const { return !dayStart && !inOutFrom; }
};

// The stored settings, each replaced by its default when it was never stored
// or holds what this program does not read (a store changed by hand).
ClassificationSettings storedClassificationSettings(const LocalStorageService& store);

// Stores the given values and writes the file at once, as
// storeTerminalSettings does. Throws std::runtime_error with the reason when
// the store cannot be written.
void storeClassificationSettings(LocalStorageService& store, const ClassificationSettingsChange& change);

} // namespace app
