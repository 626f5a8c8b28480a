// SPDX-License-Identifier: Apache-2.0
// radioset-cli against the simulated module's RFC 2217 server inside TLS on
// 127.0.0.1, with keys and certificates the openssl command makes for the
// test: the ways to trust a server, a client certificate, and every way the
// server's check or ours can fail, where nothing may reach the module.

#include "cli/cli.h"
#include "ends/rfc2217_server.h"
#include "core/rfc2217/rfc2217_transport.h"
#include "core/stream/tls_options.h"
#include "sim/simulated_module.h"
#include "support/module_thread.h"
#include "support/tls_certificates.h"
#include "support/run_line.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>

#include <atomic>
#include <memory>

using namespace radioset;
using radioset::test::ModuleThread;
using radioset::test::TlsCertificates;

namespace {

// Each test serves the simulated module on a ModuleThread and runs radioset-cli in this process
// against it. It counts every byte the module receives, so a test can show that a refusal reached
// nothing.
class CliTlsTest : public ::testing::Test {
protected:
    // The certificates are made once for the whole suite and shared by every test through certs();
    // TearDownTestSuite frees them.
    static void SetUpTestSuite() { certificates_ = new TlsCertificates; }
    static void TearDownTestSuite()
    {
        delete certificates_;
        certificates_ = nullptr;
    }

    void SetUp() override
    {
        ASSERT_TRUE(certificates_->error().isEmpty()) << certificates_->error().toStdString();
        // The counter is hooked up on the module's thread. The lambda copies the shared_ptr, so
        // the counter lives as long as the connection does, however long the fixture lasts.
        module_.call([heard = heard_](SimulatedModule&, Rfc2217Server& server) {
            // With the server as context the counting runs on the server's thread; the atomic lets
            // the test's thread read the count while that thread adds to it.
            QObject::connect(&server, &DeviceEnd::received, &server,
                             [heard](const QByteArray& bytes, bool) { *heard += bytes.size(); });
        });
    }

    static TlsCertificates& certs() { return *certificates_; }

    // Serves the module inside TLS with NAME's certificate from now on
    // (plain while none was named), taking only clients of clientCa when
    // one is named. Returns the address.
    QString serve(const QString& name, const QString& clientCa = {})
    {
        // An empty name skips setTls altogether, so it cannot turn TLS off on a server that
        // already has it.
        QSslConfiguration configuration;
        if (!name.isEmpty())
            configuration = LoadTlsServerConfiguration(certs().pem(name), certs().key(name),
                                                       clientCa.isEmpty() ? QString() : certs().pem(clientCa));
        // The configuration is loaded on the test's thread and applied on the module's thread;
        // describe() then gives the address with the scheme the server now speaks.
        return module_.call([&](SimulatedModule&, Rfc2217Server& server) {
            if (!name.isEmpty())
                server.setTls(configuration);
            return server.describe();
        });
    }

    int run(const QStringList& arguments)
    {
        out_.clear();
        err_.clear();
        QTextStream out(&out_);
        QTextStream err(&err_);
        // Port names are looked up in folder_.
        const int rc = cli::Run(QStringList{QStringLiteral("radioset-cli")} + arguments, out, err,
                        PortEnvironment(folder_.path()));
        // Whatever TakeRunLine takes from err_ is kept as runId_.
        runId_ = test::TakeRunLine(err_);
        return rc;
    }

    static TlsCertificates* certificates_;
    ModuleThread module_;
    // Every byte the module hears.
    std::shared_ptr<std::atomic<qint64>> heard_ = std::make_shared<std::atomic<qint64>>(0);
    // The folder where the CLI looks for port files, and where the tests write theirs.
    QTemporaryDir folder_;
    QString out_;
    QString err_;
    QString runId_; // of the last run, when it talked to a module
};

TlsCertificates* CliTlsTest::certificates_ = nullptr;

TEST_F(CliTlsTest, TrustedServersAreReached)
{
    struct Case {
        const char* what;
        const char* server;
        const char* clientCa;
        QStringList options;
    };
    // Pins are given in two spellings, colon-free lower-case hex and the form openssl prints. A
    // pinned certificate made for another name is still reached, so a pin stands in for both the
    // CA check and the name check.
    const Case cases[] = {
        {"a CA file", "server", "", {"--tls-ca", certs().pem("ca")}},
        {"a pin in plain lower-case hex", "self", "",
         {"--tls-pin", certs().pin("self").remove(u':').toLower()}},
        {"a pin as openssl prints it, on a certificate for another name", "wrong-name", "",
         {"--tls-pin", certs().pin("wrong-name")}},
        {"a client certificate", "server", "client-ca",
         {"--tls-ca", certs().pem("ca"), "--tls-cert", certs().pem("client"), "--tls-key", certs().key("client")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case serves its own certificate, and requires client certificates signed by
        // client-ca when one is named.
        const QString address = serve(QLatin1String(c.server), QLatin1String(c.clientCa));
        ASSERT_TRUE(address.startsWith(QLatin1String("rfc2217+tls://127.0.0.1:"))) << address.toStdString();
        // Every way of trusting the server must give the same three settings as any other get.
        EXPECT_EQ(run(QStringList{"get", "--port", address} + c.options), cli::ExitOk) << err_.toStdString();
        EXPECT_EQ(out_, QStringLiteral("air-rate 9600\nchannel 1\npower 15DB\n"));
    }
}

// A port closed and opened again (the window's Close and Open) starts
// from a plain connection each time, with the handshake again.
TEST_F(CliTlsTest, ATransportOpensAgainAfterClose)
{
    // Only a CA file is set, and the transport is driven directly, without the CLI.
    TlsOptions options;
    options.caFile = certs().pem("ca");
    Rfc2217Transport transport(serve(QStringLiteral("server")), options);
    // The serial component's "transmitter empty" comes from this, once the
    // bytes have left encrypted.
    int allWritten = 0;
    QObject::connect(&transport, &SerialTransport::allWritten, [&] { ++allWritten; });
    // The second round shows that close leaves the transport ready for another open and handshake.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        allWritten = 0;
        ASSERT_NO_THROW(transport.open(LineSettings{}));
        // Read the channel.
        transport.write(QByteArray::fromHex("55AA0324000027"));
        QByteArray reply;
        // Events are processed and reads polled for up to 30 s, until at least the 7 bytes of the
        // reply are in.
        const QDeadlineTimer deadline(30000);
        while (reply.size() < 7 && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
            reply += transport.readAll();
        }
        EXPECT_EQ(reply.toHex(' '), QByteArray("55 aa 03 24 01 00 28"));
        // allWritten is reset at the start of each round, so each round must fire it at least
        // once.
        EXPECT_GE(allWritten, 1);
        transport.close();
        EXPECT_FALSE(transport.isOpen());
    }
}

// Every refusal comes before the module hears a byte, names its cause, and
// is the port's failure.
TEST_F(CliTlsTest, EachRefusalNamesItsCauseAndNothingReachesTheModule)
{
    struct Case {
        const char* what;
        const char* server; // empty: a plain RFC 2217 server
        const char* clientCa;
        QStringList options;
        QString message;
    };
    // A case whose server name is empty leaves the server plain, so that case has to come before
    // any case that turns TLS on.
    const Case cases[] = {
        // First: the server stays inside TLS once it has been told to.
        {"a server without TLS", "", "", {"--tls-ca", certs().pem("ca")}, "does not speak TLS"},
        {"self-signed, the system's CAs", "self", "", {}, "is not trusted"},
        {"signed by a CA other than the one given", "self", "", {"--tls-ca", certs().pem("ca")}, "is not trusted"},
        {"expired", "expired", "", {"--tls-ca", certs().pem("ca")}, "expired on 2020-01-31"},
        {"another name", "wrong-name", "", {"--tls-ca", certs().pem("ca")}, "is for wrong.example, not 127.0.0.1"},
        {"another certificate than the pinned one", "server", "", {"--tls-pin", certs().pin("self")},
         "does not match the pin: its SHA-256 fingerprint is " + certs().pin("server")},
        {"the pinned certificate, expired", "expired", "", {"--tls-pin", certs().pin("expired")},
         "matches the pin but expired on 2020-01-31"},
        {"no client certificate for a server that requires one", "server", "client-ca",
         {"--tls-ca", certs().pem("ca")}, "client certificate"},
        {"a client certificate the server does not know", "server", "client-ca",
         {"--tls-ca", certs().pem("ca"), "--tls-cert", certs().pem("stranger"), "--tls-key", certs().key("stranger")},
         "refused the client certificate"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QString address = serve(QLatin1String(c.server), QLatin1String(c.clientCa));
        address.replace(QLatin1String("rfc2217://"), QLatin1String("rfc2217+tls://"));
        *heard_ = 0;
        EXPECT_EQ(run(QStringList{"get", "--port", address} + c.options), cli::ExitPort);
        // The text before the cause is the same for every refusal, and the exit code is ExitPort,
        // never a usage error.
        EXPECT_TRUE(err_.startsWith(QStringLiteral("radioset-cli: %1 at 9600 none: Cannot open COM port: ").arg(address)))
            << err_.toStdString();
        EXPECT_TRUE(err_.contains(c.message)) << err_.toStdString();
        EXPECT_EQ(heard_->load(), 0) << "bytes reached the module";
    }
}

// A TLS server takes plain Telnet for a broken record and hangs up without
// a byte; the user is told where to look.
TEST_F(CliTlsTest, APlainPortOnATlsServerSuggestsTls)
{
    const QString hostPort = serve(QStringLiteral("server")).section(QStringLiteral("://"), 1);
    // The same TLS server is now asked for in plain Telnet.
    EXPECT_EQ(run({"get", "--port", QStringLiteral("rfc2217://") + hostPort}), cli::ExitPort);
    EXPECT_TRUE(err_.contains(QStringLiteral("Cannot open COM port: %1 closed the connection without answering a "
                                             "byte, as a TLS server does to plain text: if it serves inside TLS, "
                                             "use rfc2217+tls://%1")
                                  .arg(hostPort)))
        << err_.toStdString();
    // The failed exchange let no byte reach the module.
    EXPECT_EQ(heard_->load(), 0);
}

TEST_F(CliTlsTest, BadSettingsAreUsageErrorsBeforeAnyConnection)
{
    struct Case {
        QStringList options;
        const char* message;
    };
    // A path inside the test's folder that is never created.
    const QString missing = folder_.filePath(QStringLiteral("missing.pem"));
    // Each case is wrong in one way: a missing file, a key given as the CA, a pin that is too
    // short, a pin one character too long, a certificate without its key, a certificate given as
    // the key, or a pin together with a CA.
    const Case cases[] = {
        {{"--tls-ca", missing}, "--tls-ca: %1 does not exist"},
        {{"--tls-ca", certs().key("ca")}, "--tls-ca: %1 holds no certificate"},
        {{"--tls-pin", "AB:CD"}, "--tls-pin: \"AB:CD\" is not a SHA-256 fingerprint"},
        {{"--tls-pin", certs().pin("self") + "0"}, "is not a SHA-256 fingerprint"},
        {{"--tls-cert", certs().pem("client")}, "--tls-cert needs tls-key"},
        {{"--tls-cert", certs().pem("client"), "--tls-key", certs().pem("client")}, "--tls-key: %1 holds no private key"},
        {{"--tls-pin", certs().pin("self"), "--tls-ca", certs().pem("ca")}, "exclude each other"},
    };
    // A working TLS server, so any failure here comes from checking the settings, not from the
    // connection.
    const QString address = serve(QStringLiteral("server"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options.join(u' ').toStdString());
        EXPECT_EQ(run(QStringList{"get", "--port", address} + c.options), cli::ExitUsage);
        const QString message = QString::fromLatin1(c.message);
        // Every case has at least two options. For the messages with %1 the file is the last
        // option: with --tls-ca and missing.pem, the text is --tls-ca:, that path, and does not
        // exist.
        const QString file = c.options.size() > 1 ? c.options.last() : QString();
        EXPECT_TRUE(err_.contains(message.contains(QLatin1String("%1")) ? message.arg(file) : message))
            << err_.toStdString();
    }
    // None of the usage errors opened a connection that the module heard.
    EXPECT_EQ(heard_->load(), 0);
    // TLS settings for an address that has no TLS are a mistake, not ignored.
    EXPECT_EQ(run({"get", "--port", "rfc2217://127.0.0.1:1", "--tls-ca", certs().pem("ca")}), cli::ExitUsage);
    EXPECT_TRUE(err_.contains(QLatin1String("rfc2217+tls://"))) << err_.toStdString();
}

TEST_F(CliTlsTest, PortFilesCarryTheSettingsWithPathsFromTheirFolder)
{
    // The server requires client certificates signed by client-ca, so a port must carry a
    // certificate and key to be reached.
    const QString address = serve(QStringLiteral("server"), QStringLiteral("client-ca"));
    QDir(folder_.path()).mkpath(QStringLiteral("keys"));
    // Copies of the CA, the client certificate and the client key go under keys/, so relative
    // paths in port files can resolve against the folder.
    for (const char* name : {"ca.pem", "client.pem", "client.key"})
        ASSERT_TRUE(QFile::copy(certs().path(QLatin1String(name)), folder_.filePath(QStringLiteral("keys/") + name)));
    // Writes a port file, named after the COM port, into the folder the CLI reads.
    const auto portFile = [&](const char* name, const QByteArray& text) {
        QFile file(folder_.filePath(QLatin1String(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    };
    // The address comes first, ended by CRLF, then a # comment, spaces around =, relative tls-ca
    // and tls-cert paths and an absolute tls-key path, and all of these are accepted.
    portFile("COM71", address.toUtf8() +
                          "\r\n# the mast at the pump station\ntls-ca=keys/ca.pem\n"
                          "tls-cert = keys/client.pem\ntls-key=" +
                          folder_.filePath(QStringLiteral("keys/client.key")).toUtf8() + "\n");
    EXPECT_EQ(run({"get", "--port", "COM71"}), cli::ExitOk) << err_.toStdString();

    // The command line's settings fill in what a port file leaves out.
    portFile("COM72", address.toUtf8() + "\ntls-ca=keys/ca.pem\n");
    EXPECT_EQ(run({"get", "--port", "COM72", "--tls-cert", certs().pem("client"), "--tls-key", certs().key("client")}),
              cli::ExitOk)
        << err_.toStdString();

    *heard_ = 0;
    portFile("COM73", address.toUtf8() + "\ntls-ca=keys/ca.pem\ntls-certificate=keys/client.pem\n");
    // Mistakes in a port file are port failures (ExitPort), unlike the same mistakes on the
    // command line, which are ExitUsage.
    EXPECT_EQ(run({"get", "--port", "COM73"}), cli::ExitPort);
    EXPECT_TRUE(err_.contains(QLatin1String("unknown setting \"tls-certificate\""))) << err_.toStdString();
    portFile("COM74", "rfc2217://127.0.0.1:1\ntls-ca=keys/ca.pem\n");
    EXPECT_EQ(run({"get", "--port", "COM74"}), cli::ExitPort);
    EXPECT_TRUE(err_.contains(QLatin1String("rfc2217:// ports take none"))) << err_.toStdString();
    portFile("COM75", address.toUtf8() + "\ntls-ca=keys/none.pem\n");
    EXPECT_EQ(run({"get", "--port", "COM75"}), cli::ExitPort);
    // A relative path in a port file is reported as resolved against the folder.
    EXPECT_TRUE(err_.contains(folder_.filePath(QStringLiteral("keys/none.pem")) + QStringLiteral(" does not exist")))
        << err_.toStdString();
    // Since the reset, none of the refused port files let a byte reach the module.
    EXPECT_EQ(heard_->load(), 0);
}

// The programs themselves: radioset-sim's TLS options, and radioset-cli's.
TEST_F(CliTlsTest, TheProgramsSpeakTlsWithClientCertificates)
{
    QProcess sim;
    // The simulator program serves RFC 2217 inside TLS with the server's certificate and requires
    // clients signed by client-ca; with --verbose its stdout lists what the module hears.
    sim.start(QStringLiteral(RADIOSET_SIM),
              {"--rfc2217", "0", "--verbose", "--tls-cert", certs().pem("server"), "--tls-key", certs().key("server"),
               "--tls-client-ca", certs().pem("client-ca")});
    ASSERT_TRUE(sim.waitForReadyRead(30000)) << sim.readAllStandardError().toStdString();
    // The address is its first line of output.
    const QString address = QString::fromUtf8(sim.readLine()).trimmed();
    ASSERT_TRUE(address.startsWith(QLatin1String("rfc2217+tls://127.0.0.1:"))) << address.toStdString();
    // Runs the CLI program with the CA always given, keeps its stderr in err_, and returns its
    // exit code.
    const auto cli = [&](const QStringList& options) {
        QProcess p;
        p.start(QStringLiteral(RADIOSET_CLI), QStringList{"get", "--port", address, "--tls-ca", certs().pem("ca")} +
                                                  options);
        EXPECT_TRUE(p.waitForFinished(60000));
        err_ = QString::fromUtf8(p.readAllStandardError());
        return p.exitCode();
    };
    // The server refuses the stranger's certificate during the handshake.
    EXPECT_EQ(cli({"--tls-cert", certs().pem("stranger"), "--tls-key", certs().key("stranger")}), cli::ExitPort);
    EXPECT_TRUE(err_.contains(QLatin1String("refused the client certificate"))) << err_.toStdString();
    EXPECT_EQ(cli({"--tls-cert", certs().pem("client"), "--tls-key", certs().key("client")}), cli::ExitOk)
        << err_.toStdString();
    // Terminating the simulator first lets all of its output be read at once.
    sim.terminate();
    ASSERT_TRUE(sim.waitForFinished(30000));
    const QString heard = QString::fromUtf8(sim.readAllStandardOutput());
    const QString said = QString::fromUtf8(sim.readAllStandardError());
    // The module heard the three reads of the accepted client, and nothing before.
    EXPECT_EQ(heard.count(QLatin1String("<- ")), 3) << heard.toStdString();
    // The simulator logs the refused client's dropped connection together with the handshake
    // failure.
    EXPECT_TRUE(said.contains(QLatin1String("radioset-sim: dropped 127.0.0.1:")) && said.contains(QLatin1String(": TLS handshake failed: ")))
        << said.toStdString();
}

} // namespace
