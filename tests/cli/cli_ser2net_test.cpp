// SPDX-License-Identifier: Apache-2.0
// radioset-cli through Debian's ser2net on 127.0.0.1, in front of a pty the
// simulated module serves: the address given straight to --port, and a
// port file naming it, next to a local port.

#include "cli/cli.h"
#include "core/local/ports.h"
#include "sim/simulated_module.h"
#include "support/module_thread.h"
#include "support/ser2net_process.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>

using namespace radioset;
using radioset::test::ModuleThread;

namespace {

TEST(CliSer2NetTest, PlanWriteVerifyThroughSer2Net)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    ModuleThread module(ModuleThread::Medium::Pty);
    radioset::test::Ser2Net server(module.call([](SimulatedModule& m, Rfc2217Server&) { return m.slavePath(); }));
    ASSERT_FALSE(server.address().isEmpty()) << server.error().toStdString();

    QByteArray plan = "[TX]\r\n";
    for (int n = 1; n <= 32; ++n)
        plan += QStringLiteral("TX%1=%2.%3\r\n").arg(n).arg(250 + n % 8).arg(n * 2551 % 100000, 5, 10, QLatin1Char('0')).toLatin1();
    plan += "[RX]\r\n";
    for (int n = 1; n <= 32; ++n)
        plan += QStringLiteral("RX%1=255.%2\r\n").arg(n).arg(25500 + n * 5, 5, 10, QLatin1Char('0')).toLatin1();
    QFile file(folder.filePath(QStringLiteral("plan.ini")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(plan);
    file.close();

    const auto run = [&](const QStringList& ports, QString& out, QString& err) {
        QStringList args{"radioset-cli", "plan", "write", file.fileName(), "--verify"};
        for (const QString& p : ports)
            args << QStringLiteral("--port") << p;
        QTextStream outStream(&out);
        QTextStream errStream(&err);
        return cli::Run(args, outStream, errStream, PortEnvironment(folder.path()));
    };

    QString out;
    QString err;
    ASSERT_EQ(run({server.address()}, out, err), cli::ExitOk) << err.toStdString();
    EXPECT_TRUE(err.endsWith(QLatin1String("reading channel 32 of 32\n"))) << err.toStdString();
    EXPECT_EQ(out, QStringLiteral("verified 32 channels\n"));

    // The same server named by a port file, next to a module on a local pty.
    {
        QFile portFile(folder.filePath(QStringLiteral("COM61")));
        ASSERT_TRUE(portFile.open(QIODevice::WriteOnly));
        portFile.write(server.address().toUtf8() + '\n');
    }
    ModuleThread local(ModuleThread::Medium::Pty, folder.path(), 62);
    out.clear();
    err.clear();
    ASSERT_EQ(run({"COM61", "COM62"}, out, err), cli::ExitOk) << err.toStdString();
    EXPECT_EQ(out, QStringLiteral("COM61: ok: verified 32 channels\nCOM62: ok: verified 32 channels\n"));
}

} // namespace
