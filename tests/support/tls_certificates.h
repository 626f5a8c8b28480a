// SPDX-License-Identifier: Apache-2.0
#pragma once

// Keys and certificates for one test, made with the openssl command in a
// folder of their own, all for 127.0.0.1 unless the name says otherwise:
//   ca           a certificate authority
//   server       signed by ca
//   wrong-name   signed by ca, for wrong.example
//   expired      signed by ca, valid only in January 2020
//   self         self-signed
//   client-ca    the authority a server takes client certificates from
//   client       a client certificate signed by client-ca
//   stranger     a client certificate signed by ca, which such a server
//                does not know
// Each NAME has NAME.pem and, but for the authorities' use, NAME.key.

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace radioset::test {

// Runs the openssl command in its own temporary folder, one call per file, and records the first
// failure in error_; a test checks error() before using any path, since after a failure the later
// files simply do not exist. The files go with the object, because QTemporaryDir removes its
// folder when destroyed.
class TlsCertificates {
public:
    // The && chain at the end makes the files in order. It makes both authorities first because
    // signedBy and expired need the issuer's key and pem already on disk. It stops at the first
    // openssl call that fails, which has already set error_.
    TlsCertificates()
    {
        // Without a folder every path() would point nowhere, so nothing is made and the reason is
        // kept.
        if (!dir_.isValid()) {
            error_ = QStringLiteral("no temporary folder");
            return;
        }
        QFile config(path(QStringLiteral("openssl.cnf")));
        if (!config.open(QIODevice::WriteOnly)) {
            error_ = QStringLiteral("cannot write openssl.cnf");
            return;
        }
        // One file serves both tools. With prompt = no and an empty [dn], -subj alone names each
        // certificate. The *_ext sections are picked by -extensions. [ca], [test_ca] and [any] are
        // read only by openssl ca in expired(). %1 becomes the folder, so the CA's database and
        // new certificates land beside the others.
        config.write(QStringLiteral("[req]\n"
                                    "distinguished_name = dn\n"
                                    "prompt = no\n"
                                    "[dn]\n"
                                    "[ca_ext]\n"
                                    "basicConstraints = critical,CA:TRUE\n"
                                    "keyUsage = critical,keyCertSign,cRLSign\n"
                                    "subjectKeyIdentifier = hash\n"
                                    "[server_ext]\n"
                                    "basicConstraints = CA:FALSE\n"
                                    "subjectAltName = IP:127.0.0.1\n"
                                    "extendedKeyUsage = serverAuth\n"
                                    "[wrong_ext]\n"
                                    "basicConstraints = CA:FALSE\n"
                                    "subjectAltName = DNS:wrong.example\n"
                                    "extendedKeyUsage = serverAuth\n"
                                    "[client_ext]\n"
                                    "basicConstraints = CA:FALSE\n"
                                    "extendedKeyUsage = clientAuth\n"
                                    "[ca]\n"
                                    "default_ca = test_ca\n"
                                    "[test_ca]\n"
                                    "database = %1/index.txt\n"
                                    "new_certs_dir = %1\n"
                                    "serial = %1/serial\n"
                                    "default_md = sha256\n"
                                    "policy = any\n"
                                    "unique_subject = no\n"
                                    "[any]\n"
                                    "commonName = supplied\n")
                         .arg(dir_.path())
                         .toUtf8());
        config.close();
        QFile index(path(QStringLiteral("index.txt")));
        QFile serial(path(QStringLiteral("serial")));
        // openssl ca in expired() keeps its database in index.txt and takes the next serial number
        // from serial. The index is created empty; the serial file gets a starting value.
        if (!index.open(QIODevice::WriteOnly) || !serial.open(QIODevice::WriteOnly)) {
            error_ = QStringLiteral("cannot write the CA's database");
            return;
        }
        serial.write("10\n");
        serial.close();
        index.close();

        (void)(authority(QStringLiteral("ca"), QStringLiteral("Radioset Test CA")) &&
               authority(QStringLiteral("client-ca"), QStringLiteral("Radioset Test Client CA")) &&
               signedBy(QStringLiteral("server"), QStringLiteral("127.0.0.1"), QStringLiteral("ca"),
                        QStringLiteral("server_ext")) &&
               signedBy(QStringLiteral("wrong-name"), QStringLiteral("wrong.example"), QStringLiteral("ca"),
                        QStringLiteral("wrong_ext")) &&
               signedBy(QStringLiteral("client"), QStringLiteral("radioset client"), QStringLiteral("client-ca"),
                        QStringLiteral("client_ext")) &&
               signedBy(QStringLiteral("stranger"), QStringLiteral("radioset stranger"), QStringLiteral("ca"),
                        QStringLiteral("client_ext")) &&
               expired() &&
               openssl({"req", "-x509", "-config", cnf(), "-extensions", "server_ext", "-newkey", "ec",
                        "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-days", "2", "-subj", "/CN=127.0.0.1",
                        "-keyout", path(QStringLiteral("self.key")), "-out", path(QStringLiteral("self.pem"))}));
    }

    // Empty when every file was made.
    QString error() const { return error_; }
    // Builds the name of any file in the folder, the .csr requests and openssl.cnf included.
    // Neither this nor pem() or key() checks that the file was made; error() is what tells.
    QString path(const QString& name) const { return dir_.filePath(name); }
    QString pem(const QString& name) const { return path(name + QStringLiteral(".pem")); }
    QString key(const QString& name) const { return path(name + QStringLiteral(".key")); }
    // The SHA-256 fingerprint as openssl prints it: "AB:CD:...".
    QString pin(const QString& name)
    {
        QByteArray out;
        // openssl prints one line of the form label=fingerprint. section(u'=', 1) keeps what
        // follows the first '='. On failure it returns empty, and error_ holds the reason, which
        // is why pin is not const.
        if (!openssl({"x509", "-in", pem(name), "-noout", "-fingerprint", "-sha256"}, &out))
            return {};
        return QString::fromLatin1(out.trimmed()).section(u'=', 1);
    }

private:
    QString cnf() const { return path(QStringLiteral("openssl.cnf")); }

    // A timeout after 60 s, a crash and a nonzero exit code all count as failure. Each overwrites
    // error_ with the arguments and openssl's stderr. Standard output is read only when the caller
    // asks for it.
    bool openssl(const QStringList& arguments, QByteArray* out = nullptr)
    {
        QProcess process;
        process.start(QStringLiteral("openssl"), arguments);
        if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit ||
            process.exitCode() != 0) {
            error_ = QStringLiteral("openssl %1 failed: %2 %3")
                         .arg(arguments.join(u' '), process.errorString(),
                              QString::fromLocal8Bit(process.readAllStandardError()));
            return false;
        }
        if (out)
            *out = process.readAllStandardOutput();
        return true;
    }

    // Makes a new EC key on prime256v1, unencrypted (-nodes), into NAME.key, and a request
    // NAME.csr with CN=subject. signedBy and expired then turn the request into NAME.pem.
    bool request(const QString& name, const QString& subject)
    {
        return openssl({"req", "-new", "-config", cnf(), "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                        "-nodes", "-subj", QStringLiteral("/CN=") + subject, "-keyout", key(name), "-out",
                        path(name + QStringLiteral(".csr"))});
    }

    // A self-signed certificate carrying ca_ext, so it may sign others, valid for 2 days; NAME.key
    // and NAME.pem are what signedBy later passes as -CAkey and -CA.
    bool authority(const QString& name, const QString& subject)
    {
        return openssl({"req", "-x509", "-config", cnf(), "-extensions", "ca_ext", "-newkey", "ec", "-pkeyopt",
                        "ec_paramgen_curve:prime256v1", "-nodes", "-days", "2", "-subj", QStringLiteral("/CN=") + subject,
                        "-keyout", key(name), "-out", pem(name)});
    }

    bool signedBy(const QString& name, const QString& subject, const QString& issuer, const QString& extensions)
    {
        return request(name, subject) &&
               openssl({"x509", "-req", "-in", path(name + QStringLiteral(".csr")), "-CA", pem(issuer), "-CAkey",
                        key(issuer), "-CAcreateserial", "-days", "2", "-extfile", cnf(), "-extensions", extensions,
                        "-out", pem(name)});
    }

    // openssl x509 only counts days from now; openssl ca takes dates.
    bool expired()
    {
        // -batch answers openssl ca's confirmation prompts. -notext keeps the pem to the
        // certificate alone. The fixed start and end dates lie wholly in the past, so the
        // certificate is expired whenever the test runs; it is signed by ca with server_ext like
        // server.pem.
        return request(QStringLiteral("expired"), QStringLiteral("127.0.0.1")) &&
               openssl({"ca", "-batch", "-config", cnf(), "-cert", pem(QStringLiteral("ca")), "-keyfile",
                        key(QStringLiteral("ca")), "-in", path(QStringLiteral("expired.csr")), "-out",
                        pem(QStringLiteral("expired")), "-startdate", "20200101000000Z", "-enddate",
                        "20200131000000Z", "-extfile", cnf(), "-extensions", "server_ext", "-notext"});
    }

    QTemporaryDir dir_;
    // Only the latest failure is kept; it stays empty when every step succeeded.
    QString error_;
};

} // namespace radioset::test
