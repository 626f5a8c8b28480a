// SPDX-License-Identifier: Apache-2.0
// radioset-sim --state FILE: a change is acknowledged only once it is
// saved. A save that fails leaves the module as it was, sends nothing back,
// and says why on stderr; started again from its file, the module holds
// what it acknowledged last.

#include "core/comm/comm_device.h"
#include "core/comm/port_environment.h"
#include "support/serial_test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>

using namespace radioset;
using radioset::test::Hex;
using radioset::test::WaitFor;

namespace {

constexpr int kPort = 49;
const char* const kSetChannel200 = "55 AA 06 07 C8 00 00 00 00 D5";
const char* const kSetChannel9 = "55 AA 06 07 09 00 00 00 00 16";
const char* const kReadChannel = "55 AA 03 24 00 00 27";
const char* const kAck = "55 AA 02 20 00 22";
const char* const kChannel200 = "55 AA 03 24 C8 00 EF";

// The simulated module as its own process, keeping its memory in a file.
class Sim {
public:
    explicit Sim(const QString& folder, const QString& state)
    {
        QObject::connect(&process_, &QProcess::readyReadStandardError,
                         [this] { err_ += QString::fromLocal8Bit(process_.readAllStandardError()); });
        process_.start(QStringLiteral(RADIOSET_SIM), {QStringLiteral("--port"), QString::number(kPort),
                                                      QStringLiteral("--link-folder"), folder,
                                                      QStringLiteral("--state"), state});
        started_ = process_.waitForReadyRead(test::PatienceMs);
    }
    ~Sim()
    {
        process_.terminate();
        if (!process_.waitForFinished(test::PatienceMs))
            process_.kill();
    }
    Sim(const Sim&) = delete;
    Sim& operator=(const Sim&) = delete;

    bool started() const { return started_; }
    pid_t pid() const { return static_cast<pid_t>(process_.processId()); }
    const QString& err() const { return err_; }

private:
    QProcess process_;
    QString err_;
    bool started_ = false;
};

// The host's end of the line: what it sends, and every byte that came back.
class Host {
public:
    explicit Host(const QString& folder) : device_(PortEnvironment(folder))
    {
        device_.SetPortNo(kPort);
        device_.SetActive(true);
        QObject::connect(&device_, &TZelCommDevice::OnPackage, [this](int type) {
            std::uint8_t buffer[256];
            if (type == 1)
                wire_.append(reinterpret_cast<const char*>(buffer), device_.ReadPackage(buffer, sizeof buffer));
        });
    }
    bool open() const { return device_.Active(); }

    // Sends the requests in one write and returns what came back by the
    // time a frame starting with `last` is complete: the module answers in
    // order, so it is all there is for the requests before it.
    QByteArray ask(const QByteArray& requests, const QByteArray& last, qsizetype lastLength)
    {
        wire_.clear();
        device_.WritePackage(reinterpret_cast<const std::uint8_t*>(requests.constData()), static_cast<int>(requests.size()));
        WaitFor([&] {
            const qsizetype at = wire_.indexOf(last);
            return at >= 0 && wire_.size() >= at + lastLength;
        });
        return wire_;
    }

private:
    TZelCommDevice device_;
    QByteArray wire_;
};

struct SaveFault {
    const char* what;
    // Makes every save of the running module fail, and undoes that.
    std::function<bool(pid_t, const QString& memoryFolder)> fail;
    std::function<bool(pid_t, const QString& memoryFolder)> mend;
    const char* why;
};

void PrintTo(const SaveFault& f, std::ostream* os)
{
    *os << f.what;
}

std::string Spaced(const QByteArray& bytes)
{
    return bytes.toHex(' ').toUpper().toStdString();
}

bool LimitFileSize(pid_t pid, rlim_t bytes)
{
    rlimit limit{};
    if (::prlimit(pid, RLIMIT_FSIZE, nullptr, &limit) != 0)
        return false;
    limit.rlim_cur = bytes;
    return ::prlimit(pid, RLIMIT_FSIZE, &limit, nullptr) == 0;
}

class SimState : public ::testing::TestWithParam<SaveFault> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder_.isValid());
        ASSERT_TRUE(QDir(folder_.path()).mkdir(QStringLiteral("memory")));
    }
    QString memoryFolder() const { return folder_.filePath(QStringLiteral("memory")); }
    QString state() const { return folder_.filePath(QStringLiteral("memory/state.json")); }

    QTemporaryDir folder_;
};

TEST_P(SimState, AChangeThatCannotBeSavedIsNeitherMadeNorAcknowledged)
{
    const SaveFault& fault = GetParam();
    auto sim = std::make_unique<Sim>(folder_.path(), state());
    ASSERT_TRUE(sim->started()) << sim->err().toStdString();
    {
        Host host(folder_.path());
        ASSERT_TRUE(host.open());
        EXPECT_EQ(Spaced(host.ask(Hex(kSetChannel200), Hex("55 AA 02 20"), 6)), kAck);

        ASSERT_TRUE(fault.fail(sim->pid(), memoryFolder()));
        // The read behind the refused set: its answer alone comes back, and
        // it holds the channel as it was.
        EXPECT_EQ(Spaced(host.ask(Hex(kSetChannel9) + Hex(kReadChannel), Hex("55 AA 03 24"), 7)), kChannel200);
    }
    const QString said = QStringLiteral("radioset-sim: cannot save the module's memory to %1: %2; the request is not "
                                        "acknowledged\n")
                             .arg(state(), QLatin1String(fault.why));
    EXPECT_TRUE(WaitFor([&] { return sim->err().contains(said); })) << sim->err().toStdString();
    EXPECT_EQ(sim->err().count(u'\n'), 1) << sim->err().toStdString();

    ASSERT_TRUE(fault.mend(sim->pid(), memoryFolder()));
    sim.reset();
    sim = std::make_unique<Sim>(folder_.path(), state());
    ASSERT_TRUE(sim->started()) << sim->err().toStdString();
    Host host(folder_.path());
    ASSERT_TRUE(host.open());
    EXPECT_EQ(Spaced(host.ask(Hex(kReadChannel), Hex("55 AA 03 24"), 7)), kChannel200);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, SimState,
    ::testing::Values(
        // A full disk, as the file size limit gives it to this process only:
        // no root, no mount.
        SaveFault{"FullDisk", [](pid_t pid, const QString&) { return LimitFileSize(pid, 16); },
                  [](pid_t pid, const QString&) { return LimitFileSize(pid, RLIM_INFINITY); }, "File too large"},
        // A folder that takes no file: here, none by that name any more.
        SaveFault{"FolderGone",
                  [](pid_t, const QString& memory) { return QDir().rename(memory, memory + QStringLiteral(".away")); },
                  [](pid_t, const QString& memory) { return QDir().rename(memory + QStringLiteral(".away"), memory); },
                  "No such file or directory"}),
    [](const auto& p) { return std::string(p.param.what); });

} // namespace
