// SPDX-License-Identifier: Apache-2.0
#pragma once

// The TLS settings of a network port reached through rfc2217+tls://: whom
// to trust for the server's identity and what to show when the server asks
// who we are. They come from radioset-cli's --tls-* options or from the
// lines of a port file after its address (see port_file.h).

#include <QByteArray>
#include <QList>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QString>
#include <QStringView>

#include <optional>
#include <utility>
#include <vector>

namespace radioset {

struct TlsOptions {
    // PEM file of the certificate authorities that may vouch for the
    // server, in place of the system's store.
    QString caFile;
    // The SHA-256 fingerprint of the server's own certificate, as given
    // ("AB:CD:..." or plain hex). With a pin, neither the issuer nor the
    // name is checked: the certificate is the identity. Its validity
    // period still is.
    QString pin;
    // PEM files of the client certificate (its chain may follow it) and its
    // unencrypted key, for servers that ask for one.
    QString certFile;
    QString keyFile;

    bool given() const { return !caFile.isEmpty() || !pin.isEmpty() || !certFile.isEmpty() || !keyFile.isEmpty(); }
    // Each setting this one leaves empty taken from `defaults`.
    TlsOptions over(const TlsOptions& defaults) const;

    // The setting of a port file line, "tls-ca=PATH" and so on; a relative
    // path is taken from `folder`. False, with the reason in `problem`, for
    // a key that is none of tls-ca, tls-pin, tls-cert, tls-key.
    bool set(const QString& key, const QString& value, const QString& folder, QString& problem);
};

// The 32 bytes of a SHA-256 fingerprint written as hex, with or without a
// colon between the bytes, in either letter case; nothing for anything else.
[[nodiscard]] std::optional<QByteArray> ParsePin(QStringView text);
// "AB:CD:...", as openssl x509 -fingerprint -sha256 prints it.
QString PinText(const QByteArray& digest);
// The SHA-256 fingerprint of a certificate.
QByteArray CertificatePin(const QSslCertificate& certificate);

// The settings read and checked, ready for a socket.
struct TlsCredentials {
    QList<QSslCertificate> authorities; // empty: the system's store
    std::optional<QByteArray> pin;
    QList<QSslCertificate> chain; // the client certificate first
    QSslKey key;

    // A client configuration: TLS 1.2 or later, the peer verified.
    QSslConfiguration configuration() const;
};

// Reads every file the options name and checks that they fit together (a
// certificate with its key, a pin that is a SHA-256). Throws
// radioset::Exception naming the setting and the file that is wrong.
TlsCredentials LoadTlsCredentials(const TlsOptions& options);

// A server's certificate (and chain) and key, with an optional CA that a
// client's certificate must be signed by. Throws radioset::Exception naming
// the file that is wrong.
QSslConfiguration LoadTlsServerConfiguration(const QString& certFile, const QString& keyFile,
                                             const QString& clientCaFile);

} // namespace radioset
