/*
 * Keeps the account and settings as JSON values under fixed keys in one kit::JsonStore. init() has
 * to succeed first: the getters and setters reach the store through openStore(), which throws
 * until then. Setters change the store, and save() flushes those changes to the file. The account
 * takes a longer path than the plain settings: its token is protected on the way in and opened on
 * the way out, so callers handle it in clear.
 */
#include "LocalStorageService.h"

#include "kit/DebugLog.h"
#include "kit/DocumentsFolder.h"

#include <QDir>
#include <stdexcept>

namespace app {

LocalStorageService::LocalStorageService()
    : LocalStorageService(Platform{&kit::documentsFolder, std::shared_ptr<kit::TokenProtector>(
                                                              kit::TokenProtector::createDefault())}) {}

LocalStorageService::LocalStorageService(Platform platform) : m_platform(std::move(platform)) {}

LocalStorageService::~LocalStorageService() = default;

QCoro::Task<void> LocalStorageService::init() {
    // A Platform without a documentsFolder function counts as one that finds no folder; calling
    // the empty std::function would throw std::bad_function_call instead.
    const auto folder = m_platform.documentsFolder ? m_platform.documentsFolder() : std::nullopt;
    if (!folder) {
        throw std::runtime_error("the Documents folder cannot be located");
    }
    const QDir dir(*folder);
    auto store = std::make_unique<kit::JsonStore>(dir.filePath(kFileName), dir.filePath(kBackupFileName));
    store->open();
    // Assigned only after open() has returned. If it throws, m_store stays as it was, so isOpen()
    // never reports a store that failed to open.
    m_store = std::move(store);
    co_return;
}

kit::JsonStore& LocalStorageService::openStore() const {
    if (!m_store) {
        throw std::logic_error("the local store is used before it was opened");
    }
    return *m_store;
}

// A value of another JSON type reads as none, just like a missing key: a PORT stored as the number
// 80 gives nullopt, not "80".
std::optional<QString> LocalStorageService::text(const std::string& key) const {
    const auto value = openStore().value(key);
    if (!value || !value->is_string()) {
        return std::nullopt;
    }
    return QString::fromStdString(value->get<std::string>());
}

std::optional<User> LocalStorageService::user() const {
    const auto value = openStore().value(kCurrentUser);
    if (!value) {
        return std::nullopt;
    }
    User record;
    // An account that cannot be parsed is logged and read as no account, so callers see a
    // signed-out state and no exception.
    try {
        record = User::fromJson(*value);
    } catch (const RecordFormatError& e) {
        kit::debugLog(QStringLiteral("Stored account is unreadable: %1").arg(QString::fromUtf8(e.what())));
        return std::nullopt;
    }
    // A non-empty clear token is stored again in protected form, a protected one is opened, and a
    // missing or empty one is returned as it is.
    if (record.token && !record.token->empty() &&
        !kit::TokenProtector::isProtected(QString::fromStdString(*record.token))) {
        // The record itself is not changed here: the caller gets the usable clear token even when
        // protecting it fails.
        protectClearToken(record);
    } else if (record.token && kit::TokenProtector::isProtected(QString::fromStdString(*record.token))) {
        const auto token = m_platform.protector->unprotect(QString::fromStdString(*record.token));
        if (!token) {
            kit::debugLog(QStringLiteral("Stored token cannot be opened; a new sign-in is needed"));
        }
        // A token that cannot be opened becomes an empty text, not nullopt. The rest of the
        // account is still returned, and accessToken() gives an empty string.
        record.token = token.value_or(QString()).toStdString();
    }
    return record;
}

void LocalStorageService::protectClearToken(const User& record) const {
    // The store is the one object behind this service: re-storing the same
    // account changes nothing a reader sees.
    try {
        User stored = record;
        stored.token = m_platform.protector->protect(QString::fromStdString(*record.token)).toStdString();
        auto& store = openStore();
        store.setValue(kCurrentUser, stored.toJson());
        // Flushed at once, without waiting for save(), so that the clear token does not stay in
        // the file until some later write.
        store.flush();
        kit::debugLog(QStringLiteral("Stored token was in clear; it is stored protected now"));
    } catch (const std::exception& e) {
        kit::debugLog(QStringLiteral("WRN: the stored token is in clear and cannot be protected: %1")
                          .arg(QString::fromUtf8(e.what())));
    }
}

// Takes the token in clear, as user() returns it. The protection is done on a copy and before
// setValue, so a throwing protect() leaves the stored account untouched.
void LocalStorageService::user(const User& value) {
    User stored = value;
    if (stored.token && !stored.token->empty()) {
        stored.token = m_platform.protector->protect(QString::fromStdString(*stored.token)).toStdString();
    }
    openStore().setValue(kCurrentUser, stored.toJson());
}

std::optional<QString> LocalStorageService::ipAddress() const {
    return text(kIpAddress);
}

void LocalStorageService::ipAddress(const QString& value) {
    openStore().setValue(kIpAddress, value.toStdString());
}

std::optional<QString> LocalStorageService::port() const {
    return text(kPort);
}

void LocalStorageService::port(const QString& value) {
    openStore().setValue(kPort, value.toStdString());
}

std::optional<bool> LocalStorageService::useTcp() const {
    const auto value = openStore().value(kUseTcp);
    // None is kept apart from false, so that a caller can apply its own default; a stored 1 or
    // "true" also counts as none.
    if (!value || !value->is_boolean()) {
        return std::nullopt;
    }
    return value->get<bool>();
}

void LocalStorageService::useTcp(bool value) {
    openStore().setValue(kUseTcp, value);
}

std::optional<QString> LocalStorageService::dayStart() const {
    return text(kDayStart);
}

void LocalStorageService::dayStart(const QString& value) {
    openStore().setValue(kDayStart, value.toStdString());
}

std::optional<QString> LocalStorageService::inOutFrom() const {
    return text(kInOutFrom);
}

void LocalStorageService::inOutFrom(const QString& value) {
    openStore().setValue(kInOutFrom, value.toStdString());
}

std::optional<bool> LocalStorageService::time24Hour() const {
    const auto value = openStore().value(kTime24Hour);
    if (!value || !value->is_boolean()) {
        return std::nullopt;
    }
    return value->get<bool>();
}

void LocalStorageService::time24Hour(bool value) {
    openStore().setValue(kTime24Hour, value);
}

std::optional<QString> LocalStorageService::terminalName() const {
    return text(kTerminalName);
}

void LocalStorageService::terminalName(const QString& value) {
    openStore().setValue(kTerminalName, value.toStdString());
}

std::optional<QString> LocalStorageService::terminalRole() const {
    return text(kTerminalRole);
}

void LocalStorageService::terminalRole(const QString& value) {
    openStore().setValue(kTerminalRole, value.toStdString());
}

std::optional<kit::JsonStore::Json> LocalStorageService::terminals() const {
    auto value = openStore().value(kTerminals);
    if (!value || !value->is_array()) {
        return std::nullopt;
    }
    return value;
}

// Passes on a change instead of a finished list, unlike the other setters, so that the store can
// apply it to what is there at that time.
void LocalStorageService::editTerminals(kit::JsonStore::Edit edit) {
    openStore().editValue(kTerminals, std::move(edit));
}

// Goes through user(), so this call too may rewrite and flush an account whose token was stored in
// clear.
QString LocalStorageService::accessToken() const {
    const auto account = user();
    if (!account || !account->token) {
        return {};
    }
    return QString::fromStdString(*account->token);
}

void LocalStorageService::save() {
    openStore().flush();
}

void LocalStorageService::clear() {
    auto& store = openStore();
    // Only the keys listed here are removed. A new setting has to be added to this list, or it
    // survives clear().
    for (const auto& key : {kCurrentUser, kIpAddress, kPort, kUseTcp, kDayStart, kInOutFrom, kTime24Hour,
                            kTerminalName, kTerminalRole, kTerminals}) {
        store.remove(key);
    }
}

} // namespace app
