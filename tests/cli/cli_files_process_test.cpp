// SPDX-License-Identifier: Apache-2.0
// The files radioset-cli writes (--log, -o) are opened before anything is
// sent, and never waited on: a FIFO with no reader, a folder or a disk is
// refused at once with exit 7 and the module hears nothing; a FIFO or pipe
// with a reader (a shell's >(...)) and /dev/null are written like a file.
// The program runs as a process, so that an open that waits fails the test
// instead of stopping it; the module is simulated in the test's own loop.

#include "core/comm/comm_device.h"
#include "core/local/ports.h"
#include "sim/simulated_module.h"
#include "support/numbered_plan.h"
#include "support/port_fence.h"
#include "support/serial_test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <functional>
#include <optional>
#include <ostream>

using namespace radioset;
using radioset::test::FenceMarker;
using radioset::test::WaitFor;

namespace {

constexpr int kPort = 53;

struct Result {
    bool finished = false;
    int code = -1;
    QString out;
    QString err;
};

class CliFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder_.isValid());
        module_.attachPty(folder_.path(), kPort);
    }
    void TearDown() override { module_.detach(); }

    // Runs `program` with `args` while the module answers in this loop;
    // `watch` sees each line of stderr as it comes. A run that waits for
    // ever is killed, and says so by `finished`.
    Result run(const QString& program, const QStringList& args, const std::function<void(const QString&)>& watch = {})
    {
        QProcess p;
        Result r;
        QObject::connect(&p, &QProcess::readyReadStandardError, [&] {
            p.setReadChannel(QProcess::StandardError);
            while (p.canReadLine()) {
                const QString line = QString::fromUtf8(p.readLine());
                r.err += line;
                if (watch)
                    watch(line.trimmed());
            }
        });
        p.start(program, args);
        r.finished = WaitFor([&] { return p.state() == QProcess::NotRunning; });
        if (!r.finished) {
            p.kill();
            p.waitForFinished();
        }
        r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        r.out = QString::fromUtf8(p.readAllStandardOutput());
        r.err += QString::fromUtf8(p.readAllStandardError());
        return r;
    }
    // The module's link folder goes to the commands that talk to it.
    Result cli(QStringList args, const std::function<void(const QString&)>& watch = {})
    {
        if (args.contains(QLatin1String("--port")))
            args << "--link-folder" << folder_.path();
        return run(QStringLiteral(RADIOSET_CLI), args, watch);
    }

    // Once this returns, whatever was sent to the module before has been
    // heard: a marker it ignores, sent behind it, has arrived.
    bool fence() { return test::FenceThroughPort(folder_.path(), kPort, module_); }

    QString path(const char* name) const { return folder_.filePath(QLatin1String(name)); }

    QTemporaryDir folder_;
    SimulatedModule module_;
};

// Reads a FIFO from before the writer opens it until after it is done: the
// pipe keeps what was written once the writer has gone.
class FifoReader {
public:
    explicit FifoReader(const QString& fifo) : fd_(::open(QFile::encodeName(fifo).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)) {}
    ~FifoReader() { close(); }
    FifoReader(const FifoReader&) = delete;
    FifoReader& operator=(const FifoReader&) = delete;

    bool open() const { return fd_ >= 0; }
    void close()
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }
    QByteArray drain()
    {
        QByteArray text;
        char buffer[4096];
        ssize_t n = 0;
        while (fd_ >= 0 && (n = ::read(fd_, buffer, sizeof buffer)) > 0)
            text.append(buffer, n);
        return text;
    }

private:
    int fd_;
};

enum class Target { FifoWithoutReader, FifoWithReader, Folder, DevNull, Disk };

struct FileCase {
    const char* what;
    Target target;
    // "{file}" stands for the file, "{plan}" for a plan to export.
    QStringList args;
    int code;
    // On stderr for a refusal, on stdout else.
    const char* says;
    // What the FIFO's reader gets; empty for none.
    QByteArray reads;
};

void PrintTo(const FileCase& c, std::ostream* os)
{
    *os << c.what;
}

class FileCases : public CliFiles, public ::testing::WithParamInterface<FileCase> {};

TEST_P(FileCases, AreOpenedAtOnceAndOnlyRefusalsSendNothing)
{
    const FileCase& c = GetParam();
    QString file = path("target");
    switch (c.target) {
    case Target::FifoWithoutReader:
    case Target::FifoWithReader:
        ASSERT_EQ(::mkfifo(QFile::encodeName(file).constData(), 0600), 0);
        break;
    case Target::Folder:
        ASSERT_TRUE(QDir(folder_.path()).mkdir(QStringLiteral("target")));
        break;
    case Target::DevNull:
        file = QStringLiteral("/dev/null");
        break;
    case Target::Disk:
        // A block device no driver answers: were it opened, nothing is
        // written anywhere.
        if (::mknod(QFile::encodeName(file).constData(), S_IFBLK | 0600, makedev(0, 0)) != 0)
            GTEST_SKIP() << "making a device node needs root";
        break;
    }
    QFile plan(path("plan.ini"));
    ASSERT_TRUE(plan.open(QIODevice::WriteOnly));
    plan.write(test::NumberedPlanText());
    plan.close();

    std::optional<FifoReader> reader;
    if (c.target == Target::FifoWithReader) {
        reader.emplace(file);
        ASSERT_TRUE(reader->open());
    }
    QStringList args;
    for (const QString& a : c.args)
        args << QString(a).replace(QLatin1String("{file}"), file).replace(QLatin1String("{plan}"), plan.fileName());
    const Result r = cli(args);
    ASSERT_TRUE(r.finished) << "still waiting on " << file.toStdString() << ": " << r.err.toStdString();
    EXPECT_EQ(r.code, c.code) << r.err.toStdString();
    EXPECT_EQ(c.code == 0 ? r.out : r.err, QString::fromLatin1(c.says).replace(QLatin1String("{file}"), file));
    const QByteArray read = reader ? reader->drain() : QByteArray();
    EXPECT_TRUE(c.reads.isEmpty() ? read.isEmpty() : read.contains(c.reads)) << read.toStdString();
    if (c.code != 0) {
        ASSERT_TRUE(fence());
        EXPECT_EQ(module_.receivedFrames().size(), 0) << "sent before the file was refused";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, FileCases,
    ::testing::Values(
        FileCase{"LogFifoWithoutReader", Target::FifoWithoutReader, {"get", "--log", "{file}", "--port", "COM53"}, 7,
                 "radioset-cli: cannot open the log {file}: it is a FIFO with no reader\n", {}},
        FileCase{"PlanReadFifoWithoutReader", Target::FifoWithoutReader,
                 {"plan", "read", "-o", "{file}", "--port", "COM53"}, 7,
                 "radioset-cli: Unable to write to {file}: it is a FIFO with no reader\n", {}},
        FileCase{"CaptureFifoWithoutReader", Target::FifoWithoutReader, {"capture", "-o", "{file}", "--port", "COM53"},
                 7, "radioset-cli: Unable to write to {file}: it is a FIFO with no reader\n", {}},
        FileCase{"ExportFifoWithoutReader", Target::FifoWithoutReader, {"plan", "export", "{plan}", "-o", "{file}"}, 7,
                 "radioset-cli: Unable to write to {file}: it is a FIFO with no reader\n", {}},
        FileCase{"LogFolder", Target::Folder, {"get", "--log", "{file}", "--port", "COM53"}, 7,
                 "radioset-cli: cannot open the log {file}: it is a folder\n", {}},
        FileCase{"PlanReadFolder", Target::Folder, {"plan", "read", "-o", "{file}", "--port", "COM53"}, 7,
                 "radioset-cli: Unable to write to {file}: it is a folder\n", {}},
        FileCase{"LogDisk", Target::Disk, {"get", "--log", "{file}", "--port", "COM53"}, 7,
                 "radioset-cli: cannot open the log {file}: it is a block device (a disk)\n", {}},
        FileCase{"PlanReadDisk", Target::Disk, {"plan", "read", "-o", "{file}", "--port", "COM53"}, 7,
                 "radioset-cli: Unable to write to {file}: it is a block device (a disk)\n", {}},
        FileCase{"LogFifoWithReader", Target::FifoWithReader, {"get", "--log", "{file}", "--port", "COM53"}, 0,
                 "air-rate 9600\nchannel 1\npower 15DB\n", R"("command":"get")"},
        FileCase{"PlanReadFifoWithReader", Target::FifoWithReader, {"plan", "read", "-o", "{file}", "--port", "COM53"},
                 0, "saved {file}\n", "[TX]\r\nTX1=430.00000\r\n"},
        FileCase{"CaptureFifoWithReader", Target::FifoWithReader, {"capture", "-o", "{file}", "--port", "COM53"}, 0,
                 "saved {file}\n", "[Module]\r\nAirRate=9600\r\nChannel=1\r\n"},
        FileCase{"ExportFifoWithReader", Target::FifoWithReader, {"plan", "export", "{plan}", "-o", "{file}"}, 0,
                 "saved {file}\n", "channel,tx_mhz,rx_mhz\r\n1,401.01125,402.01125\r\n"},
        FileCase{"LogDevNull", Target::DevNull, {"get", "--log", "{file}", "--port", "COM53"}, 0,
                 "air-rate 9600\nchannel 1\npower 15DB\n", {}},
        FileCase{"PlanReadDevNull", Target::DevNull, {"plan", "read", "-o", "{file}", "--port", "COM53"}, 0,
                 "saved {file}\n", {}}),
    [](const auto& p) { return std::string(p.param.what); });

// What a shell hands over for >(...) is a pipe by a /dev/fd name.
TEST_F(CliFiles, AShellsProcessSubstitutionTakesTheOutputAndTheLog)
{
    const Result r = run(QStringLiteral("/bin/bash"),
                         {"-c", R"("$0" plan read -o >(cat) --log >(cat) --port COM53 --link-folder "$1"; rc=$?; wait; exit $rc)",
                          QStringLiteral(RADIOSET_CLI), folder_.path()});
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QLatin1String("[TX]\r\nTX1=430.00000\r\n"))) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(QLatin1String("RX32=446.50000\r\n"))) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(QLatin1String(R"("command":"plan read")"))) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(QLatin1String("saved /dev/fd/"))) << r.out.toStdString();
}

// A reader that goes away part-way through the run: the log line cannot be
// written, which is told, where the pipe's signal would end the program
// without a word.
TEST_F(CliFiles, ALogWhoseReaderWentAwayIsAFileError)
{
    const QString fifo = path("log.fifo");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    FifoReader reader(fifo);
    ASSERT_TRUE(reader.open());
    // The log is open by the time the module hears the first request, and
    // its line is written only once the module has answered them all.
    QObject::connect(&module_, &SimulatedModule::frameReceived, &module_, [&reader] { reader.close(); });
    const Result r = cli({"plan", "read", "-o", path("plan.ini"), "--log", fifo, "--port", "COM53"});
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.code, 7) << r.err.toStdString();
    EXPECT_TRUE(r.err.endsWith(QStringLiteral("radioset-cli: cannot write to the log %1: Broken pipe\n").arg(fifo)))
        << r.err.toStdString();
    EXPECT_TRUE(QFile::exists(path("plan.ini"))) << "the run itself went through";
}

} // namespace
