// SPDX-License-Identifier: Apache-2.0
// The radioset-cli program with few descriptors: more ports than it may
// open at once still each get their result, and it raises its soft limit
// to the hard one.

#include "support/module_thread.h"

#include <gtest/gtest.h>

#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <vector>

using namespace radioset;
using radioset::test::ModuleThread;

namespace {

const QString Prlimit = QStringLiteral("/usr/bin/prlimit");

// radioset-cli under `prlimit --nofile=limits`.
QStringList Limited(const QString& limits, const QStringList& args)
{
    return QStringList{QStringLiteral("--nofile=") + limits, QStringLiteral(RADIOSET_CLI)} + args;
}

TEST(CliDescriptors, MorePortsThanDescriptorsEachGetTheirResult)
{
    if (!QFile::exists(Prlimit))
        GTEST_SKIP() << "needs prlimit (util-linux)";
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // Three modules among 300 ports, one of them last, so that it runs
    // after the others have had their turn; the rest lead nowhere.
    const std::vector<int> modulePorts{61, 62, 63};
    const std::vector<int> moduleAt{0, 150, 299};
    std::vector<std::unique_ptr<ModuleThread>> modules;
    for (const int port : modulePorts)
        modules.push_back(std::make_unique<ModuleThread>(ModuleThread::Medium::Pty, folder.path(), port));
    QStringList ports;
    for (int n = 0; n < 300; ++n)
        ports << folder.filePath(QStringLiteral("nothing-%1").arg(n));
    for (std::size_t m = 0; m < modulePorts.size(); ++m)
        ports[moduleAt[m]] = QStringLiteral("COM%1").arg(modulePorts[m]);

    // Limits as a shell's `ulimit -n` leaves them, and one that leaves no
    // room for a port's thread beside what the program keeps for itself:
    // the ports then run one after another on the main thread.
    for (const char* limits : {"256:256", "36:36"}) {
        SCOPED_TRACE(limits);
        QStringList args{QStringLiteral("get"), QStringLiteral("--json"), QStringLiteral("--link-folder"), folder.path()};
        for (const QString& p : ports)
            args << QStringLiteral("--port") << p;
        QProcess cli;
        cli.start(Prlimit, Limited(QLatin1String(limits), args));
        ASSERT_TRUE(cli.waitForFinished(120000));
        const QString err = QString::fromUtf8(cli.readAllStandardError());
        ASSERT_EQ(cli.exitStatus(), QProcess::NormalExit) << err.right(2000).toStdString();
        EXPECT_EQ(cli.exitCode(), 3) << err.right(2000).toStdString();
        const QJsonDocument document = QJsonDocument::fromJson(cli.readAllStandardOutput());
        const QJsonArray results = document[QStringLiteral("results")].toArray();
        ASSERT_EQ(results.size(), 300) << err.right(2000).toStdString();
        for (int n = 0; n < 300; ++n) {
            const QJsonValue result = results[n];
            EXPECT_EQ(result[QStringLiteral("port")].toString(), ports[n]);
            const auto module = std::find(moduleAt.begin(), moduleAt.end(), n);
            if (module != moduleAt.end()) {
                EXPECT_EQ(result[QStringLiteral("exit")].toInt(), 0) << result[QStringLiteral("error")].toString().toStdString();
                EXPECT_EQ(result[QStringLiteral("channel")].toInt(), 1);
            } else {
                EXPECT_EQ(result[QStringLiteral("exit")].toInt(), 3);
                EXPECT_EQ(result[QStringLiteral("error")].toString(),
                          ports[n] + QStringLiteral(": no such device (see radioset-cli ports)"));
            }
        }
    }
}

TEST(CliDescriptors, TheSoftLimitIsRaisedToTheHard)
{
    if (!QFile::exists(Prlimit))
        GTEST_SKIP() << "needs prlimit (util-linux)";
    // A server that takes the connection and says nothing holds the
    // program while its limits are read.
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    QProcess cli;
    cli.start(Prlimit, Limited(QStringLiteral("128:4096"),
                               {QStringLiteral("get"), QStringLiteral("--port"),
                                QStringLiteral("rfc2217://127.0.0.1:%1").arg(server.serverPort())}));
    ASSERT_TRUE(cli.waitForStarted(30000));
    QEventLoop wait;
    QObject::connect(&server, &QTcpServer::newConnection, &wait, &QEventLoop::quit);
    QObject::connect(&cli, &QProcess::finished, &wait, &QEventLoop::quit);
    QTimer::singleShot(60000, &wait, &QEventLoop::quit);
    wait.exec();
    QTcpSocket* connection = server.nextPendingConnection();
    ASSERT_NE(connection, nullptr) << cli.readAllStandardError().toStdString();

    QFile limits(QStringLiteral("/proc/%1/limits").arg(cli.processId()));
    ASSERT_TRUE(limits.open(QIODevice::ReadOnly));
    const QString text = QString::fromLatin1(limits.readAll());
    const QRegularExpressionMatch files =
        QRegularExpression(QStringLiteral("Max open files +(\\d+) +(\\d+)")).match(text);
    ASSERT_TRUE(files.hasMatch()) << text.toStdString();
    EXPECT_EQ(files.captured(1).toStdString(), "4096");
    EXPECT_EQ(files.captured(2).toStdString(), "4096");

    // Hung up on, it ends at once.
    connection->close();
    ASSERT_TRUE(cli.waitForFinished(30000));
    EXPECT_EQ(cli.exitCode(), 3);
}

} // namespace
