// SPDX-License-Identifier: Apache-2.0
// radioset-cli through Debian's ser2net with its ssl layer on 127.0.0.1, in
// front of a pty the simulated module serves: the server trusted by a CA
// file and by a pin, with get and plan write --verify.

#include "cli/cli.h"
#include "sim/simulated_module.h"
#include "support/module_thread.h"
#include "support/ser2net_process.h"
#include "support/tls_certificates.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>

using namespace radioset;
using radioset::test::ModuleThread;

namespace {

TEST(CliTlsSer2NetTest, GetAndPlanWriteVerifyInsideTls)
{
    // The keys, certificates and pins come from TlsCertificates; a non-empty error() means they
    // could not be made, and the test stops there.
    test::TlsCertificates certs;
    ASSERT_TRUE(certs.error().isEmpty()) << certs.error().toStdString();
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    ModuleThread module(ModuleThread::Medium::Pty);
    // ser2net is put in front of the pty the module serves, whose path is fetched on the module's
    // thread, and its ssl layer gets the server's key and certificate.
    test::Ser2Net server(module.call([](SimulatedModule& m, Rfc2217Server&) { return m.slavePath(); }),
                         QStringLiteral("key=%1,cert=%2").arg(certs.key("server"), certs.pem("server")));
    ASSERT_FALSE(server.address().isEmpty()) << server.error().toStdString();
    // An empty address means ser2net did not come up, and the scheme must be the TLS one for the
    // rest of the test to mean anything.
    ASSERT_TRUE(server.address().startsWith(QLatin1String("rfc2217+tls://"))) << server.address().toStdString();

    QByteArray plan = "[TX]\r\n";
    // TX n gets 400+n with n*3119 mod 100000 as five zero-padded decimals, so n=32 gives
    // 32*3119=99808 and the line TX32=432.99808.
    for (int n = 1; n <= 32; ++n)
        plan += QStringLiteral("TX%1=%2.%3\r\n").arg(n).arg(400 + n).arg(n * 3119 % 100000, 5, 10, QLatin1Char('0')).toLatin1();
    plan += "[RX]\r\n";
    // RX n gets 500+n with .12345, so n=32 gives RX32=532.12345.
    for (int n = 1; n <= 32; ++n)
        plan += QStringLiteral("RX%1=%2.12345\r\n").arg(n).arg(500 + n).toLatin1();
    QFile file(folder.filePath(QStringLiteral("plan.ini")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(plan);
    file.close();

    QString out;
    QString err;
    // Each call clears out and err first, so every expectation sees only its own run's text.
    const auto run = [&](const QStringList& arguments) {
        out.clear();
        err.clear();
        QTextStream outStream(&out);
        QTextStream errStream(&err);
        return cli::Run(QStringList{"radioset-cli"} + arguments, outStream, errStream, PortEnvironment(folder.path()));
    };

    // The server is trusted here through the CA file.
    ASSERT_EQ(run({"get", "--port", server.address(), "--tls-ca", certs.pem("ca")}), cli::ExitOk) << err.toStdString();
    EXPECT_EQ(out, QStringLiteral("air-rate 9600\nchannel 1\npower 15DB\n"));
    // Here the server is trusted through its pin instead, and --verify reads all 32 channels back.
    ASSERT_EQ(run({"plan", "write", file.fileName(), "--verify", "--port", server.address(), "--tls-pin",
                   certs.pin("server")}),
              cli::ExitOk)
        << err.toStdString();
    EXPECT_EQ(out, QStringLiteral("verified 32 channels\n")) << err.toStdString();
    const auto channels = module.call([](SimulatedModule& m, Rfc2217Server&) { return m.frequencies(); });
    // Index 31 is the plan's 32nd channel: 432.99808 and 532.12345, packed as 43299808 and
    // 53212345.
    EXPECT_EQ(channels[31], (ChannelFrequency{SimulatedModule::PackedFrequency(43299808), SimulatedModule::PackedFrequency(53212345)}));

    // ser2net's certificate is for 127.0.0.1 only, and signed by no CA the
    // system knows.
    EXPECT_EQ(run({"get", "--port", server.address()}), cli::ExitPort);
    // Without --tls-ca or --tls-pin the same server is refused as a port failure, and err gives
    // the reason.
    EXPECT_TRUE(err.contains(QLatin1String("is not trusted"))) << err.toStdString();
}

} // namespace
