#include "TokenProtector.h"

#include "kit/DebugLog.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <stdexcept>

#ifdef Q_OS_WIN
// clang-format off
#include <windows.h>
#include <dpapi.h>
// clang-format on
#else
#include <openssl/evp.h>
#include <openssl/rand.h>
#endif

namespace kit {

#ifdef Q_OS_WIN

namespace {

const QLatin1String kDpapiPrefix("pelodex:dpapi:v1:");

class DpapiTokenProtector final : public TokenProtector {
public:
    QString protect(const QString& secret) override {
        QByteArray plain = secret.toUtf8();
        DATA_BLOB in{static_cast<DWORD>(plain.size()), reinterpret_cast<BYTE*>(plain.data())};
        DATA_BLOB out{};
        if (!CryptProtectData(&in, L"pelodex token", nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN,
                              &out)) {
            throw std::runtime_error("the token cannot be protected");
        }
        const QByteArray sealed(reinterpret_cast<const char*>(out.pbData),
                                static_cast<qsizetype>(out.cbData));
        LocalFree(out.pbData);
        return kDpapiPrefix + QString::fromLatin1(sealed.toBase64());
    }

    std::optional<QString> unprotect(const QString& stored) override {
        if (!stored.startsWith(kDpapiPrefix)) {
            return std::nullopt;
        }
        QByteArray sealed = QByteArray::fromBase64(stored.mid(kDpapiPrefix.size()).toLatin1());
        DATA_BLOB in{static_cast<DWORD>(sealed.size()), reinterpret_cast<BYTE*>(sealed.data())};
        DATA_BLOB out{};
        if (!CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out)) {
            return std::nullopt;
        }
        const QString secret =
            QString::fromUtf8(reinterpret_cast<const char*>(out.pbData), static_cast<qsizetype>(out.cbData));
        LocalFree(out.pbData);
        return secret;
    }
};

} // namespace

std::unique_ptr<TokenProtector> TokenProtector::createDefault() {
    return std::make_unique<DpapiTokenProtector>();
}

#else

namespace {

const QLatin1String kAesPrefix("pelodex:aesgcm:v1:");
constexpr int kKeySize = 32;
constexpr int kNonceSize = 12;
constexpr int kTagSize = 16;
const char kAad[] = "pelodex access token";

struct CipherContext {
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    ~CipherContext() { EVP_CIPHER_CTX_free(ctx); }
};

constexpr QFileDevice::Permissions kOthers = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                             QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                             QFileDevice::WriteOther | QFileDevice::ExeOther;

// The key, or none when there is no usable key file. A key file that exists
// but cannot be used is said in the debug log; one that others could read is
// made private again (the key stays: the stored token depends on it).
std::optional<QByteArray> readKey(const QString& path) {
    QFile file(path);
    if (!file.exists()) {
        return std::nullopt;
    }
    if (file.permissions() & kOthers) {
        if (file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
            debugLog(QStringLiteral("WRN: token key file %1 was readable by others; made private again")
                         .arg(path));
        } else {
            debugLog(
                QStringLiteral("WRN: token key file %1 is readable by others and cannot be made private: %2")
                    .arg(path, file.errorString()));
        }
    }
    if (!file.open(QIODevice::ReadOnly)) {
        debugLog(QStringLiteral("WRN: token key file %1 cannot be read: %2").arg(path, file.errorString()));
        return std::nullopt;
    }
    QByteArray key = file.readAll();
    if (key.size() != kKeySize) {
        debugLog(QStringLiteral("WRN: token key file %1 is damaged (%2 bytes instead of %3)")
                     .arg(path)
                     .arg(key.size())
                     .arg(kKeySize));
        return std::nullopt;
    }
    return key;
}

QByteArray makeKey(const QString& path) {
    QByteArray key(kKeySize, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(key.data()), kKeySize) != 1) {
        throw std::runtime_error("no random bytes for the token key");
    }
    const QFileInfo info(path);
    QDir().mkpath(info.absolutePath());
    QFile::setPermissions(info.absolutePath(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // Written whole to a private temporary file, flushed to disk, then put in
    // place: a token protected with this key never outlives the key on disk.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        throw std::runtime_error("cannot create the token key file: " + file.errorString().toStdString());
    }
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (file.write(key) != kKeySize || !file.commit()) {
        throw std::runtime_error("cannot write the token key file: " + file.errorString().toStdString());
    }
    return key;
}

} // namespace

KeyFileTokenProtector::KeyFileTokenProtector(QString keyFilePath) : m_keyFilePath(std::move(keyFilePath)) {}

QString KeyFileTokenProtector::defaultKeyFilePath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/pelodex/token.key");
}

QString KeyFileTokenProtector::protect(const QString& secret) {
    auto key = readKey(m_keyFilePath);
    if (!key) {
        key = makeKey(m_keyFilePath);
    }
    const QByteArray plain = secret.toUtf8();
    QByteArray nonce(kNonceSize, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(nonce.data()), kNonceSize) != 1) {
        throw std::runtime_error("no random bytes for the token nonce");
    }
    QByteArray sealed(plain.size(), '\0');
    QByteArray tag(kTagSize, '\0');
    CipherContext c;
    int len = 0;
    int total = 0;
    const auto* keyBytes = reinterpret_cast<const unsigned char*>(key->constData());
    const auto* nonceBytes = reinterpret_cast<const unsigned char*>(nonce.constData());
    if (!c.ctx || EVP_EncryptInit_ex(c.ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
        EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_IVLEN, kNonceSize, nullptr) != 1 ||
        EVP_EncryptInit_ex(c.ctx, nullptr, nullptr, keyBytes, nonceBytes) != 1 ||
        EVP_EncryptUpdate(c.ctx, nullptr, &len, reinterpret_cast<const unsigned char*>(kAad),
                          sizeof kAad - 1) != 1 ||
        EVP_EncryptUpdate(c.ctx, reinterpret_cast<unsigned char*>(sealed.data()), &len,
                          reinterpret_cast<const unsigned char*>(plain.constData()),
                          static_cast<int>(plain.size())) != 1) {
        throw std::runtime_error("the token cannot be protected");
    }
    total = len;
    if (EVP_EncryptFinal_ex(c.ctx, reinterpret_cast<unsigned char*>(sealed.data()) + total, &len) != 1 ||
        EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_GET_TAG, kTagSize, tag.data()) != 1) {
        throw std::runtime_error("the token cannot be protected");
    }
    sealed.resize(total + len);
    return kAesPrefix + QString::fromLatin1((nonce + sealed + tag).toBase64());
}

std::optional<QString> KeyFileTokenProtector::unprotect(const QString& stored) {
    if (!stored.startsWith(kAesPrefix)) {
        return std::nullopt;
    }
    const auto key = readKey(m_keyFilePath);
    if (!key) {
        return std::nullopt;
    }
    const QByteArray blob = QByteArray::fromBase64(stored.mid(kAesPrefix.size()).toLatin1());
    if (blob.size() < kNonceSize + kTagSize) {
        return std::nullopt;
    }
    const QByteArray nonce = blob.left(kNonceSize);
    QByteArray tag = blob.right(kTagSize);
    const QByteArray sealed = blob.mid(kNonceSize, blob.size() - kNonceSize - kTagSize);
    QByteArray plain(sealed.size(), '\0');
    CipherContext c;
    int len = 0;
    const auto* keyBytes = reinterpret_cast<const unsigned char*>(key->constData());
    const auto* nonceBytes = reinterpret_cast<const unsigned char*>(nonce.constData());
    if (!c.ctx || EVP_DecryptInit_ex(c.ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
        EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_IVLEN, kNonceSize, nullptr) != 1 ||
        EVP_DecryptInit_ex(c.ctx, nullptr, nullptr, keyBytes, nonceBytes) != 1 ||
        EVP_DecryptUpdate(c.ctx, nullptr, &len, reinterpret_cast<const unsigned char*>(kAad),
                          sizeof kAad - 1) != 1 ||
        EVP_DecryptUpdate(c.ctx, reinterpret_cast<unsigned char*>(plain.data()), &len,
                          reinterpret_cast<const unsigned char*>(sealed.constData()),
                          static_cast<int>(sealed.size())) != 1) {
        return std::nullopt;
    }
    const int total = len;
    if (EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_TAG, kTagSize, tag.data()) != 1 ||
        EVP_DecryptFinal_ex(c.ctx, reinterpret_cast<unsigned char*>(plain.data()) + total, &len) != 1) {
        return std::nullopt;
    }
    plain.resize(total + len);
    return QString::fromUtf8(plain);
}

std::unique_ptr<TokenProtector> TokenProtector::createDefault() {
    return std::make_unique<KeyFileTokenProtector>(KeyFileTokenProtector::defaultKeyFilePath());
}

#endif

} // namespace kit
