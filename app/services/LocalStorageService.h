#pragma once

#include "app/data/User.h"
#include "kit/JsonStore.h"
#include "kit/TokenProtector.h"

#include <QCoroTask>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace app {

// What the application remembers between runs: the signed-in account and the
// terminal settings, in one JSON file in the user's Documents folder, which
// the screens and `pelodex-cli` may use at the same time. The account's token
// is stored only in protected form: one found in clear is protected when it
// is first read.
class LocalStorageService {
public:
    static inline const std::string kCurrentUser = "CURRENT_USER";
    static inline const std::string kIpAddress = "IP_ADDRESS";
    static inline const std::string kPort = "PORT";
    static inline const std::string kUseTcp = "USE_TCP";
    static inline const std::string kDayStart = "DAY_START";
    static inline const std::string kInOutFrom = "IN_OUT_FROM";
    static inline const std::string kTime24Hour = "TIME_24_HOUR";
    // The first terminal's name and role (its address is IP_ADDRESS, PORT
    // and USE_TCP), and the other terminals, a list (Terminals.h).
    static inline const std::string kTerminalName = "TERMINAL_NAME";
    static inline const std::string kTerminalRole = "TERMINAL_ROLE";
    static inline const std::string kTerminals = "TERMINALS";

    static inline const QString kFileName = QStringLiteral("pelodex_store.json");
    static inline const QString kBackupFileName = QStringLiteral("pelodex_store.bak");

    struct Platform {
        std::function<std::optional<QString>()> documentsFolder;
        std::shared_ptr<kit::TokenProtector> protector;
    };

    // The store of this user on this machine, unopened.
    LocalStorageService();
    explicit LocalStorageService(Platform platform);
    ~LocalStorageService();

    // Opens the store. Fails when no Documents folder can be located or the
    // store file cannot be read or created.
    QCoro::Task<void> init();
    bool isOpen() const { return m_store != nullptr; }

    std::optional<User> user() const;
    void user(const User& value);

    std::optional<QString> ipAddress() const;
    void ipAddress(const QString& value);

    std::optional<QString> port() const;
    void port(const QString& value);

    std::optional<bool> useTcp() const;
    void useTcp(bool value);

    // "Work day starts at" as "HH:MM", and "Check-in and check-out from" as
    // "alternate" or "terminal" (ClassificationSettings reads them).
    std::optional<QString> dayStart() const;
    void dayStart(const QString& value);
    std::optional<QString> inOutFrom() const;
    void inOutFrom(const QString& value);

    // Whether the screens write times on the 24-hour clock; none: never
    // chosen (the 12-hour clock).
    std::optional<bool> time24Hour() const;
    void time24Hour(bool value);

    std::optional<QString> terminalName() const;
    void terminalName(const QString& value);
    std::optional<QString> terminalRole() const;
    void terminalRole(const QString& value);
    // The other terminals as stored (a JSON array, or none), and a change of
    // them that is merged with what another process stored meanwhile
    // (kit::JsonStore::editValue).
    std::optional<kit::JsonStore::Json> terminals() const;
    void editTerminals(kit::JsonStore::Edit edit);

    // The stored account's token; empty without an account or token.
    QString accessToken() const;

    // Forgets the account, the terminal settings (every terminal), how
    // punches are classified and how times are written.
    void clear();

    // Writes the changes made so far to the file now. Throws
    // std::runtime_error with the reason when they cannot be written.
    void save();

    // The underlying store, for tests and diagnostics; null until opened.
    kit::JsonStore* store() const { return m_store.get(); }

private:
    kit::JsonStore& openStore() const;
    void protectClearToken(const User& record) const;
    std::optional<QString> text(const std::string& key) const;

    Platform m_platform;
    std::unique_ptr<kit::JsonStore> m_store;
};

} // namespace app
