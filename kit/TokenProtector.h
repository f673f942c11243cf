#pragma once

#include <QString>
#include <memory>
#include <optional>

namespace kit {

// Protects a secret (the account's access token) for storage on disk, with a
// key that only the current user of this machine can use. The protected form
// is text that starts with "pelodex:", which tells it apart from a token
// stored in clear.
class TokenProtector {
public:
    virtual ~TokenProtector() = default;

    virtual QString protect(const QString& secret) = 0;
    // The secret, or none when the text cannot be opened (key gone or
    // damaged, text altered).
    virtual std::optional<QString> unprotect(const QString& stored) = 0;

    static bool isProtected(const QString& stored) { return stored.startsWith(QLatin1String("pelodex:")); }

    // The platform's protection: the per-user data protection of Windows, or
    // on other systems AES-256-GCM with a key file of the user's own.
    static std::unique_ptr<TokenProtector> createDefault();
};

#ifndef Q_OS_WIN
// AES-256-GCM with a random 256-bit key kept in a file that only the user can
// read; the key is made on first use.
class KeyFileTokenProtector final : public TokenProtector {
public:
    explicit KeyFileTokenProtector(QString keyFilePath);
    QString protect(const QString& secret) override;
    std::optional<QString> unprotect(const QString& stored) override;

    // "<data home>/pelodex/token.key"
    static QString defaultKeyFilePath();

private:
    QString m_keyFilePath;
};
#endif

} // namespace kit
