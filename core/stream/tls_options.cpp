// SPDX-License-Identifier: Apache-2.0
#include "core/stream/tls_options.h"

#include "core/base/exceptions.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSslSocket>

namespace radioset {

namespace {

// Certificates and keys are a few KiB; a path that names something else
// entirely (a disk image, a device) is not read whole.
constexpr qint64 MaxCredentialFile = qint64{1024} * 1024;

// Checks, in order, that the file exists, is a file, opens and is at most 1 MiB, throwing an
// Exception with the setting's name for the first that fails.
QByteArray ReadCredentialFile(const QString& setting, const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists())
        throw Exception(QCoreApplication::translate("NetworkPort", "%1: %2 does not exist").arg(setting, path));
    if (!info.isFile())
        throw Exception(QCoreApplication::translate("NetworkPort", "%1: %2 is not a file").arg(setting, path));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(QCoreApplication::translate("NetworkPort", "%1: cannot read %2: %3")
                            .arg(setting, path, file.errorString()));
    // Oversized files are rejected, not truncated: exactly 1 MiB is read, one byte more throws.
    if (file.size() > MaxCredentialFile)
        throw Exception(QCoreApplication::translate("NetworkPort", "%1: %2 is too big for a certificate or key")
                            .arg(setting, path));
    // The read is capped again in case the file grew after size().
    return file.read(MaxCredentialFile);
}

QList<QSslCertificate> ReadCertificates(const QString& setting, const QString& path)
{
    const QByteArray data = ReadCredentialFile(setting, path);
    // DER is tried only when PEM finds nothing, so a PEM file is never parsed as DER.
    QList<QSslCertificate> certificates = QSslCertificate::fromData(data, QSsl::Pem);
    if (certificates.isEmpty())
        certificates = QSslCertificate::fromData(data, QSsl::Der);
    // Null entries are removed before the emptiness check, so a file of unparsable blocks throws.
    certificates.removeIf([](const QSslCertificate& c) { return c.isNull(); });
    if (certificates.isEmpty())
        throw Exception(
            QCoreApplication::translate("NetworkPort", "%1: %2 holds no certificate (PEM or DER)").arg(setting, path));
    return certificates;
}

QSslKey ReadKey(const QString& setting, const QString& path)
{
    const QByteArray data = ReadCredentialFile(setting, path);
    // Six attempts, three algorithms times two encodings, and the first non-null key wins; no
    // passphrase is given, so an encrypted key never loads and ends in the throw below.
    for (const QSsl::KeyAlgorithm algorithm : {QSsl::Rsa, QSsl::Ec, QSsl::Dsa}) {
        for (const QSsl::EncodingFormat format : {QSsl::Pem, QSsl::Der}) {
            QSslKey key(data, algorithm, format, QSsl::PrivateKey);
            if (!key.isNull())
                return key;
        }
    }
    throw Exception(
        QCoreApplication::translate("NetworkPort", "%1: %2 holds no private key that can be read without a passphrase")
            .arg(setting, path));
}

} // namespace

// Each empty field takes the default's value; an empty field cannot clear a default that is set.
TlsOptions TlsOptions::over(const TlsOptions& defaults) const
{
    TlsOptions merged = *this;
    if (merged.caFile.isEmpty())
        merged.caFile = defaults.caFile;
    if (merged.pin.isEmpty())
        merged.pin = defaults.pin;
    if (merged.certFile.isEmpty())
        merged.certFile = defaults.certFile;
    if (merged.keyFile.isEmpty())
        merged.keyFile = defaults.keyFile;
    return merged;
}

// Relative paths resolve against folder; the pin is kept as raw text and only checked in
// LoadTlsCredentials. On an unknown key no field changes, problem is set and the result is false.
bool TlsOptions::set(const QString& key, const QString& value, const QString& folder, QString& problem)
{
    // An empty value clears the path instead of naming folder itself.
    const auto path = [&] { return value.isEmpty() ? QString() : QDir(folder).absoluteFilePath(value); };
    if (key == QLatin1String("tls-ca"))
        caFile = path();
    else if (key == QLatin1String("tls-pin"))
        pin = value;
    else if (key == QLatin1String("tls-cert"))
        certFile = path();
    else if (key == QLatin1String("tls-key"))
        keyFile = path();
    else {
        problem =
            QCoreApplication::translate("NetworkPort", "unknown setting \"%1\" (tls-ca, tls-pin, tls-cert or tls-key)")
                .arg(key);
        return false;
    }
    return true;
}

std::optional<QByteArray> ParsePin(QStringView text)
{
    QString hex = text.trimmed().toString();
    const bool colons = hex.contains(u':');
    if (colons) {
        // Every byte two digits, as openssl prints it: "A:BC" is a typo, not a pin.
        const QStringList bytes = hex.split(u':');
        // Example: 32 two-digit groups join into 64 digits; "AB:C:DE" fails here.
        for (const QString& b : bytes)
            if (b.size() != 2)
                return std::nullopt;
        hex = bytes.join(QString());
    }
    // 64 hex digits make 32 bytes, the length of a SHA-256 digest; 31 colon groups give 62 and
    // fail.
    if (hex.size() != 64)
        return std::nullopt;
    // QByteArray::fromHex skips invalid characters silently, so every digit is checked first.
    for (const QChar c : hex)
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F')))
            return std::nullopt;
    return QByteArray::fromHex(hex.toLatin1());
}

QString PinText(const QByteArray& digest)
{
    // Uppercase colon-separated pairs, a form ParsePin takes back to the same 32 bytes.
    return QString::fromLatin1(digest.toHex(':').toUpper());
}

QByteArray CertificatePin(const QSslCertificate& certificate)
{
    // The digest covers the whole certificate, not only its public key.
    return certificate.digest(QCryptographicHash::Sha256);
}

QSslConfiguration TlsCredentials::configuration() const
{
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setProtocol(QSsl::TlsV1_2OrLater);
    configuration.setPeerVerifyMode(QSslSocket::VerifyPeer);
    // The server's session tickets are how a TLS 1.3 client learns that
    // the server took its side of the handshake; they stay in memory.
    configuration.setSslOption(QSsl::SslOptionDisableSessionPersistence, false);
    // Without authorities the default configuration's CA list stays in force.
    if (!authorities.isEmpty())
        configuration.setCaCertificates(authorities);
    if (!chain.isEmpty()) {
        configuration.setLocalCertificateChain(chain);
        // The key is set only with a chain; LoadTlsCredentials loads both or neither.
        configuration.setPrivateKey(key);
    }
    return configuration;
}

TlsCredentials LoadTlsCredentials(const TlsOptions& options)
{
    TlsCredentials credentials;
    if (!options.pin.isEmpty()) {
        // The pin is parsed before the conflict with tls-ca is checked, so a malformed pin is
        // reported first.
        credentials.pin = ParsePin(options.pin);
        if (!credentials.pin)
            throw Exception(QCoreApplication::translate(
                                "NetworkPort", "tls-pin: \"%1\" is not a SHA-256 fingerprint (64 hex digits, with or "
                                               "without colons)")
                                .arg(options.pin));
        if (!options.caFile.isEmpty())
            throw Exception(QCoreApplication::translate(
                "NetworkPort", "tls-pin and tls-ca exclude each other: a pin names the one certificate "
                               "to trust"));
    }
    if (!options.caFile.isEmpty())
        credentials.authorities = ReadCertificates(QStringLiteral("tls-ca"), options.caFile);
    // Cert and key must come together, and the message names the one that is missing.
    if (options.certFile.isEmpty() != options.keyFile.isEmpty())
        throw Exception(
            options.certFile.isEmpty()
                ? QCoreApplication::translate("NetworkPort",
                                              "tls-key needs tls-cert: the client certificate that goes with the key")
                : QCoreApplication::translate("NetworkPort",
                                              "tls-cert needs tls-key: the client certificate's private key"));
    if (!options.certFile.isEmpty()) {
        credentials.chain = ReadCertificates(QStringLiteral("tls-cert"), options.certFile);
        credentials.key = ReadKey(QStringLiteral("tls-key"), options.keyFile);
        // front() is the first certificate in the file, never missing since ReadCertificates
        // throws on none; an EC key with an RSA certificate, for example, is rejected.
        if (credentials.chain.front().publicKey().algorithm() != credentials.key.algorithm())
            throw Exception(
                QCoreApplication::translate("NetworkPort", "tls-key: %1 is not the key of the certificate in %2")
                    .arg(options.keyFile, options.certFile));
    }
    return credentials;
}

QSslConfiguration LoadTlsServerConfiguration(const QString& certFile, const QString& keyFile,
                                             const QString& clientCaFile)
{
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setProtocol(QSsl::TlsV1_2OrLater);
    configuration.setLocalCertificateChain(ReadCertificates(QStringLiteral("tls-cert"), certFile));
    configuration.setPrivateKey(ReadKey(QStringLiteral("tls-key"), keyFile));
    // With no client CA any client is accepted without a certificate; with one, its certificates
    // replace the default CAs and the client must present a certificate they verify.
    if (clientCaFile.isEmpty()) {
        configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    } else {
        configuration.setCaCertificates(ReadCertificates(QStringLiteral("tls-client-ca"), clientCaFile));
        configuration.setPeerVerifyMode(QSslSocket::VerifyPeer);
    }
    return configuration;
}

} // namespace radioset
