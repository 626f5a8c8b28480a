// SPDX-License-Identifier: Apache-2.0
// The window on a network serial port: through Debian's ser2net in front
// of a pty, and against the simulated module's own RFC 2217 server. The
// operator's clicks on the real controls, the detection sweep, a line-state
// notice inside a reply, and the connection dropping in the middle of a
// transfer.

#include "core/local/ports.h"
#include "support/gui_test.h"
#include "support/hostile_peer.h"
#include "support/module_thread.h"
#include "support/ser2net_process.h"
#include "support/serial_test_support.h"
#include "window/form/form1.h"
#include "window/texts/texts.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace radioset {
namespace {

using test::ModuleThread;

constexpr int Port = 5;

void pick(ComboBox* box, int index)
{
    box->setCurrentIndex(index);
    emit box->activated(index);
}

// The window with COM5 as its only port: a port file naming `address`.
class NetworkWindow {
public:
    explicit NetworkWindow(const QString& address)
    {
        QFile file(links.filePath(PortName(Port)));
        if (file.open(QIODevice::WriteOnly))
            file.write(address.toUtf8() + '\n');
        file.close();
        WindowEnvironment environment{PortEnvironment(links.path()), test::RecordedDialogs(boxes)};
        environment.ports.portList = [] { return QStringList{PortName(Port)}; };
        form = std::make_unique<TForm1>(std::move(environment));
        form->show();
    }
    ~NetworkWindow()
    {
        form.reset();
    }

    TForm1& f() { return *form; }

    void openPort()
    {
        if (!form->ZelCommDevice1->Active())
            form->Button1->click();
        // A network port opens while the window goes on: its caption says
        // when it is open, a box when it failed.
        [[maybe_unused]] const bool settled = QTest::qWaitFor(
            [&] { return form->Button1->text() == QStringLiteral("Closed") || !boxes.texts().isEmpty(); }, test::PatienceMs);
        ASSERT_TRUE(form->ZelCommDevice1->Active()) << boxes.texts().join(" | ").toStdString();
    }

    QTemporaryDir links;
    test::MessageRecorder boxes;
    std::unique_ptr<TForm1> form;
};

ChannelFrequency Channel(std::uint32_t txTensOfHz, std::uint32_t rxTensOfHz)
{
    return {SimulatedModule::PackedFrequency(txTensOfHz), SimulatedModule::PackedFrequency(rxTensOfHz)};
}

// --- through ser2net -------------------------------------------------------

class ThroughSer2Net : public ::testing::Test {
protected:
    ThroughSer2Net()
        : module(ModuleThread::Medium::Pty),
          server(module.call([](SimulatedModule& m, Rfc2217Server&) { return m.slavePath(); }))
    {
    }

    void SetUp() override
    {
        ASSERT_FALSE(server.address().isEmpty()) << server.error().toStdString();
        window = std::make_unique<NetworkWindow>(server.address());
        window->openPort();
    }

    template <typename F>
    auto onModule(F&& f)
    {
        return module.call([&](SimulatedModule& m, Rfc2217Server&) { return f(m); });
    }

    ModuleThread module;
    test::Ser2Net server;
    std::unique_ptr<NetworkWindow> window;
};

TEST_F(ThroughSer2Net, ParametersAreReadAndWritten)
{
    TForm1& w = window->f();
    w.Button5->click(); // air rate
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.ComboBox7->currentText() == QStringLiteral("9600bps"); }, test::PatienceMs));
    w.Button23->click(); // power
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.ComboBox10->currentIndex() >= 0; }, test::PatienceMs));

    w.Edit1->setText(QStringLiteral("200"));
    w.Button8->click(); // channel
    EXPECT_TRUE(QTest::qWaitFor([&] { return onModule([](SimulatedModule& m) { return m.parameters().channel; }) == 200; }, test::PatienceMs));
    // Its acknowledgement, before the next request: two replies without a
    // gap would be one package, and ignored.
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.StatusBar1->PanelText(2) == QStringLiteral("Cmd succeed"); }, test::PatienceMs));
    pick(w.ComboBox7, 5);
    w.Button6->click(); // air rate 38400
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.StatusBar1->PanelText(2) == QStringLiteral("Cmd succeed"); }, test::PatienceMs));

    w.Edit1->clear();
    w.Button7->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.Edit1->text() == QStringLiteral("200"); }, test::PatienceMs));
    w.ComboBox7->setCurrentIndex(-1);
    w.Button5->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.ComboBox7->currentText() == QStringLiteral("38400bps"); }, test::PatienceMs));
    EXPECT_TRUE(window->boxes.texts().isEmpty()) << window->boxes.texts().join(" | ").toStdString();
}

TEST_F(ThroughSer2Net, TheFrequencyPlanIsWrittenAndReadBack)
{
    TForm1& w = window->f();
    for (int k = 1; k <= 16; ++k) {
        w.FindEdit(QStringLiteral("TxEdit%1").arg(k))->setText(QStringLiteral("433.%1").arg(100 + k, 3, 10, QLatin1Char('0')));
        w.FindEdit(QStringLiteral("RxEdit%1").arg(k))->setText(QStringLiteral("999.99999"));
    }
    w.Button14->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.NextWriteChannel == 17; }, test::PatienceMs)) << int(w.NextWriteChannel);
    const auto plan = onModule([](SimulatedModule& m) { return m.frequencies(); });
    EXPECT_EQ(plan[0], Channel(43310100, 99999999));
    EXPECT_EQ(plan[15], Channel(43311600, 99999999));

    for (int k = 1; k <= 16; ++k)
        w.FindEdit(QStringLiteral("TxEdit%1").arg(k))->clear();
    w.Button13->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.NextReadChannel == 17; }, test::PatienceMs)) << int(w.NextReadChannel);
    EXPECT_EQ(w.FindEdit(QStringLiteral("TxEdit1"))->text(), QStringLiteral("433.10100"));
    EXPECT_EQ(w.FindEdit(QStringLiteral("TxEdit16"))->text(), QStringLiteral("433.11600"));
    EXPECT_EQ(w.FindEdit(QStringLiteral("RxEdit16"))->text(), QStringLiteral("999.99999"));
    EXPECT_TRUE(window->boxes.texts().isEmpty()) << window->boxes.texts().join(" | ").toStdString();
}

// --- against the simulated module's own server ------------------------------

class OwnServer : public ::testing::Test {
protected:
    OwnServer() : window(module.address()) {}

    ModuleThread module;
    NetworkWindow window;
};

TEST_F(OwnServer, DetectionFindsTheModuleAtExactly19200EvenOverOneConnection)
{
    TForm1& w = window.f();
    int connections = 0;
    module.call([&](SimulatedModule& m, Rfc2217Server& s) {
        m.setLineSettings(19200, ptEvenParity);
        QObject::connect(&s, &Rfc2217Server::clientConnected, &s, [&connections] { ++connections; },
                         Qt::DirectConnection);
    });
    window.openPort();
    w.Button2->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.Timer1->isActive(); }, test::PatienceMs));
    EXPECT_TRUE(w.Memo1->toPlainText().endsWith(QStringLiteral("Connect ok"))) << w.Memo1->toPlainText().toStdString();
    EXPECT_EQ(w.ComboBox2->currentText(), QStringLiteral("19200"));
    EXPECT_EQ(w.ComboBox4->currentText(), QStringLiteral("Even"));
    EXPECT_TRUE(w.ZelCommDevice1->Active());
    const LineSettings onServer =
        module.call([](SimulatedModule&, Rfc2217Server& s) { return s.hostSettings(); });
    EXPECT_EQ(onServer, (LineSettings{19200, 8, ptEvenParity, sbOneStopBit}));
    EXPECT_TRUE(window.boxes.texts().isEmpty()) << window.boxes.texts().join(" | ").toStdString();
    EXPECT_EQ(module.call([&](SimulatedModule&, Rfc2217Server&) { return connections; }), 1)
        << "each step changes the settings within the connection";
}

// A server that accepts and never says a word: the window goes on while
// the port opens, and ends as on a local port that cannot be opened.
TEST(SilentServer, TheWindowGoesOnWhileThePortOpensAndThenSaysWhy)
{
    test::HostilePeer silent([](test::HostilePeer& p, int fd) { p.hold(fd); });
    NetworkWindow window(silent.address());
    TForm1& w = window.f();
    w.Button1->click();
    ASSERT_TRUE(w.ZelCommDevice1->Opening());
    EXPECT_EQ(w.Button1->text(), QStringLiteral("Open"));

    // Input is taken meanwhile: the operator moves to the frequency page
    // and types a frequency.
    w.PageControl1->setCurrentIndex(1);
    QLineEdit* edit = w.FindEdit(QStringLiteral("TxEdit3"));
    edit->setFocus();
    QTest::keyClicks(edit, QStringLiteral("433.5"));
    EXPECT_EQ(edit->text(), QStringLiteral("433.5"));

    ASSERT_TRUE(QTest::qWaitFor([&] { return !window.boxes.texts().isEmpty(); }, test::PatienceMs));
    EXPECT_EQ(window.boxes.texts(), QStringList{QStringLiteral("错误类型: Cannot open COM port")});
    EXPECT_EQ(window.boxes.informativeTexts().value(0),
              QStringLiteral("127.0.0.1:%1 did not take up COM port control (RFC 2217) within 3 s")
                  .arg(silent.address().section(u':', -1)));
    EXPECT_FALSE(w.ZelCommDevice1->Active());
    EXPECT_FALSE(w.ZelCommDevice1->Opening());
    EXPECT_EQ(w.Button1->text(), QStringLiteral("Open"));
}

TEST_F(OwnServer, ALineStateNoticeInsideAReplyHoldsReceptionAsOnALocalPort)
{
    TForm1& w = window.f();
    window.openPort();
    int packages = 0;
    QObject::connect(w.ZelCommDevice1, &TZelCommDevice::OnPackage, &w, [&](int type) {
        if (type == TZelCommDevice::NotifyPackage)
            ++packages;
    });
    const QByteArray reply = test::Hex("55 AA 03 24 05 00 2C");
    module.call([&](SimulatedModule& m, Rfc2217Server& s) {
        m.sendRaw(reply.left(4));
        s.notifyLineState(rfc2217::LineFramingError);
        m.sendRaw(reply.mid(4));
    });
    // The notice is handled before the package it came inside.
    ASSERT_TRUE(QTest::qWaitFor([&] { return packages == 1; }, test::PatienceMs));
    EXPECT_TRUE(w.ReceiveHold);
    EXPECT_EQ(w.Edit1->text(), QString()) << "the reply came with a line error";
    // 300 ms without events end the hold; the next reply is routed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.ReceiveHold; }, test::PatienceMs));
    module.call([&](SimulatedModule& m, Rfc2217Server&) { m.sendRaw(reply); });
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.Edit1->text() == QStringLiteral("5"); }, test::PatienceMs));
}

TEST_F(OwnServer, TheServerHangingUpInTheMiddleOfAReadClosesThePortOnceAndQuietly)
{
    TForm1& w = window.f();
    int replies = 0; // touched in the module's thread only
    module.call([&replies](SimulatedModule& m, Rfc2217Server&) {
        m.setReplyDelay(60);
        QObject::connect(&m, &SimulatedModule::replied, &m, [&replies] { ++replies; });
    });
    window.openPort();
    w.Button13->click();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return module.call([](SimulatedModule& m, Rfc2217Server&) { return m.receivedFrames().size(); }) >= 4; },
        test::PatienceMs));
    int lost = 0;
    QObject::connect(w.ZelCommDevice1, &TZelCommDevice::PortLost, &w, [&] { ++lost; });
    module.call([](SimulatedModule&, Rfc2217Server& s) { s.dropClient(); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.Button1->text() == QStringLiteral("Open"); }, test::PatienceMs));
    EXPECT_FALSE(w.ZelCommDevice1->Active());
    // A connection that kept failing would fire its notifier, and report
    // the loss again, on every turn of the loop. (Its CPU share, bench_quiet
    // prints.)
    {
        const test::NotifierActivity activity;
        test::TurnEventLoop(5);
        EXPECT_EQ(activity.count(), 0) << "the lost port must not spin";
    }
    EXPECT_EQ(lost, 1);
    EXPECT_TRUE(window.boxes.texts().isEmpty()) << window.boxes.texts().join(" | ").toStdString();
    EXPECT_LT(w.NextReadChannel, 17);

    // Answers still on their way when the server hung up go nowhere: they
    // have all left before the window connects again.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return module.call([&replies](SimulatedModule& m, Rfc2217Server&) {
                return replies == m.receivedFrames().size();
            });
        },
        test::PatienceMs));

    // The server takes the window back; the read runs through from the start.
    module.call([](SimulatedModule& m, Rfc2217Server&) { m.setReplyDelay(0); });
    window.openPort();
    w.Button13->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.NextReadChannel == 17; }, test::PatienceMs));
    EXPECT_EQ(w.FindEdit(QStringLiteral("TxEdit16"))->text(), QStringLiteral("437.50000"));
}

} // namespace
} // namespace radioset
