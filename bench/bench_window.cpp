// SPDX-License-Identifier: Apache-2.0
// Figures for the window as an operator meets it: start-up time and memory,
// CPU with an open silent port, response dispatch throughput, and a
// 16-channel read against the simulated module over a pseudo-terminal.
//
// usage: bench_window [idle-seconds]   (default 10)

#include "bench/process_stats.h"
#include "core/protocol/frame.h"
#include "core/local/ports.h"
#include "sim/simulated_module.h"
#include "window/controls/dialogs.h"
#include "window/form/dispatch.h"
#include "window/form/form1.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>


#include <cstdio>
#include <cstdlib>

using namespace radioset;


// The stages run in a fixed order on one form, so each later figure is taken in the state the
// earlier ones left: the idle stage clicks Button1, and nothing here closes that port before the
// dispatch and read stages.
int main(int argc, char** argv)
{
    // Started before the QApplication exists, so the second start-up figure also counts the
    // application's own construction.
    QElapsedTimer sinceStart;
    sinceStart.start();
    // Offscreen is only a default; a platform chosen in the environment is kept. Qt reads this
    // variable when the QApplication is constructed, so it must be set before that.
    if (!std::getenv("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const int idleSeconds = argc > 1 ? std::atoi(argv[1]) : 10;

    QApplication application(argc, argv);

    QTemporaryDir links;
    SimulatedModule module;
    // The module's pty is linked in the temporary folder under number 5, which is why the port
    // list below offers COM5 alone.
    module.attachPty(links.path(), 5);
    WindowEnvironment environment{PortEnvironment(links.path()), {}};
    environment.ports.portList = [] { return QStringList{QStringLiteral("COM5")}; };
    // Message boxes are printed rather than shown, so a box's text appears in the benchmark's
    // output.
    environment.dialogs.messages = [](const QString&, const QString& text) {
        std::printf("  (box: %s)\n", qPrintable(text));
    };

    // --- start-up -----------------------------------------------------------
    QElapsedTimer startup;
    startup.start();
    TForm1 form(environment);
    form.show();
    // Waits at most 5000 ms; a window that never appears is reported, and the start-up figure is
    // still printed, with that wait included.
    if (!QTest::qWaitForWindowExposed(&form, 5000))
        std::printf("  window was never exposed\n");
    const double shownMs = static_cast<double>(startup.nsecsElapsed()) / 1e6;
    std::printf("start-up: window shown %.1f ms after construction began, %.1f ms after main(); resident %.1f MiB\n",
                shownMs, static_cast<double>(sinceStart.nsecsElapsed()) / 1e6, bench::ResidentMiB());

    {
        QElapsedTimer paint;
        paint.start();
        // Twenty synchronous repaints, averaged: 40 ms in all prints 2.00 ms.
        for (int i = 0; i < 20; ++i)
            form.repaint();
        std::printf("paint: whole window %.2f ms\n", static_cast<double>(paint.nsecsElapsed()) / 1e6 / 20);
        // The frequency edit lives on TabSheet2, which is made current so that repainting the edit
        // actually paints it; TabSheet1 is restored afterwards.
        form.PageControl1->setCurrentWidget(form.TabSheet2);
        QLineEdit* edit = form.FindEdit(QStringLiteral("TxEdit3"));
        paint.restart();
        for (int i = 0; i < 20; ++i) {
            // Each pass sets a new value (400 to 419), so every repaint shows changed text.
            edit->setText(QString::number(400 + i));
            edit->repaint();
        }
        std::printf("paint: one frequency edit %.2f ms\n", static_cast<double>(paint.nsecsElapsed()) / 1e6 / 20);
        form.PageControl1->setCurrentWidget(form.TabSheet1);
    }

    // --- idle port ----------------------------------------------------------
    form.Button1->click();
    // CPU time is taken around an event loop that runs for the idle seconds. For example, 0.050 s
    // of CPU over 10 s prints 0.50% of one core.
    const double cpuBefore = bench::CpuSeconds();
    {
        QEventLoop idle;
        QTimer::singleShot(idleSeconds * 1000, &idle, &QEventLoop::quit);
        idle.exec();
    }
    const double idleCpu = bench::CpuSeconds() - cpuBefore;
    std::printf("idle: port open and silent for %d s: %.3f s CPU (%.2f%% of one core)\n", idleSeconds, idleCpu,
                100.0 * idleCpu / idleSeconds);

    // --- dispatch throughput ------------------------------------------------
    const QByteArray ack = MakeFrame(RspCmdOk, {});
    const QByteArray channel = MakeFrame(RspChannel, {0x05});
    const QByteArray junk(64, '\x37');
    // The struct holds references to ack, channel and junk, which outlive the loop below.
    const struct {
        const char* what;
        const QByteArray& package;
    } kinds[] = {{"acknowledgement", ack}, {"channel reply", channel}, {"invalid 64 bytes", junk}};
    for (const auto& kind : kinds) {
        constexpr int rounds = 200000;
        // Each package is fed straight to DispatchResponse, 200000 times, with no port involved.
        // For example, 0.5 s in all gives 400000 packages/s, 2.50 us each.
        const auto* data = reinterpret_cast<const std::uint8_t*>(kind.package.constData());
        const int n = static_cast<int>(kind.package.size());
        QElapsedTimer t;
        t.start();
        for (int i = 0; i < rounds; ++i)
            DispatchResponse(form, data, n);
        const double seconds = static_cast<double>(t.nsecsElapsed()) / 1e9;
        std::printf("dispatch: %-17s %9.0f packages/s (%.2f us each)\n", kind.what, rounds / seconds,
                    seconds / rounds * 1e6);
    }

    // --- 16-channel read over a pty ------------------------------------------
    form.PageControl1->setCurrentWidget(form.TabSheet2);
    QElapsedTimer clock;
    clock.start();
    // With BENCH_TRACE set, frames heard, replies sent and packages raised are printed in
    // milliseconds since the clock started, to show where a read spends its time.
    if (std::getenv("BENCH_TRACE")) {
        QObject::connect(&module, &SimulatedModule::frameReceived, [&](const QByteArray& f) { std::printf("  %6.1f sim heard %s\n", static_cast<double>(clock.nsecsElapsed()) / 1e6, f.toHex(' ').constData()); });
        QObject::connect(&module, &SimulatedModule::replied, [&](const QByteArray& f) { std::printf("  %6.1f sim replied %lld bytes\n", static_cast<double>(clock.nsecsElapsed()) / 1e6, static_cast<long long>(f.size())); });
        QObject::connect(form.ZelCommDevice1, &TZelCommDevice::OnPackage, [&](int t) { std::printf("  %6.1f package %d\n", static_cast<double>(clock.nsecsElapsed()) / 1e6, t); });
    }
    for (int run = 0; run < 3; ++run) {
        QElapsedTimer t;
        t.start();
        form.Button13->click();
        // A real event loop, as the program runs: QTest::qWaitFor sleeps 10 ms
        // between its passes and would add that to every reply.
        auto* last = form.FindEdit(QStringLiteral("RxEdit16"));
        QEventLoop loop;
        // Connected with the loop as context, so the connection ends when this run's loop is
        // destroyed, and later runs do not call into a dead loop.
        QObject::connect(last, &QLineEdit::textChanged, &loop, [&] {
            if (!last->text().isEmpty())
                loop.quit();
        });
        // Ten seconds is the limit; after it, the empty-edit check below ends the runs.
        QTimer::singleShot(10000, &loop, &QEventLoop::quit);
        loop.exec();
        if (last->text().isEmpty()) {
            std::printf("read: channel 16 never arrived\n");
            break;
        }
        const double ms = static_cast<double>(t.nsecsElapsed()) / 1e6;
        // The floor is sixteen package intervals. For example, an interval of 20 ms gives 320 ms,
        // and a read of 400 ms prints a ratio of 1.250.
        const double floorMs = 16.0 * form.ZelCommDevice1->PackageInterval();
        std::printf("read 1..16 at 9600 baud over a pty: %.1f ms, floor 16 x %d ms = %.0f ms, ratio %.3f\n", ms,
                    form.ZelCommDevice1->PackageInterval(), floorMs, ms / floorMs);
        // Lets the event loop run for 200 ms before the next click.
        QTest::qWait(200);
    }

    // Exits 0 even when channel 16 never arrived; that case shows only in the printed line.
    return 0;
}
