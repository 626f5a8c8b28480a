// SPDX-License-Identifier: Apache-2.0
// radioset-sim's command line read into its options: the defaults, each
// value taken, and each refusal with the line and exit code the program
// ends with.

#include "sim/options.h"

#include "support/tls_certificates.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QSslCertificate>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include <functional>

namespace radioset {
namespace {

// Puts the program name first, as it stands at the head of a real command line, so that each case
// lists only its options. The list is taken by value, so the caller's list is left as it was.
SimCommandLine Parse(QStringList arguments)
{
    arguments.prepend(QStringLiteral("radioset-sim"));
    return ParseSimCommandLine(arguments);
}

// Shows a value that is there in quotes and one that is absent as "-". An empty value given on
// purpose (--link-folder "") so reads as link folder "" and cannot be mistaken for one never
// given.
QString Text(const std::optional<QString>& value)
{
    return value ? QLatin1Char('"') + *value + QLatin1Char('"') : QStringLiteral("-");
}

// Every field in one line, so that a case shows all it got at once.
QString Describe(const SimOptions& o)
{
    // Each .arg fills the lowest marker still left, so the calls must follow %1 to %14 in order:
    // the call with four strings fills %4 to %7, and the last one fills %11 to %14. Parity comes
    // out as its number (none 0, odd 1, even 2, as the cases show), the idle time-out in
    // milliseconds, and verbose and pace as 0 or 1.
    return QStringLiteral("port %1, baud %2, parity %3, link folder %4, ack %5, rfc2217 %6, address %7, idle %8 ms, "
                          "verbose %9, pace %10, state %11, tls %12 %13 %14")
        .arg(o.port)
        .arg(o.baud)
        .arg(static_cast<int>(o.parity))
        .arg(Text(o.linkFolder),
             o.frequencyAck == SimulatedModule::FrequencyAck::CmdOk ? QStringLiteral("ok") : QStringLiteral("set"),
             o.rfc2217Port ? QString::number(*o.rfc2217Port) : QStringLiteral("-"), o.address.toString())
        .arg(o.idleTimeout.count())
        .arg(o.verbose)
        .arg(o.pace)
        .arg(Text(o.stateFile), Text(o.tlsCert), Text(o.tlsKey), Text(o.tlsClientCa));
}

const QString kDefaults = QStringLiteral("port 9, baud 9600, parity 0, link folder -, ack set, rfc2217 -, address "
                                         "127.0.0.1, idle 300000 ms, verbose 0, pace 0, state -, tls - - -");

// A command line that must be accepted, and the Describe line its options must give.
struct Taken {
    QStringList arguments;
    QString options;
};

TEST(SimOptions, TakesEachValueAndDefaultsTheRest)
{
    // The idle time-out is read in seconds and may be a fraction or in exponent form: 0.25 becomes
    // 250 ms, and 1e300 is held at 1e9 s, that is 1000000000000 ms. Parity names match in any case
    // and by first letter ("Odd", "e", "NONE").
    const Taken cases[] = {
        {{}, kDefaults},
        {{QStringLiteral("--port"), QStringLiteral("46"), QStringLiteral("--baud"), QStringLiteral("19200"),
          QStringLiteral("--parity"), QStringLiteral("Odd"), QStringLiteral("--link-folder"), QStringLiteral("/tmp/l"),
          QStringLiteral("--frequency-ack"), QStringLiteral("ok"), QStringLiteral("--verbose"), QStringLiteral("--pace"),
          QStringLiteral("--state"), QStringLiteral("memory.ini")},
         QStringLiteral("port 46, baud 19200, parity 1, link folder \"/tmp/l\", ack ok, rfc2217 -, address 127.0.0.1, "
                        "idle 300000 ms, verbose 1, pace 1, state \"memory.ini\", tls - - -")},
        {{QStringLiteral("--parity"), QStringLiteral("e"), QStringLiteral("--frequency-ack"), QStringLiteral("set"),
          QStringLiteral("--port"), QStringLiteral("1")},
         QStringLiteral("port 1, baud 9600, parity 2, link folder -, ack set, rfc2217 -, address 127.0.0.1, idle "
                        "300000 ms, verbose 0, pace 0, state -, tls - - -")},
        // The last of an option given twice; any kind of answer but ok is
        // the module's own.
        {{QStringLiteral("--baud"), QStringLiteral("1200"), QStringLiteral("--baud"), QStringLiteral("2400"),
          QStringLiteral("--frequency-ack"), QStringLiteral("whatever"), QStringLiteral("--parity"),
          QStringLiteral("NONE")},
         QStringLiteral("port 9, baud 2400, parity 0, link folder -, ack set, rfc2217 -, address 127.0.0.1, idle "
                        "300000 ms, verbose 0, pace 0, state -, tls - - -")},
        {{QStringLiteral("--rfc2217"), QStringLiteral("65535"), QStringLiteral("--address"), QStringLiteral("::1"),
          QStringLiteral("--idle-timeout"), QStringLiteral("0.25")},
         QStringLiteral("port 9, baud 9600, parity 0, link folder -, ack set, rfc2217 65535, address ::1, idle 250 "
                        "ms, verbose 0, pace 0, state -, tls - - -")},
        // No wait is too long: beyond 1e9 s it stays there.
        {{QStringLiteral("--rfc2217"), QStringLiteral("0"), QStringLiteral("--idle-timeout"), QStringLiteral("1e300")},
         QStringLiteral("port 9, baud 9600, parity 0, link folder -, ack set, rfc2217 0, address 127.0.0.1, idle "
                        "1000000000000 ms, verbose 0, pace 0, state -, tls - - -")},
        {{QStringLiteral("--idle-timeout"), QStringLiteral("0"), QStringLiteral("--link-folder"), QString()},
         QStringLiteral("port 9, baud 9600, parity 0, link folder \"\", ack set, rfc2217 -, address 127.0.0.1, idle 0 "
                        "ms, verbose 0, pace 0, state -, tls - - -")},
        // Nothing listens without --rfc2217, so the address is not looked at.
        {{QStringLiteral("--address"), QStringLiteral("nowhere")},
         QStringLiteral("port 9, baud 9600, parity 0, link folder -, ack set, rfc2217 -, address , idle 300000 ms, "
                        "verbose 0, pace 0, state -, tls - - -")},
    };
    // The ASSERT ends the test at the first case that fails to parse, printing its arguments with
    // the parser's error; a wrong field only marks that case and the loop goes on.
    for (const Taken& c : cases) {
        const SimCommandLine line = Parse(c.arguments);
        ASSERT_TRUE(line.options) << c.arguments.join(u' ').toStdString() << ": " << line.error.toStdString();
        EXPECT_EQ(Describe(*line.options).toStdString(), c.options.toStdString()) << c.arguments.join(u' ').toStdString();
        // No case here names all the TLS files, so none of them may come out with a TLS
        // configuration.
        EXPECT_FALSE(line.options->tls) << c.arguments.join(u' ').toStdString();
    }
}

// A command line that must be refused, and the exact error line it must end with.
struct Refused {
    QStringList arguments;
    QString error;
};

TEST(SimOptions, RefusesEachBadValueWithExitCode2)
{
    // Infinity and NaN are refused as time-outs even though 1e300 is taken and held at its limit.
    // A --tls-client-ca that is empty still counts as asking for TLS, so without a certificate and
    // key it gets the TLS error.
    const Refused cases[] = {
        {{QStringLiteral("--port"), QStringLiteral("0")}, QStringLiteral("--port needs a number of at least 1")},
        {{QStringLiteral("--port"), QStringLiteral("COM7")}, QStringLiteral("--port needs a number of at least 1")},
        {{QStringLiteral("--baud"), QStringLiteral("0")}, QStringLiteral("--baud needs a positive number")},
        {{QStringLiteral("--baud"), QStringLiteral("fast")}, QStringLiteral("--baud needs a positive number")},
        {{QStringLiteral("--parity"), QStringLiteral("mark")}, QStringLiteral("--parity is none, odd or even")},
        {{QStringLiteral("--rfc2217"), QStringLiteral("65536")},
         QStringLiteral("--rfc2217 needs a TCP port number (0 to 65535)")},
        {{QStringLiteral("--rfc2217"), QStringLiteral("-1")},
         QStringLiteral("--rfc2217 needs a TCP port number (0 to 65535)")},
        {{QStringLiteral("--rfc2217"), QStringLiteral("0"), QStringLiteral("--address"), QStringLiteral("localhost")},
         QStringLiteral("--address needs an IP address")},
        {{QStringLiteral("--idle-timeout"), QStringLiteral("-1")},
         QStringLiteral("--idle-timeout needs a number of seconds, 0 for none")},
        {{QStringLiteral("--idle-timeout"), QStringLiteral("inf")},
         QStringLiteral("--idle-timeout needs a number of seconds, 0 for none")},
        {{QStringLiteral("--idle-timeout"), QStringLiteral("nan")},
         QStringLiteral("--idle-timeout needs a number of seconds, 0 for none")},
        // The first refused in the order --help lists them.
        {{QStringLiteral("--idle-timeout"), QStringLiteral("-1"), QStringLiteral("--parity"), QStringLiteral("x"),
          QStringLiteral("--port"), QStringLiteral("0")},
         QStringLiteral("--port needs a number of at least 1")},
        // TLS needs all three, even when a file name is empty.
        {{QStringLiteral("--tls-cert"), QStringLiteral("c.pem"), QStringLiteral("--tls-key"), QStringLiteral("c.key")},
         QStringLiteral("TLS needs --rfc2217, --tls-cert and --tls-key")},
        {{QStringLiteral("--rfc2217"), QStringLiteral("0"), QStringLiteral("--tls-cert"), QStringLiteral("c.pem")},
         QStringLiteral("TLS needs --rfc2217, --tls-cert and --tls-key")},
        {{QStringLiteral("--rfc2217"), QStringLiteral("0"), QStringLiteral("--tls-client-ca"), QString()},
         QStringLiteral("TLS needs --rfc2217, --tls-cert and --tls-key")},
        {{QStringLiteral("--rssi"), QStringLiteral("256")},
         QStringLiteral("--rssi is N, LOW..HIGH (0..255, LOW first) or file:PATH")},
        {{QStringLiteral("--rssi"), QStringLiteral("90..40")},
         QStringLiteral("--rssi is N, LOW..HIGH (0..255, LOW first) or file:PATH")},
        {{QStringLiteral("--rssi"), QStringLiteral("file:/nonexistent/rssi.txt")},
         QStringLiteral("--rssi /nonexistent/rssi.txt: No such file or directory")},
        // Unpaced, back to back would be a flood as fast as the machine writes.
        {{QStringLiteral("--rssi-interval"), QStringLiteral("0")},
         QStringLiteral("--rssi-interval needs a number of milliseconds (0 only with --pace)")},
        {{QStringLiteral("--rssi-interval"), QStringLiteral("-1"), QStringLiteral("--pace")},
         QStringLiteral("--rssi-interval needs a number of milliseconds (0 only with --pace)")},
        // Its files are read with the arguments.
        {{QStringLiteral("--rfc2217"), QStringLiteral("0"), QStringLiteral("--tls-cert"),
          QStringLiteral("/nonexistent/c.pem"), QStringLiteral("--tls-key"), QStringLiteral("/nonexistent/c.key")},
         QStringLiteral("tls-cert: /nonexistent/c.pem does not exist")},
    };
    // Each refusal must give no options at all, word for word its own error line, and exit code 2.
    for (const Refused& c : cases) {
        const SimCommandLine line = Parse(c.arguments);
        EXPECT_FALSE(line.options) << c.arguments.join(u' ').toStdString();
        EXPECT_EQ(line.error.toStdString(), c.error.toStdString()) << c.arguments.join(u' ').toStdString();
        EXPECT_EQ(line.exitCode, 2) << c.arguments.join(u' ').toStdString();
    }
}

// Draws count readings from the source in the order next() gives them, so a test can compare the
// whole run with one vector.
std::vector<int> Readings(RssiSource source, int count)
{
    std::vector<int> values;
    for (int i = 0; i < count; ++i)
        values.push_back(source.next());
    return values;
}

// The recording holds its numbers split by a space and by newlines, so both must separate values.
TEST(SimOptions, EachSignalStrengthSourceGivesItsReadings)
{
    QTemporaryDir folder;
    const QString recording = folder.filePath(QStringLiteral("rssi.txt"));
    QFile file(recording);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("1 2\n187\n");
    file.close();

    // Three values in the file and five readings drawn: the fourth and fifth show it starts over
    // from the first. An --rssi-interval left out comes out as 100 ms.
    SimCommandLine line = Parse({QStringLiteral("--rssi"), QStringLiteral("file:") + recording});
    ASSERT_TRUE(line.options && line.options->rssi) << line.error.toStdString();
    EXPECT_EQ(Readings(*line.options->rssi, 5), (std::vector<int>{1, 2, 187, 1, 2})) << "played in a loop";
    EXPECT_EQ(line.options->rssiIntervalMs, 100);

    // A single number gives the same reading each time. An interval of 0 is taken here only
    // because --pace is given; the refused cases show it without --pace.
    line = Parse({QStringLiteral("--rssi"), QStringLiteral("77"), QStringLiteral("--rssi-interval"),
                  QStringLiteral("0"), QStringLiteral("--pace")});
    ASSERT_TRUE(line.options && line.options->rssi) << line.error.toStdString();
    EXPECT_EQ(Readings(*line.options->rssi, 3), (std::vector<int>{77, 77, 77}));
    EXPECT_EQ(line.options->rssiIntervalMs, 0);

    // A walk starts half-way, stays between its ends and moves a little at
    // a time, and reaches both ends in a long run.
    line = Parse({QStringLiteral("--rssi"), QStringLiteral("40..60")});
    // 5000 steps give the walk room to touch both ends, and each step may move it by at most 3.
    ASSERT_TRUE(line.options && line.options->rssi) << line.error.toStdString();
    const std::vector<int> walk = Readings(*line.options->rssi, 5000);
    // Starts at 50, the middle of 40..60, so that the first reading is held to the same step bound
    // as every later one.
    int previous = 50;
    for (const int value : walk) {
        ASSERT_GE(value, 40);
        ASSERT_LE(value, 60);
        ASSERT_LE(std::abs(value - previous), 3);
        previous = value;
    }
    // The lowest and the highest reading must be exactly the two ends, so the walk neither stops
    // short of them nor goes past them.
    EXPECT_EQ(*std::min_element(walk.begin(), walk.end()), 40);
    EXPECT_EQ(*std::max_element(walk.begin(), walk.end()), 60);
}

TEST(SimOptions, ReadsTheTlsFilesItIsGiven)
{
    // Makes its own CA, server and client certificates for this test; any error in making them
    // stops the test before parsing.
    const test::TlsCertificates certs;
    ASSERT_EQ(certs.error(), QString());
    const QStringList tls{QStringLiteral("--rfc2217"), QStringLiteral("0"), QStringLiteral("--tls-cert"),
                          certs.pem(QStringLiteral("server")), QStringLiteral("--tls-key"),
                          certs.key(QStringLiteral("server"))};

    // With a certificate and a key but no client CA, the server's configuration holds the server
    // certificate and asks clients for no certificate (VerifyNone).
    SimCommandLine line = Parse(tls);
    ASSERT_TRUE(line.options) << line.error.toStdString();
    ASSERT_TRUE(line.options->tls);
    EXPECT_EQ(line.options->tls->localCertificate(),
              QSslCertificate::fromPath(certs.pem(QStringLiteral("server"))).value(0));
    EXPECT_EQ(line.options->tls->peerVerifyMode(), QSslSocket::VerifyNone);

    // Adding --tls-client-ca switches the configuration to VerifyPeer, so clients must show a
    // certificate that the given CA vouches for.
    line = Parse(tls + QStringList{QStringLiteral("--tls-client-ca"), certs.pem(QStringLiteral("client-ca"))});
    ASSERT_TRUE(line.options) << line.error.toStdString();
    ASSERT_TRUE(line.options->tls);
    EXPECT_EQ(line.options->tls->peerVerifyMode(), QSslSocket::VerifyPeer);

    // A file that is there but holds no key is refused before anything
    // starts, as a missing one is.
    line = Parse({QStringLiteral("--rfc2217"), QStringLiteral("0"), QStringLiteral("--tls-cert"),
                  certs.pem(QStringLiteral("server")), QStringLiteral("--tls-key"), certs.pem(QStringLiteral("server"))});
    // The certificate's own PEM given as the key exists but holds no key. It fails like a bad
    // value, with no options and exit code 2, and the error names the file it could not use.
    EXPECT_FALSE(line.options);
    EXPECT_EQ(line.exitCode, 2);
    EXPECT_EQ(line.error.toStdString(),
              QStringLiteral("tls-key: %1 holds no private key that can be read without a passphrase")
                  .arg(certs.pem(QStringLiteral("server")))
                  .toStdString());
}

} // namespace
} // namespace radioset
