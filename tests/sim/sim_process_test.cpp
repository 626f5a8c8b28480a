// SPDX-License-Identifier: Apache-2.0
// The radioset-sim program: publishes a port, answers on it, and removes
// its link when terminated.

#include "core/protocol/commands.h"
#include "core/protocol/frame.h"
#include "core/comm/comm_device.h"
#include "core/local/ports.h"
#include "support/serial_test_support.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QProcess>
#include <QSerialPort>
#include <QTemporaryDir>

#include <csignal>

using namespace radioset;
using radioset::test::Hex;
using radioset::test::WaitFor;

namespace {

// Runs the whole cycle once for SIGTERM and once for SIGINT. Each signal must end the simulator
// with exit code 0 and remove its COM46 link.
TEST(RadiosetSim, AnswersOnItsPortAndCleansUpOnSignal)
{
    for (const int sig : {SIGTERM, SIGINT}) {
        // A fresh folder on each pass, so the second pass cannot see a link left behind by the
        // first.
        QTemporaryDir folder;
        QProcess sim;
        sim.start(QStringLiteral(RADIOSET_SIM),
                  {QStringLiteral("--port"), QStringLiteral("46"), QStringLiteral("--link-folder"), folder.path(),
                   QStringLiteral("--baud"), QStringLiteral("19200")});
        // The simulator's first line on stdout is taken as the sign that it is ready. If none
        // comes within 5 s, its stderr goes into the failure message.
        ASSERT_TRUE(sim.waitForReadyRead(5000)) << sim.readAllStandardError().toStdString();
        const QString announced = QString::fromLocal8Bit(sim.readLine()).trimmed();
        EXPECT_TRUE(announced.startsWith(QStringLiteral("COM46 "))) << announced.toStdString();
        const QString link = folder.filePath(QStringLiteral("COM46"));
        ASSERT_TRUE(QFileInfo(link).isSymLink());

        // The device resolves COM46 in the same folder the simulator published to, at the 19200
        // baud passed with --baud.
        TZelCommDevice device{PortEnvironment(folder.path())};
        device.SetPortNo(46);
        device.SetBaud(br19200);
        device.SetActive(true);
        int packages = 0;
        // Only packages of type 1 are counted, and the wait below ends at the first one.
        QObject::connect(&device, &TZelCommDevice::OnPackage, [&](int type) { packages += type == 1; });
        const QByteArray detect = MakeFrame(CmdDetect, {0, 0});
        device.WritePackage(reinterpret_cast<const std::uint8_t*>(detect.constData()), static_cast<int>(detect.size()));
        ASSERT_TRUE(WaitFor([&] { return packages == 1; }));
        std::uint8_t buffer[64];
        // ReadPackage returns the byte count, and ParseFrame is given exactly that many bytes.
        const int n = device.ReadPackage(buffer, sizeof buffer);
        const auto reply = ParseFrame(buffer, n);
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->command, RspDetect);
        device.SetActive(false);

        ::kill(static_cast<pid_t>(sim.processId()), sig);
        // QProcess reports a process killed by a signal as CrashExit. NormalExit with code 0
        // therefore shows that the simulator caught the signal and exited by itself.
        ASSERT_TRUE(sim.waitForFinished(5000));
        EXPECT_EQ(sim.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(sim.exitCode(), 0);
        // The link must be gone once the process has exited.
        EXPECT_FALSE(QFileInfo(link).isSymLink());
    }
}

// radioset-sim on COM47 of `folder` with `extra` options; its stderr is
// read by the test.
class Sim {
public:
    // The extra options follow --port 47 and --link-folder. started is true only if the simulator
    // wrote to stdout within 5 s and the port then opened at 9600 baud.
    Sim(const QTemporaryDir& folder, const QStringList& extra)
    {
        process.start(QStringLiteral(RADIOSET_SIM),
                      QStringList{QStringLiteral("--port"), QStringLiteral("47"), QStringLiteral("--link-folder"),
                                  folder.path()} +
                          extra);
        // The port is opened only after this first output, by which point the simulator has had
        // the chance to publish its COM47 link.
        started = process.waitForReadyRead(5000);
        port.setPortName(folder.filePath(QStringLiteral("COM47")));
        port.setBaudRate(9600);
        // Short-circuits, so no open is tried when the process gave no output.
        started = started && port.open(QIODevice::ReadWrite);
    }
    // The port is closed before SIGTERM. The wait of up to 5 s is not checked.
    ~Sim()
    {
        port.close();
        ::kill(static_cast<pid_t>(process.processId()), SIGTERM);
        process.waitForFinished(5000);
    }
    // Sends `frame` and waits until what came back ends in `ending`.
    bool Exchange(const char* frame, const char* ending = "55 AA 02 20 00 22")
    {
        // Cleared first, so the ending is matched only against bytes from this exchange.
        heard.clear();
        port.write(Hex(frame));
        return WaitFor([&] {
            // Bytes are appended on each poll because a reply can arrive in several reads.
            heard += port.readAll();
            return heard.endsWith(Hex(ending));
        });
    }
    // Accumulates stderr because each read drains it. Every call returns all of stderr seen so
    // far.
    QString Err()
    {
        err += QString::fromLocal8Bit(process.readAllStandardError());
        return err;
    }

    QProcess process;
    QSerialPort port;
    bool started = false;
    // Bytes received since the last Exchange began. Tests also append to it directly.
    QByteArray heard;
    QString err;
};

// Worked through: the first run goes +1.0 then +1.1 kHz. The second run starts from the state file
// at +1.1, then -1.0 gives +0.1, -0.1 gives 0.0, and -1.0 gives -1.0.
TEST(RadiosetSim, ShowsItsTrimOffsetAndKeepsItWithItsState)
{
    QTemporaryDir folder;
    const QString state = folder.filePath(QStringLiteral("module.json"));
    {
        Sim sim(folder, {QStringLiteral("--state"), state});
        ASSERT_TRUE(sim.started) << sim.Err().toStdString();
        ASSERT_TRUE(sim.Exchange("55 AA 03 51 0A 00 5E")); // 1 kHz up
        ASSERT_TRUE(sim.Exchange("55 AA 03 71 00 00 74")); // 0.1 kHz up
        ASSERT_TRUE(WaitFor([&] { return sim.Err().count(QLatin1Char('\n')) >= 2; }));
        EXPECT_EQ(sim.Err().toStdString(), "radioset-sim: trim offset +1.0 kHz\nradioset-sim: trim offset +1.1 kHz\n");
    }
    Sim sim(folder, {QStringLiteral("--state"), state});
    ASSERT_TRUE(sim.started) << sim.Err().toStdString();
    ASSERT_TRUE(sim.Exchange("55 AA 03 52 0A 00 5F")); // 1 kHz down
    ASSERT_TRUE(sim.Exchange("55 AA 03 72 00 00 75")); // 0.1 kHz down
    ASSERT_TRUE(sim.Exchange("55 AA 03 52 0A 00 5F"));
    // Four lines: the kept offset reported at start, plus one line per trim.
    ASSERT_TRUE(WaitFor([&] { return sim.Err().count(QLatin1Char('\n')) >= 4; }));
    EXPECT_EQ(sim.Err().toStdString(), "radioset-sim: trim offset +1.1 kHz\n" // kept, and told at start
                                       "radioset-sim: trim offset +0.1 kHz\n"
                                       "radioset-sim: trim offset 0.0 kHz\n"
                                       "radioset-sim: trim offset -1.0 kHz\n");
}

TEST(RadiosetSim, StreamsItsSignalStrengthAndTellsHowManyBytes)
{
    QTemporaryDir folder;
    // 187 is 0xBB, the value of every streamed byte, with samples 5 apart.
    Sim sim(folder, {QStringLiteral("--rssi"), QStringLiteral("187"), QStringLiteral("--rssi-interval"),
                     QStringLiteral("5")});
    ASSERT_TRUE(sim.started) << sim.Err().toStdString();
    ASSERT_TRUE(sim.Exchange("55 AA 03 66 00 00 69"));
    ASSERT_TRUE(WaitFor([&] {
        sim.heard += sim.port.readAll();
        // The 6-byte acknowledgement plus at least 20 samples.
        return sim.heard.size() >= 6 + 20;
    }));
    QByteArray stream = sim.heard.mid(6);
    // Exchange clears heard, so it then holds the samples that came before the stop's
    // acknowledgement, followed by that acknowledgement, which chopped(6) removes.
    ASSERT_TRUE(sim.Exchange("55 AA 03 68 00 00 6B"));
    stream += sim.heard.chopped(6);
    EXPECT_EQ(stream, QByteArray(stream.size(), static_cast<char>(0xBB)));
    ASSERT_TRUE(WaitFor([&] { return sim.Err().contains(QLatin1Char('\n')); }));
    // The count reported must equal the bytes the host saw, so no sample may follow the stop's
    // acknowledgement.
    EXPECT_EQ(sim.Err().toStdString(),
              QStringLiteral("radioset-sim: receive test stopped after %1 signal-strength bytes\n")
                  .arg(stream.size())
                  .toStdString());
}

} // namespace
