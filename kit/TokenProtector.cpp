/*
 * Turns a token into a text that can be stored, a prefix naming the method followed by Base64, and
 * back again. Windows builds leave the encryption to DPAPI; the others use AES-256-GCM with a
 * random key kept in a private file. In both, protect throws when it fails, while unprotect gives
 * nothing for a text it cannot open. Only protect creates a key file, and tokens sealed with an
 * earlier key cannot be opened once that key is replaced.
 */
#include "TokenProtector.h"

#include "kit/DebugLog.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#ifdef Q_OS_WIN
#include "kit/win/Dpapi.h"
#else
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <unistd.h>
#endif

namespace kit {

#ifdef Q_OS_WIN

namespace {

// Part of the stored form: unprotect refuses a text that starts otherwise, so changing it makes
// the tokens already stored unreadable.
const QLatin1String kDpapiPrefix("pelodex:dpapi:v1:");

class DpapiTokenProtector final : public TokenProtector {
public:
    QString protect(const QString& secret) override {
        const QByteArray plain = secret.toUtf8();
        const auto sealed =
            win::dpapiProtect(std::string_view(plain.constData(), plain.size()), L"pelodex token");
        // Throwing here means that the plain secret is never returned in place of a sealed one.
        if (!sealed) {
            throw std::runtime_error("the token cannot be protected");
        }
        const QByteArray bytes(sealed->data(), static_cast<qsizetype>(sealed->size()));
        return kDpapiPrefix + QString::fromLatin1(bytes.toBase64());
    }

    std::optional<QString> unprotect(const QString& stored) override {
        if (!stored.startsWith(kDpapiPrefix)) {
            return std::nullopt;
        }
        // fromBase64 skips characters that are not Base64, so a damaged text is not noticed here
        // but when the bytes are unsealed.
        const QByteArray sealed = QByteArray::fromBase64(stored.mid(kDpapiPrefix.size()).toLatin1());
        const auto plain = win::dpapiUnprotect(std::string_view(sealed.constData(), sealed.size()));
        if (!plain) {
            return std::nullopt;
        }
        return QString::fromUtf8(plain->data(), static_cast<qsizetype>(plain->size()));
    }
};

} // namespace

std::unique_ptr<TokenProtector> TokenProtector::createDefault() {
    return std::make_unique<DpapiTokenProtector>();
}

#else

namespace {

const QLatin1String kAesPrefix("pelodex:aesgcm:v1:");
// The three sizes fix the layout of the stored bytes as well as the key file's length; a change to
// any of them cuts existing data in the wrong places or rejects the key.
constexpr int kKeySize = 32;
constexpr int kNonceSize = 12;
constexpr int kTagSize = 16;
// Authenticated together with the token but neither encrypted nor stored. Both directions must
// pass the same bytes, without the closing zero, or the tag does not match.
const char kAad[] = "pelodex access token";

// Frees the context on every way out, exceptions included. The allocation may give null, which is
// why both users test ctx before the first call.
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
    // Failing to tighten the permissions is only logged, and the key is still used.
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
    // Only the exact length is accepted: a file of 31 bytes counts as no key, and the next protect
    // replaces it.
    if (key.size() != kKeySize) {
        debugLog(QStringLiteral("WRN: token key file %1 is damaged (%2 bytes instead of %3)")
                     .arg(path)
                     .arg(key.size())
                     .arg(kKeySize));
        return std::nullopt;
    }
    return key;
}

// Gives the key that is on disk at the end, which is not always the one generated here. Nothing is
// returned before a key file is in place; failing that, it throws.
QByteArray makeKey(const QString& path) {
    QByteArray key(kKeySize, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(key.data()), kKeySize) != 1) {
        throw std::runtime_error("no random bytes for the token key");
    }
    // The result of mkpath is not needed, because without the folder the temporary file cannot be
    // opened and that throws.
    const QFileInfo info(path);
    QDir().mkpath(info.absolutePath());
    QFile::setPermissions(info.absolutePath(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // Written whole to a private temporary file beside it, flushed to disk,
    // then linked into place: a token protected with this key never outlives
    // the key on disk. The link fails when a key is there already (another
    // process made one first); that key is used, so all agree on one.
    QTemporaryFile file(path + QStringLiteral(".XXXXXX"));
    if (!file.open()) {
        throw std::runtime_error("cannot create the token key file: " + file.errorString().toStdString());
    }
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // The order matters: flush passes Qt's own buffer to the system, and only then can fsync bring
    // those bytes to disk.
    if (file.write(key) != kKeySize || !file.flush() || ::fsync(file.handle()) != 0) {
        throw std::runtime_error("cannot write the token key file: " + file.errorString().toStdString());
    }
    const QByteArray from = QFile::encodeName(file.fileName());
    const QByteArray to = QFile::encodeName(path);
    // Unlike rename, link never replaces an existing file. After it succeeds both names lead to
    // the same data, so the automatic removal of the temporary name leaves the key in place.
    if (::link(from.constData(), to.constData()) == 0) {
        return key;
    }
    // Saved at once, since the calls that follow may change errno.
    const int linkError = errno;
    if (linkError == EEXIST) {
        if (auto existing = readKey(path)) {
            return *existing;
        }
        // The key there is damaged: nothing can be opened with it anyway.
        if (::rename(from.constData(), to.constData()) == 0) {
            // The temporary name is gone after the rename, so there is nothing left to remove.
            file.setAutoRemove(false);
            return key;
        }
    }
    throw std::runtime_error("cannot create the token key file " + path.toStdString() + ": " +
                             std::strerror(linkError == EEXIST ? errno : linkError));
}

} // namespace

// Only keeps the path; the file is first touched by protect or unprotect.
KeyFileTokenProtector::KeyFileTokenProtector(QString keyFilePath) : m_keyFilePath(std::move(keyFilePath)) {}

QString KeyFileTokenProtector::defaultKeyFilePath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/pelodex/token.key");
}

// Takes the key from the file, or makes one when it is absent or unusable, and seals the secret's
// UTF-8 bytes under a new nonce.
QString KeyFileTokenProtector::protect(const QString& secret) {
    auto key = readKey(m_keyFilePath);
    if (!key) {
        key = makeKey(m_keyFilePath);
    }
    const QByteArray plain = secret.toUtf8();
    // GCM loses its protection when a nonce is used twice with one key, so each call draws a new
    // one. The same secret therefore gives a different text each time. The nonce is not secret and
    // is stored in front.
    QByteArray nonce(kNonceSize, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(nonce.data()), kNonceSize) != 1) {
        throw std::runtime_error("no random bytes for the token nonce");
    }
    // GCM adds no padding, so the sealed bytes are as many as the plain ones.
    QByteArray sealed(plain.size(), '\0');
    QByteArray tag(kTagSize, '\0');
    CipherContext c;
    int len = 0;
    int total = 0;
    const auto* keyBytes = reinterpret_cast<const unsigned char*>(key->constData());
    const auto* nonceBytes = reinterpret_cast<const unsigned char*>(nonce.constData());
    // The order is fixed: choose the cipher, set the nonce length, then give key and nonce, then
    // the extra authenticated text (no output buffer), then the secret. The chain stops at the
    // first call that fails.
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
    // The tag can be read only after the final call, which completes it; in GCM that call adds no
    // bytes.
    if (EVP_EncryptFinal_ex(c.ctx, reinterpret_cast<unsigned char*>(sealed.data()) + total, &len) != 1 ||
        EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_GET_TAG, kTagSize, tag.data()) != 1) {
        throw std::runtime_error("the token cannot be protected");
    }
    sealed.resize(total + len);
    // Stored as nonce, sealed bytes, tag. A token of 40 bytes gives 12 + 40 + 16 = 68 bytes, which
    // are 92 Base64 characters after the prefix.
    return kAesPrefix + QString::fromLatin1((nonce + sealed + tag).toBase64());
}

std::optional<QString> KeyFileTokenProtector::unprotect(const QString& stored) {
    if (!stored.startsWith(kAesPrefix)) {
        return std::nullopt;
    }
    // No key is made here, as a new one could not open what an earlier one sealed.
    const auto key = readKey(m_keyFilePath);
    if (!key) {
        return std::nullopt;
    }
    const QByteArray blob = QByteArray::fromBase64(stored.mid(kAesPrefix.size()).toLatin1());
    // At least 28 bytes are needed, which is what an empty secret gives. This also keeps the
    // length of the middle part below from being negative.
    if (blob.size() < kNonceSize + kTagSize) {
        return std::nullopt;
    }
    // Cuts the layout that protect wrote: of 68 bytes, 0 to 11 are the nonce, 12 to 51 the sealed
    // token and 52 to 67 the tag.
    const QByteArray nonce = blob.left(kNonceSize);
    QByteArray tag = blob.right(kTagSize);
    const QByteArray sealed = blob.mid(kNonceSize, blob.size() - kNonceSize - kTagSize);
    QByteArray plain(sealed.size(), '\0');
    CipherContext c;
    int len = 0;
    const auto* keyBytes = reinterpret_cast<const unsigned char*>(key->constData());
    const auto* nonceBytes = reinterpret_cast<const unsigned char*>(nonce.constData());
    // Mirrors the order in protect. The bytes this writes to `plain` are not yet verified and must
    // not be used before the final call below has succeeded.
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
    // The expected tag must be set before the final call, which compares it. A different key,
    // nonce or authenticated text, or a changed sealed byte, makes it fail, and the decrypted
    // bytes are dropped.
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
