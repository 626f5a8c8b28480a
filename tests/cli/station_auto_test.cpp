// SPDX-License-Identifier: Apache-2.0
// --port auto: every USB serial adapter by its by-id link, the kernel's own
// lines never, and with a station the adapters plugged in later as new
// slots. The by-id folder is the test's own, its links leading to
// radioset-sim programs' ptys.

#include "cli/commands/apply.h"
#include "cli/runs/run_log.h"
#include "cli/station/station.h"
#include "cli/station/station_screen.h"
#include "core/comm/port_environment.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>
#include <memory>

using namespace radioset;
using namespace radioset::cli;

namespace {

// The limit in ms for each wait on a simulator and for the whole station run.
constexpr int kPatienceMs = 120000;

// A radioset-sim program; its pty stands for an adapter's device.
class Module {
public:
    Module(const QString& folder, int port)
    {
        // Each simulator gets its port number and the test's folder for its links, the same folder
        // that the PortEnvironment below reads.
        process_.start(QStringLiteral(RADIOSET_SIM), {"--port", QString::number(port), "--link-folder", folder});
        EXPECT_TRUE(process_.waitForReadyRead(kPatienceMs)) << process_.readAllStandardError().toStdString();
        // The first output line is read as LINK -> DEVICE, and the part after the arrow is kept as
        // the pty's path.
        device_ = QString::fromUtf8(process_.readLine()).trimmed().section(QStringLiteral(" -> "), 1);
    }
    ~Module()
    {
        // The process is killed and waited for, so no simulator outlives its test.
        process_.kill();
        process_.waitForFinished(kPatienceMs);
    }
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;
    const QString& device() const { return device_; }

private:
    QProcess process_;
    QString device_;
};

TEST(StationAutoTest, AdaptersAreTheByIdLinksThatLeadSomewhereButTheKernelsLines)
{
    QTemporaryDir byId;
    ASSERT_TRUE(byId.isValid());
    // Only usb- links whose target exists count, so the pci- console link and the usb- link to a
    // missing pts are left out.
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/null"), byId.filePath("usb-FTDI_FT232R_USB_UART_B2-if00-port0")));
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/ttyS0"), byId.filePath("pci-serial-console")));
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/pts/nowhere"), byId.filePath("usb-FTDI_gone-if00-port0")));
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/null"), byId.filePath("usb-Prolific_A1-if00-port0")));
    EXPECT_EQ(UsbAdapters(byId.path()), QStringList({byId.filePath("usb-FTDI_FT232R_USB_UART_B2-if00-port0"),
                                                     byId.filePath("usb-Prolific_A1-if00-port0")}));
    // A missing folder gives no adapters rather than an error.
    EXPECT_EQ(UsbAdapters(byId.filePath("none")), QStringList());
}

TEST(StationAutoTest, AnAdapterPluggedInLaterBecomesASlotAndItsModuleIsProgrammed)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString byId = folder.filePath("by-id");
    ASSERT_TRUE(QDir().mkpath(byId));
    QFile config(folder.filePath("line.ini"));
    ASSERT_TRUE(config.open(QIODevice::WriteOnly));
    // The channel is set to 9, which each record's verified channel must then show.
    config.write("[Module]\r\nChannel=9\r\n");
    config.close();

    PortEnvironment ports(folder.path());
    StationSetup setup;
    PortOptions o;
    o.ports = &ports;
    o.timeoutMs = 300;
    o.retries = 1;
    // The configuration is loaded once and shared by every slot's command; the lambda's copy of
    // the shared_ptr keeps it alive for as long as the station runs.
    const auto configuration = std::make_shared<const Configuration>(LoadConfiguration(config.fileName(), o.line));
    setup.command = [configuration](const PortOptions& p, Trace& t) { return Apply(p, *configuration, true, t); };
    setup.commandName = QStringLiteral("station");
    setup.options = o;
    // Slots are added for the adapters that appear in byId, the test's own folder rather than the
    // system's.
    setup.autoSlots = true;
    setup.byIdFolder = byId;
    setup.after = o.line;
    RunLog log(folder.filePath("line.jsonl"));
    setup.log = &log;
    setup.runId = QStringLiteral("run-1");

    // Two simulated modules, on ports 91 and 92; at the start only the first has a by-id link.
    const Module first(folder.path(), 91);
    const Module second(folder.path(), 92);
    // Given by its COM link as well: one slot, not two.
    setup.slotPorts.push_back(PortTarget{QStringLiteral("COM91"), 91, {}, {}, {}});
    const QString firstLink = QDir(byId).filePath("usb-FTDI_FT232R_USB_UART_A1-if00-port0");
    const QString secondLink = QDir(byId).filePath("usb-FTDI_FT232R_USB_UART_A2-if00-port0");
    // The first module's by-id link leads to the same device as COM91.
    ASSERT_TRUE(QFile::link(first.device(), firstLink));

    QString text;
    QTextStream err(&text);
    StationScreen screen(err, false);
    Station station(std::move(setup), screen);
    // The log's records, read on this thread as they come.
    QList<QJsonObject> records;
    QTimer look;
    // Every 50 ms the whole log is read again. Its first record makes the second adapter appear,
    // and its second record stops the station.
    const std::function<void()> onRecord = [&] {
        QFile f(folder.filePath("line.jsonl"));
        if (!f.open(QIODevice::ReadOnly))
            return;
        records.clear();
        for (const QByteArray& line : f.readAll().split('\n'))
            if (!line.isEmpty())
                records << QJsonDocument::fromJson(line).object();
        // The exists check keeps the second link from being made twice.
        if (records.size() == 1 && !QFile::exists(secondLink))
            QFile::link(second.device(), secondLink);
        if (records.size() == 2)
            station.stop();
    };
    QObject::connect(&look, &QTimer::timeout, onRecord);
    look.start(50);
    QTimer patience;
    // If the records never come, this timer stops the station, so run() returns.
    QObject::connect(&patience, &QTimer::timeout, [&] { station.stop(); });
    patience.start(kPatienceMs);
    EXPECT_EQ(station.run(), 0);
    err.flush();

    ASSERT_EQ(records.size(), 2) << text.toStdString();
    // The first module is logged under COM91: its by-id link led to the same device and made no
    // second slot.
    EXPECT_EQ(records[0]["port"].toString(), QStringLiteral("COM91"));
    EXPECT_EQ(records[0]["device"].toString(), first.device());
    // The second module, found only through its link, is logged under the link's path.
    EXPECT_EQ(records[1]["port"].toString(), secondLink);
    EXPECT_EQ(records[1]["device"].toString(), second.device());
    for (const QJsonObject& r : records) {
        EXPECT_EQ(r["exit"].toInt(-1), 0);
        EXPECT_EQ(r["verified"].toObject()["channel"].toInt(), 9);
    }
    // The first link never shows on the screen, so it never became a slot of its own.
    EXPECT_FALSE(text.contains(firstLink)) << text.toStdString();
    // The late adapter's slot appears on a line of its own, waiting for a module.
    EXPECT_TRUE(text.contains(QStringLiteral("\n") + secondLink + QStringLiteral(": waiting for a module\n")))
        << text.toStdString();
}

} // namespace
