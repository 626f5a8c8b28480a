// SPDX-License-Identifier: Apache-2.0
// The window on a network port inside TLS: through Debian's ser2net with
// its ssl layer in front of a pty, named by a port file that carries the
// CA, and a server whose certificate is not the pinned one, which fails
// like a local port that cannot be opened.

#include "core/local/ports.h"
#include "support/gui_test.h"
#include "support/module_thread.h"
#include "support/serial_test_support.h"
#include "support/ser2net_process.h"
#include "support/tls_certificates.h"
#include "window/form/form1.h"
#include "window/texts/texts.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <memory>

namespace radioset {
namespace {

using test::ModuleThread;

constexpr int Port = 6;

// The window with COM6 as its only port: a port file of these lines.
class TlsWindow {
public:
    explicit TlsWindow(const QByteArray& portFile)
    {
        QFile file(links.filePath(PortName(Port)));
        if (file.open(QIODevice::WriteOnly))
            file.write(portFile);
        file.close();
        WindowEnvironment environment{PortEnvironment(links.path()), test::RecordedDialogs(boxes)};
        environment.ports.portList = [] { return QStringList{PortName(Port)}; };
        form = std::make_unique<TForm1>(std::move(environment));
        form->show();
    }
    ~TlsWindow()
    {
        form.reset();
    }

    // Presses Open and waits until the port is open or a box says why not.
    void open()
    {
        form->Button1->click();
        [[maybe_unused]] const bool settled = QTest::qWaitFor(
            [&] { return form->Button1->text() == QStringLiteral("Closed") || !boxes.texts().isEmpty(); },
            test::PatienceMs);
    }

    QTemporaryDir links;
    test::MessageRecorder boxes;
    std::unique_ptr<TForm1> form;
};

TEST(TlsWindow, ParametersAreReadAndWrittenThroughSer2NetInsideTls)
{
    test::TlsCertificates certs;
    ASSERT_TRUE(certs.error().isEmpty()) << certs.error().toStdString();
    ModuleThread module(ModuleThread::Medium::Pty);
    test::Ser2Net server(module.call([](SimulatedModule& m, Rfc2217Server&) { return m.slavePath(); }),
                         QStringLiteral("key=%1,cert=%2").arg(certs.key("server"), certs.pem("server")));
    ASSERT_FALSE(server.address().isEmpty()) << server.error().toStdString();
    ASSERT_TRUE(server.address().startsWith(QLatin1String("rfc2217+tls://"))) << server.address().toStdString();

    TlsWindow window(server.address().toUtf8() + "\ntls-ca=" + certs.pem("ca").toUtf8() + "\n");
    window.open();
    TForm1& w = *window.form;
    ASSERT_TRUE(w.ZelCommDevice1->Active()) << window.boxes.informativeTexts().join(" | ").toStdString();

    w.Button5->click(); // read the air rate
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.ComboBox7->currentText() == QStringLiteral("9600bps"); },
                                test::PatienceMs));
    w.Edit1->setText(QStringLiteral("77"));
    w.Button8->click(); // write the channel
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return module.call([](SimulatedModule& m, Rfc2217Server&) { return m.parameters().channel; }) == 77; },
        test::PatienceMs));
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.StatusBar1->PanelText(2) == QStringLiteral("Cmd succeed"); },
                                test::PatienceMs));
    w.Edit1->clear();
    w.Button7->click(); // read it back
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.Edit1->text() == QStringLiteral("77"); }, test::PatienceMs));
    EXPECT_TRUE(window.boxes.texts().isEmpty()) << window.boxes.texts().join(" | ").toStdString();
}

TEST(TlsWindow, ACertificateOtherThanThePinnedOneIsTheOpenFailureBox)
{
    test::TlsCertificates certs;
    ASSERT_TRUE(certs.error().isEmpty()) << certs.error().toStdString();
    ModuleThread module;
    auto heard = std::make_shared<std::atomic<qint64>>(0);
    const QSslConfiguration configuration =
        LoadTlsServerConfiguration(certs.pem("server"), certs.key("server"), QString());
    const QString address = module.call([&](SimulatedModule&, Rfc2217Server& s) {
        s.setTls(configuration);
        QObject::connect(&s, &DeviceEnd::received, &s, [heard](const QByteArray& b, bool) { *heard += b.size(); });
        return s.describe();
    });

    TlsWindow window(address.toUtf8() + "\ntls-pin=" + certs.pin("self").toUtf8() + "\n");
    window.open();
    TForm1& w = *window.form;
    EXPECT_FALSE(w.ZelCommDevice1->Active());
    EXPECT_EQ(window.boxes.texts(), QStringList{QStringLiteral("错误类型: Cannot open COM port")});
    EXPECT_EQ(window.boxes.informativeTexts().value(0),
              QStringLiteral("the certificate of 127.0.0.1:%1 does not match the pin: its SHA-256 fingerprint is %2")
                  .arg(address.section(u':', -1), certs.pin("server")));
    EXPECT_EQ(w.Button1->text(), QStringLiteral("Open"));
    EXPECT_EQ(heard->load(), 0);
}

} // namespace
} // namespace radioset
