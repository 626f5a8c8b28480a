// SPDX-License-Identifier: Apache-2.0
#include "sim/simulated_module.h"

#include "core/protocol/frame.h"
#include "core/comm/comm_device.h"
#include "ends/device_end.h"
#include "core/local/ports.h"
#include "support/module_code_table.h"
#include "support/serial_test_support.h"
#include "support/virtual_device_end.h"
#include "support/virtual_line.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <vector>

using namespace radioset;
using radioset::test::Hex;
using radioset::test::Spin;
using radioset::test::WaitFor;

namespace {

constexpr int Port = 44;

// The program's side: a device on COM44, the module behind it.
class Bench {
public:
    explicit Bench(bool pty = false)
    {
        if (pty) {
            module_.attachPty(folder_.path(), Port);
        } else {
            line_ = std::make_unique<VirtualLine>();
            line_->publish(folder_.path(), Port);
            module_.attach(std::make_unique<VirtualDeviceEnd>(*line_));
        }
        device_.SetPortNo(Port);
        QObject::connect(&device_, &TZelCommDevice::OnPackage, [this](int type) {
            if (type != 1)
                return;
            std::uint8_t buffer[5000];
            const int n = device_.ReadPackage(buffer, sizeof buffer);
            packages_.emplace_back(reinterpret_cast<const char*>(buffer), n);
        });
    }

    ~Bench()
    {
        device_.SetActive(false);
        module_.detach();
    }

    void Open(TBaudRate baud = br9600)
    {
        device_.SetBaud(baud);
        device_.SetActive(true);
    }

    void Send(const QByteArray& bytes)
    {
        device_.WritePackage(reinterpret_cast<const std::uint8_t*>(bytes.constData()), static_cast<int>(bytes.size()));
    }

    // Waits until everything sent so far has reached the module.
    bool Fence()
    {
        Send(radioset::test::FenceMarker());
        const bool heard = WaitFor([this] { return module_.receivedFrames().contains(radioset::test::FenceMarker()); });
        module_.forgetReceived(radioset::test::FenceMarker());
        return heard;
    }

    // Sends a request and returns what came back: the first package, or an
    // empty array when nothing did within waitMs. The wait ends with the
    // first package, so an answer costs only its own time however loaded
    // the machine.
    QByteArray Ask(const QByteArray& request, int waitMs = radioset::test::PatienceMs)
    {
        packages_.clear();
        Send(request);
        WaitFor([this] { return !packages_.empty(); }, waitMs);
        return packages_.empty() ? QByteArray() : packages_.front();
    }

    // Sends a request at line settings the module does not share. The module
    // decides on what it heard when it counts the chunk as mismatched, so
    // from then on a reply is known never to come; waiting for that count
    // replaces listening for a while.
    bool SendMismatched(const QByteArray& request)
    {
        packages_.clear();
        const int before = module_.mismatchedChunks();
        Send(request);
        return WaitFor([&] { return module_.mismatchedChunks() > before; }) && module_.receivedFrames().isEmpty() &&
               packages_.empty();
    }

    QTemporaryDir folder_;
    std::unique_ptr<VirtualLine> line_;
    SimulatedModule module_;
    TZelCommDevice device_{test::PortsIn(folder_.path())};
    std::vector<QByteArray> packages_;
};

const char* const DetectFrame = "55 AA 04 27 00 00 00 2B";
const char* const DetectAnswer = "55 AA 03 27 00 00 2A";

struct Exchange {
    const char* name;
    const char* request;
    const char* reply;
    std::function<bool(const SimulatedModule&)> effect;
};

void PrintTo(const Exchange& e, std::ostream* os)
{
    *os << e.name;
}

class Requests : public ::testing::TestWithParam<Exchange> {};

TEST_P(Requests, AreAnsweredAsTheModuleDoes)
{
    const Exchange& e = GetParam();
    Bench bench;
    bench.Open();
    if (*e.reply) {
        EXPECT_EQ(bench.Ask(Hex(e.request)).toHex(' '), Hex(e.reply).toHex(' '));
        ASSERT_EQ(bench.module_.receivedFrames().size(), 1);
    } else {
        // Answered in order: the detect reply, alone, shows that nothing
        // came for the request before it.
        EXPECT_EQ(bench.Ask(Hex(e.request) + Hex(DetectFrame)).toHex(' '), Hex(DetectAnswer).toHex(' '));
        ASSERT_EQ(bench.module_.receivedFrames().size(), 2);
    }
    EXPECT_EQ(bench.module_.receivedFrames().front(), Hex(e.request));
    if (e.effect) {
        EXPECT_TRUE(e.effect(bench.module_));
    }
}

const char* const Ack = "55 AA 02 20 00 22";

INSTANTIATE_TEST_SUITE_P(
    CodeIndex, Requests,
    ::testing::Values(
        Exchange{"Detect", "55 AA 04 27 00 00 00 2B", "55 AA 03 27 00 00 2A", {}},
        Exchange{"ReadAirRate", "55 AA 03 23 00 00 26", "55 AA 03 23 96 00 BC", {}},
        Exchange{"ReadChannel", "55 AA 03 24 00 00 27", "55 AA 03 24 01 00 28", {}},
        Exchange{"ReadPower", "55 AA 03 53 00 00 56", "55 AA 03 53 04 00 5A", {}},
        Exchange{"ReadFrequency1", "55 AA 04 59 01 00 00 5E", "55 AA 0B 59 01 43 00 00 00 43 10 00 00 00 FB", {}},
        Exchange{"ReadFrequency32", "55 AA 04 59 20 00 00 7D", "55 AA 0B 59 20 44 55 00 00 44 65 00 00 01 C6", {}},
        Exchange{"SetAirRate", "55 AA 04 20 05 19 00 42", Ack,
                 [](const SimulatedModule& m) { return m.parameters().airRate == 0x19; }},
        Exchange{"SetChannel255", "55 AA 06 07 FF 00 00 00 01 0C", Ack,
                 [](const SimulatedModule& m) { return m.parameters().channel == 255; }},
        Exchange{"SetPower", "55 AA 03 33 02 00 38", Ack,
                 [](const SimulatedModule& m) { return m.parameters().power == 2; }},
        Exchange{"SetWorkMode", "55 AA 03 81 22 00 A6", Ack,
                 [](const SimulatedModule& m) { return m.parameters().workMode == 0x22; }},
        Exchange{"SetFrameHead", "55 AA 03 82 7E 01 03", Ack,
                 [](const SimulatedModule& m) { return m.parameters().frameHead == 0x7E; }},
        Exchange{"SetFrequency", "55 AA 0B 58 01 43 39 25 00 43 39 25 00 01 A6", "55 AA 02 58 00 5A",
                 [](const SimulatedModule& m) {
                     return m.frequencies()[0] == ChannelFrequency{{0x43, 0x39, 0x25, 0x00}, {0x43, 0x39, 0x25, 0x00}};
                 }},
        Exchange{"CarrierTest", "55 AA 03 67 00 00 6A", Ack,
                 [](const SimulatedModule& m) { return m.testMode() == 0x67; }},
        Exchange{"ZeroOneTest", "55 AA 03 69 00 00 6C", Ack,
                 [](const SimulatedModule& m) { return m.testMode() == 0x69; }},
        Exchange{"StopTest", "55 AA 03 68 00 00 6B", Ack, [](const SimulatedModule& m) { return m.testMode() == 0; }},
        Exchange{"TrimUpFine", "55 AA 03 71 00 00 74", Ack, [](const SimulatedModule& m) { return m.parameters().trim == 1; }},
        Exchange{"TrimDownFine", "55 AA 03 72 00 00 75", Ack,
                 [](const SimulatedModule& m) { return m.parameters().trim == -1; }},
        Exchange{"TrimUpCoarse", "55 AA 03 51 0A 00 5E", Ack,
                 [](const SimulatedModule& m) { return m.parameters().trim == 10; }},
        Exchange{"TrimDownCoarse", "55 AA 03 52 0A 00 5F", Ack,
                 [](const SimulatedModule& m) { return m.parameters().trim == -10; }},
        // Unknown codes and channels the plan does not have go unanswered.
        Exchange{"UnknownCode", "55 AA 03 10 00 00 13", "", {}},
        Exchange{"ReadFrequency33", "55 AA 04 59 21 00 00 7E", "", {}}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(SimulatedModule, WhatIsSetIsReadBack)
{
    Bench bench;
    bench.Open();
    EXPECT_EQ(bench.Ask(Hex("55 AA 06 07 C8 00 00 00 00 D5")), Hex(Ack)); // channel 200
    EXPECT_EQ(bench.Ask(Hex("55 AA 03 24 00 00 27")).toHex(' '), Hex("55 AA 03 24 C8 00 EF").toHex(' '));

    bench.module_.setFrequencyAck(SimulatedModule::FrequencyAck::CmdOk);
    const QByteArray set = Hex("55 AA 0B 58 11 43 39 25 00 43 40 00 00 01 98");
    EXPECT_EQ(bench.Ask(set), Hex(Ack));
    EXPECT_EQ(bench.Ask(Hex("55 AA 04 59 11 00 00 6E")).toHex(' '), Hex("55 AA 0B 59 11 43 39 25 00 43 40 00 00 01 99").toHex(' '));
}

TEST(SimulatedModule, ANewSerialRateTakesEffectAfterTheAcknowledgement)
{
    // Paced, the acknowledgement is still on its way when the module decides
    // to switch: it must leave whole at the old settings all the same.
    for (const bool paced : {false, true}) {
        SCOPED_TRACE(paced ? "paced" : "unpaced");
        Bench bench;
        bench.module_.setLinePaced(paced);
        bench.Open(br9600);
        // 38400 baud, even parity.
        EXPECT_EQ(bench.Ask(Hex("55 AA 03 28 37 00 62")), Hex(Ack));
        EXPECT_EQ(bench.module_.lineSettings().baud, 38400);
        EXPECT_EQ(bench.module_.lineSettings().parity, ptEvenParity);
        bench.module_.forgetReceived(Hex("55 AA 03 28 37 00 62"));
        EXPECT_TRUE(bench.SendMismatched(Hex(DetectFrame)));

        bench.device_.SetParity(ptEvenParity);
        bench.Open(br38400);
        EXPECT_EQ(bench.Ask(Hex(DetectFrame)), Hex(DetectAnswer));
    }
}

class SettingsMismatch : public ::testing::TestWithParam<bool> {};

TEST_P(SettingsMismatch, TheModuleAnswersOnlyAtItsOwnBaudRate)
{
    Bench bench(GetParam());
    bench.module_.setLineSettings(4800, ptNoParity);
    bench.Open(br9600);
    EXPECT_TRUE(bench.SendMismatched(Hex(DetectFrame)));

    bench.Open(br4800);
    EXPECT_EQ(bench.Ask(Hex(DetectFrame)), Hex(DetectAnswer));
}

INSTANTIATE_TEST_SUITE_P(Wires, SettingsMismatch, ::testing::Values(false, true),
                         [](const auto& p) { return std::string(p.param ? "Pty" : "VirtualLine"); });

TEST(SimulatedModule, OnAVirtualLineParityMustAgreeToo)
{
    Bench bench;
    bench.module_.setLineSettings(9600, ptOddParity);
    bench.Open(br9600);
    EXPECT_TRUE(bench.SendMismatched(Hex(DetectFrame)));
    bench.device_.SetParity(ptOddParity);
    bench.Open(br9600);
    EXPECT_EQ(bench.Ask(Hex(DetectFrame)), Hex(DetectAnswer));
}

TEST(SimulatedModule, FindsRequestsInANoisySplitStream)
{
    Bench bench;
    bench.module_.setFault(SimulatedModule::Fault::Silent);
    bench.Open();
    const QByteArray a = Hex("55 AA 03 24 00 00 27");
    const QByteArray b = Hex("55 AA 03 33 02 00 38");
    const QByteArray broken = Hex("55 AA 03 53 00 00 00"); // its checksum is 00 56
    bench.Send(QByteArray("\x55\x13\xAA", 3) + a.left(3));
    Spin(20);
    bench.Send(a.mid(3) + broken + b);
    ASSERT_TRUE(bench.Fence());
    EXPECT_EQ(bench.module_.receivedFrames(), (QList<QByteArray>{a, b}));
}

TEST(SimulatedModule, FaultsForTests)
{
    Bench bench;
    bench.Open();
    const QByteArray read = Hex("55 AA 03 24 00 00 27");
    const QByteArray good = Hex("55 AA 03 24 01 00 28");

    // Silent: the module hears the request and says nothing. Answers go out
    // in order, so the first package after the fault is lifted must be the
    // answer to the next request alone.
    bench.module_.setFault(SimulatedModule::Fault::Silent);
    bench.packages_.clear();
    bench.Send(read);
    ASSERT_TRUE(WaitFor([&] { return bench.module_.receivedFrames().contains(read); }));
    bench.module_.setFault(SimulatedModule::Fault::None);
    EXPECT_EQ(bench.Ask(read).toHex(' '), good.toHex(' '));
    bench.module_.setFault(SimulatedModule::Fault::Silent);

    bench.module_.setFault(SimulatedModule::Fault::WrongChecksum);
    QByteArray reply = bench.Ask(read);
    EXPECT_EQ(reply.toHex(' '), Hex("55 AA 03 24 01 00 29").toHex(' '));

    bench.module_.setFault(SimulatedModule::Fault::Garbage);
    reply = bench.Ask(read);
    EXPECT_EQ(reply.size(), good.size());
    EXPECT_FALSE(ParseFrame(reply));

    bench.module_.setFault(SimulatedModule::Fault::None);
    bench.module_.setReplyDelay(250);
    EXPECT_TRUE(bench.Ask(read, 150).isEmpty());
    EXPECT_TRUE(WaitFor([&] { return !bench.packages_.empty(); }));
    EXPECT_EQ(bench.packages_.front(), good);
}

TEST(SimulatedModule, TheReceiveTestStreamsSignalStrengthUntilStopped)
{
    Bench bench;
    // Samples far apart compared with the 50 ms package gap, so that a
    // loaded machine cannot run two into one package.
    bench.module_.setRssiInterval(250);
    bench.Open();
    EXPECT_EQ(bench.Ask(Hex("55 AA 03 66 00 00 69")), Hex(Ack));
    EXPECT_TRUE(bench.module_.rxTestRunning());
    ASSERT_TRUE(WaitFor([&] { return bench.packages_.size() >= 4; }));
    for (std::size_t i = 1; i < bench.packages_.size(); ++i)
        EXPECT_EQ(bench.packages_[i].size(), 1) << "one byte per package";

    // Samples may still come before the stop's acknowledgement; after it,
    // nothing does.
    bench.packages_.clear();
    bench.Send(Hex("55 AA 03 68 00 00 6B"));
    ASSERT_TRUE(WaitFor([&] { return !bench.packages_.empty() && bench.packages_.back().endsWith(Hex(Ack)); }));
    EXPECT_FALSE(bench.module_.rxTestRunning());
    // A sample would have come before this answer, or joined it.
    EXPECT_EQ(bench.Ask(Hex("55 AA 03 24 00 00 27")).toHex(' '), Hex("55 AA 03 24 01 00 28").toHex(' '));
}

TEST(SimulatedModule, PublishesItsPtyAsAComPortAndWithdrawsIt)
{
    QTemporaryDir folder;
    {
        SimulatedModule module;
        const QString slave = module.attachPty(folder.path(), 45);
        EXPECT_TRUE(slave.startsWith(QStringLiteral("/dev/pts/")));
        const QFileInfo link(folder.filePath(QStringLiteral("COM45")));
        EXPECT_TRUE(link.isSymLink());
        EXPECT_EQ(link.symLinkTarget(), slave);
        EXPECT_EQ(QFileInfo(PortDevice(45, folder.path())).canonicalFilePath(), slave);
        EXPECT_EQ(module.linkPath(), folder.filePath(QStringLiteral("COM45")));
    }
    EXPECT_FALSE(QFileInfo(folder.filePath(QStringLiteral("COM45"))).exists());
    EXPECT_TRUE(PortDevice(45, folder.path()).isEmpty());
}

// A device end that keeps what the module writes and lets the test speak
// as the host, standing for any medium (a network server among them).
class RecordingEnd final : public DeviceEnd {
public:
    void setModuleSettings(const LineSettings& settings) override { settings_ = settings; }
    void write(const QByteArray& bytes) override { written_ += bytes; }
    QString describe() const override { return QStringLiteral("recording end"); }
    void hostSends(const QByteArray& bytes, bool atModuleSettings = true) { emit received(bytes, atModuleSettings); }

    LineSettings settings_;
    QByteArray written_;
};

TEST(SimulatedModule, AnswersWholeFramesOnAnyDeviceEnd)
{
    RecordingEnd end;
    SimulatedModule module;
    module.setLineSettings(19200, ptEvenParity);
    module.attach(end);
    EXPECT_EQ(end.settings_.baud, 19200);
    EXPECT_EQ(end.settings_.parity, ptEvenParity);
    module.setLineSettings(4800, ptNoParity);
    EXPECT_EQ(end.settings_.baud, 4800);

    // Noise, then a request cut in three: one answer, once the frame is whole.
    const QByteArray request = Hex("55 AA 03 53 00 00 56");
    end.hostSends(Hex("13 55 00") + request.left(2));
    end.hostSends(request.mid(2, 3));
    EXPECT_TRUE(end.written_.isEmpty());
    end.hostSends(request.mid(5));
    EXPECT_EQ(end.written_.toHex(' '), Hex("55 AA 03 53 04 00 5A").toHex(' '));
    EXPECT_EQ(module.receivedFrames(), QList<QByteArray>{request});

    // Heard at other settings: noise, and it breaks a frame in progress.
    end.written_.clear();
    end.hostSends(request.left(4));
    end.hostSends(request, false);
    end.hostSends(request.mid(4));
    EXPECT_TRUE(end.written_.isEmpty());
    EXPECT_EQ(module.mismatchedChunks(), 1);

    module.detach();
    end.hostSends(request);
    EXPECT_TRUE(end.written_.isEmpty());
}

TEST(SimulatedModule, TakesEverySettingCodeAsTheModuleDoes)
{
    RecordingEnd end;
    SimulatedModule module;
    module.attach(end);
    const auto ask = [&](const char* request) {
        end.written_.clear();
        end.hostSends(Hex(request));
        return end.written_.toHex(' ');
    };
    const auto hex = [](const char* frame) { return Hex(frame).toHex(' '); };
    const std::map<std::string, TParity> parities{{"None", ptNoParity}, {"Odd", ptOddParity}, {"Even", ptEvenParity}};

    // A new serial rate is acknowledged, and the module's end of the line
    // moves to it.
    for (const test_support::SerialRateCode& c : test_support::kSerialRateFrames) {
        SCOPED_TRACE(std::to_string(c.baud) + " " + c.parity);
        module.setLineSettings(115200, ptMarkParity); // no row's setting: each must move it
        EXPECT_EQ(ask(c.set), hex(test_support::kAckFrame));
        EXPECT_EQ(end.settings_.baud, c.baud);
        EXPECT_EQ(end.settings_.parity, parities.at(c.parity));
    }
    module.setLineSettings(9600, ptNoParity);

    for (const test_support::AirRateCode& c : test_support::kAirRateFrames) {
        SCOPED_TRACE(c.baud);
        EXPECT_EQ(ask(c.set), hex(test_support::kAckFrame));
        EXPECT_EQ(ask("55 AA 03 23 00 00 26"), hex(c.reply));
    }
    for (const test_support::PowerCode& c : test_support::kPowerFrames) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ask(c.set), hex(test_support::kAckFrame));
        EXPECT_EQ(ask("55 AA 03 53 00 00 56"), hex(c.reply));
    }
    // The module has no read for these: its state shows what it took.
    const std::uint8_t modes[] = {0x11, 0x22};
    for (const test_support::WorkModeCode& c : test_support::kWorkModeFrames) {
        EXPECT_EQ(ask(c.set), hex(test_support::kAckFrame)) << c.name;
        EXPECT_EQ(module.parameters().workMode, modes[c.item]) << c.name;
    }
    for (const test_support::FrameHeadCode& c : test_support::kFrameHeadFrames) {
        EXPECT_EQ(ask(c.set), hex(test_support::kAckFrame)) << c.text;
        EXPECT_EQ(module.parameters().frameHead, c.value) << c.text;
    }
}

TEST(SimulatedModule, PacedOutputTakesTheLineTimeOfItsBaudRate)
{
    RecordingEnd end;
    SimulatedModule module;
    module.setLineSettings(9600, ptNoParity);
    module.attach(end);
    QByteArray burst;
    for (int i = 0; i < 96; ++i)
        burst.append(static_cast<char>(i));

    module.sendRaw(burst);
    EXPECT_EQ(end.written_, burst) << "unpaced output leaves at once";

    end.written_.clear();
    module.setLinePaced(true);
    QElapsedTimer clock;
    clock.start();
    module.sendRaw(burst.left(48));
    module.sendRaw(burst.mid(48));
    EXPECT_LT(end.written_.size(), 48);
    ASSERT_TRUE(WaitFor([&] { return end.written_.size() == burst.size(); }));
    // 96 bytes of 10 bits at 9600 baud are 100 ms of line time.
    EXPECT_GE(clock.elapsed(), 95);
    EXPECT_EQ(end.written_, burst);

    // A request is acted on once it would have arrived, and its reply then
    // takes its own line time: 14 bytes, 14.6 ms at 9600 baud.
    end.written_.clear();
    clock.restart();
    end.hostSends(Hex("55 AA 03 53 00 00 56"));
    EXPECT_TRUE(module.receivedFrames().isEmpty());
    ASSERT_TRUE(WaitFor([&] { return end.written_.size() == 7; }));
    EXPECT_GE(clock.nsecsElapsed(), 14'000'000);
    EXPECT_EQ(end.written_.toHex(' '), Hex("55 AA 03 53 04 00 5A").toHex(' '));
}

TEST(SimulatedModule, KeepsOnlyTheLatestFramesItHeard)
{
    RecordingEnd end;
    SimulatedModule module;
    module.setFault(SimulatedModule::Fault::Silent);
    module.attach(end);
    QList<QByteArray> frames;
    QByteArray stream;
    for (int i = 0; i < 3 * SimulatedModule::HeardRecordLength; ++i) {
        frames << MakeFrame(CmdSetChannel, {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i >> 8), 0, 0});
        stream += frames.back();
    }
    end.hostSends(stream);
    EXPECT_EQ(module.receivedFrames(), frames.mid(frames.size() - SimulatedModule::HeardRecordLength));
}

TEST(SimulatedModule, APacedLineHoldsABoundedBacklogAndCatchesUp)
{
    RecordingEnd end;
    SimulatedModule module;
    // Fast enough that the line catches up with the whole backlog in a
    // quarter of a second.
    module.setLineSettings(921600, ptNoParity);
    module.attach(end);
    module.setLinePaced(true);
    // Requests streamed without a pause, and output, each for seconds of
    // line time.
    const QByteArray detect = Hex(DetectFrame);
    end.hostSends(detect.repeated(4 * SimulatedModule::MaxPacedInput / detect.size()));
    for (int i = 0; i < 64; ++i)
        module.sendRaw(QByteArray(SimulatedModule::MaxPacedOutput / 16, 'x'));
    EXPECT_LE(module.pacedBacklog(), SimulatedModule::MaxPacedInput + SimulatedModule::MaxPacedOutput);

    ASSERT_TRUE(WaitFor([&] { return module.pacedBacklog() == 0; }));
    end.written_.clear();
    end.hostSends(Hex("55 AA 03 24 00 00 27"));
    ASSERT_TRUE(WaitFor([&] { return end.written_.size() >= 7; }));
    EXPECT_EQ(end.written_.toHex(' '), Hex("55 AA 03 24 01 00 28").toHex(' '));
}

} // namespace
