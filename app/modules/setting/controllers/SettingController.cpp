/*
 * Holds the settings screen's edits apart from the store until they are saved. onInit() fills the
 * fields and keeps a copy of what was loaded; saveSettings() parses the fields, compares them with
 * that copy and writes just the differences. It must therefore run after onInit(). The fault
 * texts, canSave() and saveSettings() use the same three parsers, so they agree on which input is
 * valid.
 */
#include "SettingController.h"

#include "app/logic/TerminalSettings.h"
#include "app/logic/TimeFormat.h"
#include "app/services/LocalStorageService.h"
#include "app/utils/SnackBar.h"
#include "kit/DebugLog.h"

#include <exception>

namespace app {

SettingController::SettingController(LocalStorageService& store, kit::RouteStack& routes,
                                     kit::Notifier& notifier, const QLocale& locale)
    : m_store(store), m_routes(routes), m_notifier(notifier),
      m_offers24Hour(usesTwentyFourHourClock(locale)) {}

// Contains no await and so runs straight through; the co_return is what makes it a coroutine.
QCoro::Task<> SettingController::onInit() {
    m_shown = storedTerminalSettings(m_store);
    ipAddress.set(m_shown.ipAddress);
    port.set(m_shown.port);
    m_useTcp = m_shown.useTcp;
    m_shownClassification = storedClassificationSettings(m_store);
    dayStart.set(m_shownClassification.dayStart.text());
    m_inOutFrom = m_shownClassification.inOutFrom;
    m_twentyFourHour = m_store.time24Hour().value_or(false);
    // A choice made once can always be taken back.
    m_offers24Hour = m_offers24Hour || m_twentyFourHour;
    co_return;
}

void SettingController::setUseTcp(bool useTcp) {
    m_useTcp = useTcp;
    update();
}

// An empty text means the field is valid; the port and day start checks follow the same rule.
QString SettingController::addressFault() const {
    return terminalIpAddress(ipAddress()) ? QString() : kAddressFault;
}

QString SettingController::portFault() const {
    return terminalPortNumber(port()) ? QString() : kPortFault;
}

QString SettingController::dayStartFault() const {
    return WorkDay::fromText(dayStart()) ? QString() : kDayStartFault;
}

bool SettingController::canSave() const {
    return terminalIpAddress(ipAddress()) && terminalPortNumber(port()) && WorkDay::fromText(dayStart());
}

bool SettingController::saveSettings() {
    const std::optional<QString> address = terminalIpAddress(ipAddress());
    const std::optional<int> portNumber = terminalPortNumber(port());
    const std::optional<WorkDay> start = WorkDay::fromText(dayStart());
    // Checked before anything touches the store, so one bad field means nothing is saved.
    if (!address || !portNumber || !start) {
        return false;
    }
    try {
        const TerminalSettings edited{*address, QString::number(*portNumber), m_useTcp};
        if (m_store.time24Hour().value_or(false) != m_twentyFourHour) {
            m_store.time24Hour(m_twentyFourHour); // written with the terminal's values, or now
        }
        const TerminalSettingsChange change = changedTerminalSettings(m_shown, edited);
        const ClassificationSettings classification{*start, m_inOutFrom};
        ClassificationSettingsChange classificationChange;
        // Only a field that differs is filled in; one left unset is not part of the change.
        if (classification.dayStart != m_shownClassification.dayStart) {
            classificationChange.dayStart = classification.dayStart;
        }
        if (classification.inOutFrom != m_shownClassification.inOutFrom) {
            classificationChange.inOutFrom = classification.inOutFrom;
        }
        // With no other difference neither store function has anything to write, so a changed
        // clock choice needs this save of its own.
        if (change.isEmpty() && classificationChange.isEmpty()) {
            m_store.save();
        }
        if (!change.isEmpty()) {
            storeTerminalSettings(m_store, change);
        }
        storeClassificationSettings(m_store, classificationChange); // nothing for no change
        // The comparison copy moves on only after the writes went through. If one throws, the old
        // copy stays and the next attempt finds the same differences again.
        m_shown = edited;
        m_shownClassification = classification;
    } catch (const std::exception& e) {
        const QString reason = QString::fromUtf8(e.what());
        kit::debugLog(QStringLiteral("Settings not saved: ") + reason);
        SnackBar(m_notifier).error(QStringLiteral("Error"), kSaveFailed.arg(reason));
        return false;
    }
    return true;
}

void SettingController::save() {
    // After invalid input or a failed write the screen stays open with the edits in it.
    if (saveSettings()) {
        m_routes.pop();
    }
}

void SettingController::back() {
    m_routes.pop();
}

} // namespace app
