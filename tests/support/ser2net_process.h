// SPDX-License-Identifier: Apache-2.0
#pragma once

// Debian's ser2net, started for one test on 127.0.0.1 with an RFC 2217
// accepter in front of one serial device, and stopped with it.

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QList>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>

namespace radioset::test {

class Ser2Net {
public:
    // Starts ser2net for device (a tty or pty slave) at 9600n81; address()
    // is empty and error() says why when it did not come up within 30 s.
    // With ssl, the options of its ssl layer ("key=FILE,cert=FILE"), it
    // serves inside TLS at an rfc2217+tls:// address.
    explicit Ser2Net(const QString& device, const QString& ssl = {})
    {
        const QString program = QStandardPaths::findExecutable(QStringLiteral("ser2net"),
                                                               {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/bin")});
        if (program.isEmpty()) {
            error_ = QStringLiteral("ser2net is not installed (apt-get install ser2net)");
            return;
        }
        // A free port, as far as one can tell before ser2net takes it.
        quint16 port = 0;
        {
            QTcpServer probe;
            probe.listen(QHostAddress::LocalHost, 0);
            port = probe.serverPort();
        }
        const QString config = dir_.filePath(QStringLiteral("ser2net.yaml"));
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly)) {
            error_ = QStringLiteral("cannot write %1").arg(config);
            return;
        }
        file.write(QStringLiteral("connection: &radioset\n"
                                  "  accepter: telnet(rfc2217),%3tcp,127.0.0.1,%1\n"
                                  "  connector: serialdev,%2,9600n81,local\n"
                                  "  options:\n"
                                  "    chardelay: false\n")
                       .arg(port)
                       .arg(device, ssl.isEmpty() ? QString() : QStringLiteral("ssl(%1),").arg(ssl))
                       .toUtf8());
        file.close();
        process_.setProcessChannelMode(QProcess::MergedChannels);
        // -n: stay in the foreground; -u: no UUCP lock files left behind.
        process_.start(program, {QStringLiteral("-n"), QStringLiteral("-u"), QStringLiteral("-P"),
                                 dir_.filePath(QStringLiteral("ser2net.pid")), QStringLiteral("-c"), config});
        if (!process_.waitForStarted(30000)) {
            error_ = process_.errorString();
            return;
        }
        // Ready once it listens. Looked up in the kernel's socket table, not
        // tried with a connection: ser2net serves one client at a time, and
        // a probe of ours would hold the place until ser2net let it go.
        const QDeadlineTimer deadline(30000);
        while (!deadline.hasExpired() && process_.state() == QProcess::Running) {
            if (Listening(port)) {
                address_ = QStringLiteral("%1://127.0.0.1:%2")
                               .arg(ssl.isEmpty() ? QStringLiteral("rfc2217") : QStringLiteral("rfc2217+tls"))
                               .arg(port);
                return;
            }
            QThread::msleep(10);
        }
        error_ = QStringLiteral("ser2net did not come up: %1").arg(QString::fromLocal8Bit(process_.readAll()));
    }

    ~Ser2Net()
    {
        if (process_.state() != QProcess::NotRunning) {
            process_.terminate();
            if (!process_.waitForFinished(3000)) {
                process_.kill();
                process_.waitForFinished(3000);
            }
        }
    }

    Ser2Net(const Ser2Net&) = delete;
    Ser2Net& operator=(const Ser2Net&) = delete;

    QString address() const { return address_; }
    QString error() const { return error_; }

private:
    // Whether a socket listens on 127.0.0.1:port (or on any IPv4 address).
    static bool Listening(quint16 port)
    {
        QFile table(QStringLiteral("/proc/net/tcp"));
        if (!table.open(QIODevice::ReadOnly))
            return false;
        const QByteArray suffix = ':' + QByteArray::number(port, 16).toUpper().rightJustified(4, '0');
        table.readLine(); // the heading
        for (QByteArray line = table.readLine(); !line.isEmpty(); line = table.readLine()) {
            const QList<QByteArray> fields = line.simplified().split(' ');
            // sl local_address rem_address st ...; 0A is LISTEN
            if (fields.size() > 3 && fields[3] == "0A" && fields[1].endsWith(suffix) &&
                (fields[1].startsWith("0100007F") || fields[1].startsWith("00000000")))
                return true;
        }
        return false;
    }

    QTemporaryDir dir_;
    QProcess process_;
    QString address_;
    QString error_;
};

} // namespace radioset::test
