#pragma once

#include "app/logic/TerminalSettings.h"
#include "kit/Controller.h"
#include "kit/Observable.h"
#include "kit/RouteStack.h"

namespace app {

class LocalStorageService;

// Where the terminal is: its address, port and transport, edited as typed
// (no validation) and stored only by `saveSettings`. Leaving the screen any
// other way stores nothing.
class SettingController : public kit::Controller {
    Q_OBJECT
public:
    static inline const QString kDefaultAddress = TerminalSettings::kDefaultIpAddress;
    static inline const QString kDefaultPort = TerminalSettings::kDefaultPort;

    SettingController(LocalStorageService& store, kit::RouteStack& routes);

    // Loads the stored values, or the defaults where none is stored.
    QCoro::Task<> onInit() override;

    kit::Observable<QString> ipAddress;
    kit::Observable<QString> port;
    bool useTcp() const { return m_useTcp; }
    // Sets the transport and rebuilds the screen.
    void setUseTcp(bool useTcp);

    // Stores the three values exactly as they are.
    void saveSettings();
    // Stores them and closes the screen.
    void save();
    // Closes the screen without storing anything.
    void back();

private:
    LocalStorageService& m_store;
    kit::RouteStack& m_routes;
    bool m_useTcp = true;
};

} // namespace app
