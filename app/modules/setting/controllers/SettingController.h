#pragma once

#include "app/logic/ClassificationSettings.h"
#include "app/logic/TerminalSettings.h"
#include "kit/Controller.h"
#include "kit/Notifier.h"
#include "kit/Observable.h"
#include "kit/RouteStack.h"

#include <QLocale>

namespace app {

class LocalStorageService;

// Where the terminal is (its address, port and transport) and how punches
// are classified (when the work day starts, where check-in and check-out
// come from), stored only by `saveSettings` and only while the address is a
// dotted IPv4 address, the port a number from 1 to 65535 and the day start a
// time HH:MM (as `pelodex-cli settings` accepts them); what is wrong is said
// in words for each field. Leaving the screen any
// other way stores nothing. A store that cannot be written is said in a red
// notification, and the screen stays with the values as typed.
class SettingController : public kit::Controller {
    Q_OBJECT
public:
    static inline const QString kDefaultAddress = TerminalSettings::kDefaultIpAddress;
    static inline const QString kDefaultPort = TerminalSettings::kDefaultPort;

    static inline const QString kSaveFailed = QStringLiteral("The settings could not be saved: %1");
    static inline const QString kAddressFault = QStringLiteral("Enter an IPv4 address such as 192.168.1.201");
    static inline const QString kPortFault = QStringLiteral("Enter a port from 1 to 65535");
    static inline const QString kDayStartFault = QStringLiteral("Enter a time from 00:00 to 23:59");

    SettingController(LocalStorageService& store, kit::RouteStack& routes, kit::Notifier& notifier,
                      const QLocale& locale = QLocale::system());

    // Loads the stored values, or the defaults where none is stored.
    QCoro::Task<> onInit() override;

    kit::Observable<QString> ipAddress;
    kit::Observable<QString> port;
    // "Work day starts at", as typed.
    kit::Observable<QString> dayStart;
    // "Check-in and check-out from".
    InOutFrom inOutFrom() const { return m_inOutFrom; }
    void setInOutFrom(InOutFrom from) { m_inOutFrom = from; }
    bool useTcp() const { return m_useTcp; }
    // Sets the transport and rebuilds the screen.
    void setUseTcp(bool useTcp);
    // Whether this computer's locale writes times on the 24-hour clock: only
    // then is the choice offered.
    bool offersTwentyFourHourClock() const { return m_offers24Hour; }
    bool twentyFourHourClock() const { return m_twentyFourHour; }
    void setTwentyFourHourClock(bool on) { m_twentyFourHour = on; }

    // What is wrong with the address or the port as typed, in words; empty
    // when it is right.
    QString addressFault() const;
    QString portFault() const;
    QString dayStartFault() const;
    // All are right, so Save can store them.
    bool canSave() const;

    // Stores the values that differ from those shown, without the spaces
    // around them (the others stay as stored, also when another process
    // changed them meanwhile); false when a value is wrong (nothing is
    // stored), or, after saying why, when they could not be written.
    bool saveSettings();
    // Stores them and closes the screen; stays when they are wrong or could
    // not be written.
    void save();
    // Closes the screen without storing anything.
    void back();

private:
    LocalStorageService& m_store;
    kit::RouteStack& m_routes;
    kit::Notifier& m_notifier;
    bool m_useTcp = true;
    bool m_offers24Hour = false;
    bool m_twentyFourHour = false;
    InOutFrom m_inOutFrom = InOutFrom::Alternate;
    // What the fields started from.
    TerminalSettings m_shown;
    ClassificationSettings m_shownClassification;
};

} // namespace app
