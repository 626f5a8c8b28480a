// SPDX-License-Identifier: Apache-2.0
#pragma once

// Debian's ser2net, started for one test on 127.0.0.1 with an RFC 2217
// accepter in front of one serial device, and stopped with it.

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

namespace radioset::test {

class Ser2Net {
public:
    // Starts ser2net for device (a tty or pty slave) at 9600n81; address()
    // is empty and error() says why when it did not come up within 5 s.
    explicit Ser2Net(const QString& device)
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
                                  "  accepter: telnet(rfc2217),tcp,127.0.0.1,%1\n"
                                  "  connector: serialdev,%2,9600n81,local\n"
                                  "  options:\n"
                                  "    chardelay: false\n")
                       .arg(port)
                       .arg(device)
                       .toUtf8());
        file.close();
        process_.setProcessChannelMode(QProcess::MergedChannels);
        // -n: stay in the foreground; -u: no UUCP lock files left behind.
        process_.start(program, {QStringLiteral("-n"), QStringLiteral("-u"), QStringLiteral("-P"),
                                 dir_.filePath(QStringLiteral("ser2net.pid")), QStringLiteral("-c"), config});
        if (!process_.waitForStarted(5000)) {
            error_ = process_.errorString();
            return;
        }
        // Ready once it accepts; the probe connection is let go at once.
        const QDeadlineTimer deadline(5000);
        while (!deadline.hasExpired() && process_.state() == QProcess::Running) {
            QTcpSocket probe;
            probe.connectToHost(QHostAddress::LocalHost, port);
            if (probe.waitForConnected(200)) {
                probe.abort();
                address_ = QStringLiteral("rfc2217://127.0.0.1:%1").arg(port);
                // ser2net finishes with the probe before it takes the next client.
                QThread::msleep(50);
                return;
            }
            QThread::msleep(20);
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
    QTemporaryDir dir_;
    QProcess process_;
    QString address_;
    QString error_;
};

} // namespace radioset::test
