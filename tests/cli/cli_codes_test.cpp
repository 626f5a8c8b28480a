// SPDX-License-Identifier: Apache-2.0
// radioset-cli's set and get in-process, over a virtual line whose far end
// answers with frames written out in full: every setting goes out as the
// module's own code, and every code the module reports is named as the
// window's lists name it.

#include "cli/cli.h"
#include "core/protocol/decoder.h"
#include "core/protocol/line_table.h"
#include "support/module_code_table.h"
#include "support/serial_test_support.h"
#include "support/virtual_line.h"
#include "support/run_line.h"

#include <gtest/gtest.h>

#include <QMap>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

using namespace radioset;
using radioset::test::Hex;
namespace codes = radioset::test_support;

namespace {

constexpr int kPort = 61;

// The module's end of the line: keeps every byte it hears, and answers each
// request with the reply set for its exact bytes, or else acknowledges it.
class LiteralModule : public QObject {
public:
    explicit LiteralModule(VirtualLine& line) : line_(line)
    {
        line_.device().setSettings(LineChoice{}.settings()); // 9600, no parity: the CLI's default
        connect(&line_.device(), &LineEnd::readyRead, this, [this] {
            const QByteArray bytes = line_.device().readAll();
            heard += bytes;
            requests_.push(bytes);
            while (const std::optional<QByteArray> request = requests_.next()) {
                const QByteArray reply = replies.value(*request, Hex(codes::kAckFrame));
                QTimer::singleShot(0, this, [this, reply] { line_.device().write(reply); });
            }
        });
    }

    QMap<QByteArray, QByteArray> replies;
    QByteArray heard;

private:
    VirtualLine& line_;
    FrameExtractor requests_;
};

class CliCodes : public ::testing::Test {
protected:
    CliCodes() { line_.publish(folder_.path(), kPort); }

    int run(const QStringList& args)
    {
        out_.clear();
        err_.clear();
        QTextStream out(&out_);
        QTextStream err(&err_);
        const int rc = cli::Run(QStringList{QStringLiteral("radioset-cli")} + args +
                            QStringList{QStringLiteral("--port"), QStringLiteral("COM%1").arg(kPort),
                                        QStringLiteral("--timeout"), QStringLiteral("500"), QStringLiteral("--retries"),
                                        QStringLiteral("0")},
                        out, err, test::PortsIn(folder_.path()));
        runId_ = test::TakeRunLine(err_);
        return rc;
    }

    QTemporaryDir folder_;
    VirtualLine line_;
    LiteralModule module_{line_};
    QString out_;
    QString err_;
    QString runId_; // of the last run, when it talked to a module
};

TEST_F(CliCodes, SetSendsEverySettingAsTheModulesOwnCode)
{
    struct Case {
        QStringList args;
        const char* frame;
    };
    QList<Case> cases;
    for (const codes::SerialRateCode& c : codes::kSerialRateFrames)
        cases.append({{"set", "--serial-rate", QString::number(c.baud), "--serial-parity", QLatin1String(c.parity)}, c.set});
    for (const codes::AirRateCode& c : codes::kAirRateFrames)
        cases.append({{"set", "--air-rate", QString::number(c.baud)}, c.set});
    for (const codes::PowerCode& c : codes::kPowerFrames)
        cases.append({{"set", "--power", QLatin1String(c.name)}, c.set});
    for (const codes::WorkModeCode& c : codes::kWorkModeFrames)
        cases.append({{"set", "--mode", QLatin1String(c.name)}, c.set});
    for (const codes::FrameHeadCode& c : codes::kFrameHeadFrames)
        cases.append({{"set", "--frame-head", QLatin1String(c.text)}, c.set});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(u' ').toStdString());
        module_.heard.clear();
        EXPECT_EQ(run(c.args), cli::ExitOk) << err_.toStdString();
        EXPECT_EQ(module_.heard.toHex(' '), Hex(c.frame).toHex(' '));
    }
}

TEST_F(CliCodes, GetNamesEveryAirRateAndPowerLevelTheModuleReports)
{
    module_.replies.insert(Hex("55 AA 03 24 00 00 27"), Hex("55 AA 03 24 07 00 2E")); // channel 7
    const auto& power = codes::kPowerFrames;
    // Six air rates, and the four power levels among them.
    for (std::size_t i = 0; i < std::size(codes::kAirRateFrames); ++i) {
        const codes::AirRateCode& air = codes::kAirRateFrames[i];
        const codes::PowerCode& level = power[i % std::size(power)];
        SCOPED_TRACE(std::to_string(air.baud) + " " + level.name);
        module_.replies.insert(Hex("55 AA 03 23 00 00 26"), Hex(air.reply));
        module_.replies.insert(Hex("55 AA 03 53 00 00 56"), Hex(level.reply));
        EXPECT_EQ(run({"get"}), cli::ExitOk) << err_.toStdString();
        EXPECT_EQ(out_, QStringLiteral("air-rate %1\nchannel 7\npower %2\n").arg(air.baud).arg(QLatin1String(level.name)));
    }
}

} // namespace
