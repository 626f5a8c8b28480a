// SPDX-License-Identifier: Apache-2.0
// The window on a network port whose server attacks or breaks, plain and
// inside TLS: the port ends closed with the server's deed as the open
// failure's cause (or is lost, when the open got through first), and
// memory stays flat. (How long the loop may stall, bench_network prints.)

#include "core/local/ports.h"
#include "core/stream/tls_options.h"
#include "support/gui_test.h"
#include "support/hostile_peer.h"
#include "support/hostile_table.h"
#include "support/serial_test_support.h"
#include "support/tls_certificates.h"
#include "window/form/form1.h"
#include "window/texts/texts.h"
#include "support/sanitizers.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <optional>

namespace radioset {
namespace {

using test::HostileRow;
using test::Transport;

constexpr int Port = 7;

// AddressSanitizer holds freed memory back to catch a use after free; that
// growth is the sanitizer's, so memory is checked in the other builds.
constexpr bool MemoryIsOurs = !radioset::test::UnderAddressSanitizer;

// Far below what the window reached against a flooding TLS server (246 MiB).
constexpr double GrowthBoundMiB = 32.0;

class HostileWindow : public test::HostileTableTest {};

TEST_P(HostileWindow, ThePortEndsClosedWithTheServersDeedAndMemoryStaysFlat)
{
    const auto [row, transport] = GetParam();
    ASSERT_TRUE(certs_->error().isEmpty()) << certs_->error().toStdString();
    std::optional<QSslConfiguration> configuration;
    if (transport == Transport::Tls)
        configuration = LoadTlsServerConfiguration(certs_->pem("server"), certs_->key("server"), QString());
    test::HostilePeer peer(test::HostileServer(row), configuration);

    QTemporaryDir links;
    QFile file(links.filePath(PortName(Port)));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(peer.address().toUtf8() + '\n');
    if (configuration)
        file.write("tls-ca=" + certs_->pem("ca").toUtf8() + '\n');
    file.close();
    test::MessageRecorder boxes;
    WindowEnvironment environment{PortEnvironment(links.path()), test::RecordedDialogs(boxes)};
    environment.ports.portList = [] { return QStringList{PortName(Port)}; };
    TForm1 w(std::move(environment));
    w.show();

    const double baseline = test::ResidentMiB();
    double peak = 0;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] { peak = std::max(peak, test::ResidentMiB() - baseline); });
    watch.start(5);

    int lost = 0;
    QObject::connect(w.ZelCommDevice1, &TZelCommDevice::PortLost, &w, [&] { ++lost; });
    w.Button1->click();
    const QString cause = test::HostileServerCause(row, transport, peer.address().section(u':', -1).toUShort());
    if (cause.isEmpty()) {
        // The open goes through and the module never answers: the window
        // waits, as it does on a local port, with nothing piling up.
        ASSERT_TRUE(QTest::qWaitFor([&] { return w.ZelCommDevice1->Active(); }, test::PatienceMs))
            << boxes.informativeTexts().join(" | ").toStdString();
        for (int i = 0; i < 20; ++i) {
            w.Button5->click(); // read the air rate
            QCoreApplication::processEvents();
        }
        EXPECT_TRUE(w.ZelCommDevice1->Active());
        EXPECT_TRUE(boxes.texts().isEmpty()) << boxes.texts().join(" | ").toStdString();
    } else {
        // Failed open: the open failure box names the server's deed. A
        // storm may break its bound only after the open: the port is lost.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !boxes.texts().isEmpty() || lost > 0; }, test::PatienceMs));
        ASSERT_TRUE(QTest::qWaitFor([&] { return w.Button1->text() == QStringLiteral("Open"); }, test::PatienceMs));
        if (!boxes.texts().isEmpty()) {
            EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("错误类型: Cannot open COM port")});
            EXPECT_TRUE(boxes.informativeTexts().value(0).startsWith(cause))
                << boxes.informativeTexts().value(0).toStdString();
        }
        EXPECT_FALSE(w.ZelCommDevice1->Active());
    }
    if (MemoryIsOurs) {
        EXPECT_LT(peak, GrowthBoundMiB);
    }
}

INSTANTIATE_TEST_SUITE_P(Peers, HostileWindow, ::testing::Combine(test::AllHostileRows, test::AllTransports),
                         test::HostileCaseName);

} // namespace
} // namespace radioset
