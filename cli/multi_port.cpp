// SPDX-License-Identifier: Apache-2.0
#include "cli/multi_port.h"

#include "cli/cli.h"
#include "cli/failure.h"

#include <QByteArray>
#include <QEventLoop>
#include <QIODevice>
#include <QMutex>
#include <QMutexLocker>
#include <QThread>

#include <memory>

namespace radioset::cli {

namespace {

// A port's progress and errors: whole lines only, each behind the port's
// name, so that lines from ports working at once never mix. What one write
// brings (a message of several lines) stays together.
class PortLines final : public QIODevice {
public:
    PortLines(QTextStream& target, QMutex& mutex, QString prefix)
        : target_(target), mutex_(mutex), prefix_(std::move(prefix))
    {
        open(QIODevice::WriteOnly);
    }
    ~PortLines() override
    {
        if (!pending_.isEmpty())
            emitLines(pending_ + '\n');
    }
    PortLines(const PortLines&) = delete;
    PortLines& operator=(const PortLines&) = delete;

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 size) override
    {
        pending_.append(data, static_cast<qsizetype>(size));
        const qsizetype end = pending_.lastIndexOf('\n');
        if (end >= 0) {
            emitLines(pending_.left(end + 1));
            pending_.remove(0, end + 1);
        }
        return size;
    }

private:
    // `lines` ends in a line end.
    void emitLines(const QByteArray& lines)
    {
        QString text;
        for (const QByteArray& line : lines.chopped(1).split('\n'))
            text += prefix_ + QString::fromUtf8(line) + QLatin1Char('\n');
        const QMutexLocker lock(&mutex_);
        target_ << text << Qt::flush;
    }

    QTextStream& target_;
    QMutex& mutex_;
    QString prefix_;
    QByteArray pending_;
};

} // namespace

void RunOnEachPort(std::vector<PortRun>& runs, const Command& command, QTextStream& err)
{
    QMutex mutex;
    QEventLoop loop;
    std::size_t running = runs.size();
    std::vector<std::unique_ptr<QThread>> threads;
    for (PortRun& run : runs) {
        threads.emplace_back(QThread::create([&run, &command, &err, &mutex] {
            PortLines lines(err, mutex, run.options.port.label + QStringLiteral(": "));
            QTextStream portErr(&lines);
            run.code = Guarded([&] { run.outcome = command(run.options, portErr); }, run.message);
            if (run.code != ExitOk)
                portErr << "failed: " << run.message << '\n';
            portErr.flush();
        }));
        QObject::connect(threads.back().get(), &QThread::finished, &loop, [&running, &loop] {
            if (--running == 0)
                loop.quit();
        });
    }
    for (const std::unique_ptr<QThread>& thread : threads)
        thread->start();
    loop.exec();
    for (const std::unique_ptr<QThread>& thread : threads)
        thread->wait();
}

} // namespace radioset::cli
