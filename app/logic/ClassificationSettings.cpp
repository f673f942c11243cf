/*
 * Reads and writes the site-wide punch classification settings as text in the local store. Reading
 * falls back to a default for each value separately, so one unreadable setting does not discard
 * the other.
 */
#include "ClassificationSettings.h"

#include "app/services/LocalStorageService.h"

namespace app {

QString inOutFromName(InOutFrom from) {
    return from == InOutFrom::Terminal ? QStringLiteral("terminal") : QStringLiteral("alternate");
}

std::optional<InOutFrom> inOutFromName(const QString& name) {
    if (name == QLatin1String("alternate")) {
        return InOutFrom::Alternate;
    }
    if (name == QLatin1String("terminal")) {
        return InOutFrom::Terminal;
    }
    return std::nullopt;
}

ClassificationSettings storedClassificationSettings(const LocalStorageService& store) {
    ClassificationSettings settings;
    if (const std::optional<QString> text = store.dayStart()) {
        settings.dayStart = WorkDay::fromText(*text).value_or(WorkDay{});
    }
    if (const std::optional<QString> text = store.inOutFrom()) {
        // Names are matched exactly, so "Terminal" with a capital is unknown and gives Alternate.
        settings.inOutFrom = inOutFromName(*text).value_or(InOutFrom::Alternate);
    }
    return settings;
}

void storeClassificationSettings(LocalStorageService& store, const ClassificationSettingsChange& change) {
    // An empty change returns before save(), so nothing is written.
    if (change.isEmpty()) {
        return;
    }
    if (change.dayStart) {
        store.dayStart(change.dayStart->text());
    }
    if (change.inOutFrom) {
        store.inOutFrom(inOutFromName(*change.inOutFrom));
    }
    // Saves once, after both values are set, so they reach the file together.
    store.save();
}

} // namespace app
