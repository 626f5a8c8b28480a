// SPDX-License-Identifier: Apache-2.0
#include "cli/station/station.h"

#include "cli/commands/exit_codes.h"
#include "cli/commands/console.h"
#include "cli/commands/failure.h"
#include "cli/runs/multi_port.h"
#include "cli/commands/parameters.h"
#include "cli/commands/plan_files.h"
#include "cli/runs/report.h"
#include "cli/runs/run_log.h"
#include "cli/station/station_screen.h"
#include "cli/station/station_system.h"
#include "core/base/inifile.h"
#include "core/base/joinable_thread.h"
#include "core/local/port_details.h"
#include "core/local/ports.h"
#include "core/plan/plan_file.h"
#include "core/protocol/requests.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QMetaObject>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <system_error>

namespace radioset::cli {

namespace {

// How long a present port's silence is listened to before it is asked
// again: a seated module answers within a few milliseconds, and a module
// pushed into a fixture that keeps its adapter is found within the sum.
constexpr int kProbeWaitMs = 200;
constexpr int kProbeEveryMs = 250;
// How often a programmed module is asked whether it is still there; it is
// given the whole time-out and its retries, since taking a silence for a
// removal would program it again.
constexpr int kCheckEveryMs = 1000;
// A slot whose folder the system reports changes for is looked at on each
// change and, in case one is missed, this often; one it cannot watch, at
// the shorter interval.
constexpr int kWatchedPollMs = 5000;
constexpr int kUnwatchedPollMs = 1000;
// The terminal's channel counts.
constexpr int kRefreshMs = 200;

// Whether a module answers the detection request at `line` on `o`'s port.
bool Answers(const PortOptions& o, const LineChoice& line, int waitMs, int retries)
{
    try {
        const std::unique_ptr<ModuleSession> session = MakeSession(o, waitMs, retries);
        session->open(line.settings());
        return session->exchange(DetectRequest()).status == ExchangeStatus::Answered;
    } catch (const Failure&) {
    } catch (const Exception&) {
    }
    return false;
}

// The path a slot is watched at: a COM number's entry in the link folder
// when there is one (so that a link made again is seen as such), else the
// kernel's device for the number.
QString SlotPath(const PortTarget& t, const PortEnvironment& ports)
{
    if (!t.device.isEmpty())
        return t.device;
    const QString entry = PortEntryPath(ports.linkFolder, t.portNo);
    const QFileInfo info(entry);
    return info.exists() || info.isSymLink() ? entry : PortDevice(t.portNo, ports.linkFolder);
}

SlotLook LookAtSlot(const PortTarget& t, const PortEnvironment& ports)
{
    if (!t.address.isEmpty()) {
        // A network port is always there; only its silence tells.
        SlotLook look;
        look.present = true;
        look.device = t.address;
        return look;
    }
    return LookAt(SlotPath(t, ports));
}

// The folder that holds `path`, or the nearest one above it that exists:
// the folder of by-id links appears with the first adapter.
QString WatchableFolder(const QString& path)
{
    QDir folder = QFileInfo(path).absoluteDir();
    while (!folder.exists() && !folder.isRoot())
        folder.setPath(QFileInfo(folder.absolutePath()).absolutePath());
    return folder.absolutePath();
}

// A slot's lines, whole, to the screen.
class SlotLines final : public QIODevice {
public:
    SlotLines(StationScreen& screen, int slot) : screen_(screen), slot_(slot) { open(QIODevice::WriteOnly); }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 size) override
    {
        pending_.append(data, static_cast<qsizetype>(size));
        const qsizetype end = pending_.lastIndexOf('\n');
        if (end >= 0) {
            screen_.lines(slot_, QString::fromUtf8(pending_.left(end + 1)));
            pending_.remove(0, end + 1);
        }
        return size;
    }

private:
    StationScreen& screen_;
    int slot_;
    QByteArray pending_;
};

} // namespace

struct Station::Slot {
    PortTarget target;
    int number = 0; // on the screen
    std::mutex mutex;
    std::condition_variable woken;
    bool wake = false;
    // The device of the module programmed and still seated, under `mutex`;
    // not present when none is.
    SlotLook seated;
    // The main thread saw that device go since the slot last looked.
    std::atomic<bool> vanished{false};

    SlotLook seatedNow()
    {
        const std::lock_guard<std::mutex> lock(mutex);
        return seated;
    }
    void seat(const SlotLook& look)
    {
        const std::lock_guard<std::mutex> lock(mutex);
        seated = look;
    }
    JoinableThread thread;

    // Until woken or `ms` passed.
    void sleep(int ms)
    {
        std::unique_lock<std::mutex> lock(mutex);
        woken.wait_for(lock, std::chrono::milliseconds(ms), [this] { return wake; });
        wake = false;
    }
    void rouse()
    {
        {
            const std::lock_guard<std::mutex> lock(mutex);
            wake = true;
        }
        woken.notify_one();
    }
};

Station::Station(StationSetup setup, StationScreen& screen) : setup_(std::move(setup)), screen_(screen)
{
    QObject::connect(&watcher_, &QFileSystemWatcher::directoryChanged, &loop_, [this] { lookAgain(); });
    QObject::connect(&watcher_, &QFileSystemWatcher::fileChanged, &loop_, [this] { lookAgain(); });
    refresh_.setInterval(kRefreshMs);
    QObject::connect(&refresh_, &QTimer::timeout, &loop_, [this] { screen_.refresh(); });
    grace_.setSingleShot(true);
    QObject::connect(&grace_, &QTimer::timeout, &loop_, [this] {
        cutOff_ = true;
        screen_.note(QStringLiteral("the grace time is over: cutting off the modules still under way"));
    });
}

Station::~Station()
{
    stopping_ = true;
    for (const std::unique_ptr<Slot>& slot : slots_) {
        slot->rouse();
        slot->thread.join();
    }
}

int Station::run()
{
    screen_.note(setup_.autoSlots ? QStringLiteral("station: every USB serial adapter is a slot, those plugged in "
                                                   "later too; SIGINT or SIGTERM stops")
                                  : QStringLiteral("station: %1 slot%2; SIGINT or SIGTERM stops")
                                        .arg(setup_.slotPorts.size())
                                        .arg(setup_.slotPorts.size() == 1 ? "" : "s"));
    for (const PortTarget& target : setup_.slotPorts)
        addSlot(target);
    lookAgain();
    if (screen_.terminal())
        refresh_.start();
    // Adapters plugged in later are found on the folders' changes, and by
    // this slow look in case the system reports none.
    QTimer poll;
    if (setup_.autoSlots) {
        QObject::connect(&poll, &QTimer::timeout, &loop_, [this, &poll] {
            lookAgain();
            poll.setInterval(pollMs_);
        });
        poll.start(pollMs_);
    }
    if (running_ > 0 || setup_.autoSlots)
        loop_.exec();
    poll.stop();
    refresh_.stop();
    for (const std::unique_ptr<Slot>& slot : slots_)
        slot->thread.join();
    return worst_;
}

void Station::stop()
{
    ++stops_;
    if (stops_ == 1) {
        stopping_ = true;
        screen_.note(QStringLiteral("stopping: no new module is taken; a module under way has %1 s to finish (stop "
                                    "again to cut it off)")
                         .arg((setup_.graceMs + 999) / 1000));
        grace_.start(setup_.graceMs);
    } else if (!cutOff_) {
        cutOff_ = true;
        screen_.note(QStringLiteral("cutting off the modules still under way"));
    }
    for (const std::unique_ptr<Slot>& slot : slots_)
        slot->rouse();
    if (running_ == 0)
        loop_.quit();
}

void Station::addSlot(const PortTarget& target)
{
    auto slot = std::make_unique<Slot>();
    slot->target = target;
    slot->number = screen_.addSlot(target.label);
    Slot& s = *slot;
    slots_.push_back(std::move(slot));
    try {
        s.thread = JoinableThread([this, &s] {
            serve(s);
            QMetaObject::invokeMethod(&loop_, [this] { slotEnded(); }, Qt::QueuedConnection);
        });
        ++running_;
    } catch (const std::system_error& e) {
        screen_.lines(s.number, QStringLiteral("cannot be watched: no thread to be had (%1)\n")
                                    .arg(QString::fromLocal8Bit(e.what())));
    }
}

void Station::slotEnded()
{
    --running_;
    if (running_ == 0 && stopping_)
        loop_.quit();
}

void Station::lookAgain()
{
    if (setup_.autoSlots && !stopping_) {
        for (const QString& adapter : UsbAdapters(setup_.byIdFolder)) {
            // An adapter also given by its COM number or device is that
            // slot already: two slots on one device would program its
            // module twice.
            const PortTarget candidate = ParsePort(adapter, *setup_.options.ports);
            // Each slot resolved as it stands now: its device may have come
            // since the station started.
            const bool known = std::ranges::any_of(slots_, [&](const std::unique_ptr<Slot>& s) {
                return SamePort(ParsePort(s->target.label, *setup_.options.ports), candidate);
            });
            if (!known)
                addSlot(candidate);
        }
    }
    watch();
    // Looked at here, as each change comes, so that a module taken out and
    // another seated before its slot's thread looks again is still told,
    // even behind a pty of the same number. The device, not the link: a
    // link made again to the same device is the same module.
    for (const std::unique_ptr<Slot>& slot : slots_) {
        if (const SlotLook seated = slot->seatedNow();
            seated.present && slot->target.address.isEmpty() && !(LookAt(seated.device) == seated))
            slot->vanished = true;
        slot->rouse();
    }
}

void Station::watch()
{
    // Each slot's folder, and the folder of the device it leads to (a pty's
    // goes when its module's program ends, whatever becomes of the link).
    QStringList folders;
    const PortEnvironment& ports = *setup_.options.ports;
    for (const std::unique_ptr<Slot>& slot : slots_) {
        if (!slot->target.address.isEmpty())
            continue;
        const QString path = SlotPath(slot->target, ports);
        if (path.isEmpty()) {
            folders << WatchableFolder(PortEntryPath(ports.linkFolder, slot->target.portNo));
            folders << QStringLiteral("/dev");
            continue;
        }
        folders << WatchableFolder(path);
        if (const QString device = QFileInfo(path).canonicalFilePath(); !device.isEmpty())
            folders << WatchableFolder(device);
    }
    if (setup_.autoSlots)
        folders << WatchableFolder(QDir(setup_.byIdFolder).filePath(QStringLiteral("x")));
    folders.removeDuplicates();
    QStringList missing;
    for (const QString& folder : folders)
        if (!watcher_.directories().contains(folder))
            missing << folder;
    const QStringList unwatched = missing.isEmpty() ? QStringList() : watcher_.addPaths(missing);
    pollMs_ = unwatched.isEmpty() ? kWatchedPollMs : kUnwatchedPollMs;
}

void Station::serve(Slot& slot)
{
    PortOptions o = setup_.options;
    o.port = slot.target;
    const PortEnvironment& ports = *o.ports;
    const bool local = slot.target.address.isEmpty();
    // Whether the programmed module answers still; a port missing for a
    // moment (a link being made again) is asked once more before it counts.
    const auto stillAnswers = [&] {
        for (int attempt = 0; attempt < 2 && !stopping_; ++attempt)
            if (Answers(o, setup_.after, o.timeoutMs, o.retries) ||
                (!(setup_.after == o.line) && Answers(o, o.line, o.timeoutMs, o.retries)))
                return true;
        return false;
    };
    // A port that is there and silent stays open between questions: an open
    // costs more than the question, twice a second on every slot of a
    // fixture whose adapters stay plugged in.
    std::unique_ptr<ModuleSession> listening;
    SlotLook listeningTo;
    const auto answersNow = [&](const SlotLook& now) {
        try {
            if (!listening || !(listeningTo == now)) {
                listening.reset();
                listening = MakeSession(o, kProbeWaitMs, 0);
                listening->open(o.line.settings());
                listeningTo = now;
            }
            const ExchangeStatus status = listening->exchange(DetectRequest()).status;
            if (status == ExchangeStatus::Answered)
                return true;
            if (status == ExchangeStatus::PortLost)
                listening.reset();
        } catch (const Failure&) {
            listening.reset();
        } catch (const Exception&) {
            listening.reset();
        }
        return false;
    };
    QElapsedTimer sinceCheck;
    while (!stopping_) {
        const SlotLook now = LookAtSlot(slot.target, ports);
        if (const SlotLook seated = slot.seatedNow(); seated.present) {
            // Its device went (the module's program ended, the adapter was
            // unplugged), or the slot now leads to another one.
            bool gone = slot.vanished.exchange(false) || (local && !(LookAt(seated.device) == seated)) ||
                        (now.present && !(now == seated));
            if (!gone && sinceCheck.elapsed() >= kCheckEveryMs) {
                gone = !stillAnswers() && !stopping_;
                sinceCheck.start();
            }
            if (gone) {
                slot.seat({});
                screen_.removed(slot.number);
                continue;
            }
            slot.sleep(kCheckEveryMs);
            continue;
        }
        if (!now.present) {
            listening.reset();
            slot.sleep(pollMs_);
            continue;
        }
        if (!answersNow(now)) {
            slot.sleep(kProbeEveryMs);
            continue;
        }
        // The run opens the port itself, which takes it for itself alone.
        listening.reset();
        if (stopping_)
            break;
        slot.vanished = false;
        slot.seat(now);
        program(slot, o, now.device);
        sinceCheck.start();
    }
}

void Station::program(Slot& slot, const PortOptions& o, const QString& device)
{
    PortRun run;
    run.options = o;
    run.record.runId = setup_.runId;
    run.record.tags = setup_.tags;
    SlotLines sink(screen_, slot.number);
    QTextStream lines(&sink);
    const auto console = std::make_shared<Console>(lines, screen_.terminal());
    screen_.programming(slot.number, device, console);
    const Command command = [this](const PortOptions& p, Trace& t) {
        t.beforeEach = [this] {
            if (cutOff_) {
                Failure cut{FailureKind::Stopped, QStringLiteral("cut off: the station was told to stop")};
                cut.sent = false;
                throw cut;
            }
        };
        return setup_.command(p, t);
    };
    RunPort(run, command, setup_.commandName, *console, setup_.log, {});
    lines.flush();
    {
        const std::lock_guard<std::mutex> lock(recordMutex_);
        worst_ = std::max(worst_, run.exitCode());
        if (setup_.json)
            *setup_.json << QJsonDocument(ResultObject(run)).toJson(QJsonDocument::Compact) << '\n' << Qt::flush;
    }
    if (run.failure)
        screen_.failed(slot.number, *run.failure);
    else
        screen_.passed(slot.number, run.outcome.summary);
}

QStringList UsbAdapters(const QString& byIdFolder)
{
    QStringList adapters;
    const QDir folder(byIdFolder);
    for (const QFileInfo& link : folder.entryInfoList(QDir::Files | QDir::System | QDir::NoDotAndDotDot, QDir::Name)) {
        const QString device = link.canonicalFilePath();
        // The kernel's own serial lines are never an adapter: one of them
        // is the console.
        if (device.isEmpty() || QFileInfo(device).fileName().startsWith(QLatin1String("ttyS")))
            continue;
        adapters << link.absoluteFilePath();
    }
    return adapters;
}

namespace {

// The line a configuration leaves its module at: SerialRate and
// SerialParity are sent last and the module answers at them from then on.
LineChoice LineAfter(const QString& file, const LineChoice& line)
{
    if (IsCsvFileName(file))
        return line;
    const PlanFile parsed = ParsePlanBytes(file, ReadPlanBytes(file), false);
    const QString absent(QChar(0xFFFF));
    LineChoice after = line;
    if (const QString rate = parsed.document.ReadString(ModuleSection, QStringLiteral("SerialRate"), absent);
        rate != absent)
        after.rateIndex = RateIndex(QStringLiteral("SerialRate"), rate.trimmed());
    if (const QString parity = parsed.document.ReadString(ModuleSection, QStringLiteral("SerialParity"), absent);
        parity != absent)
        after.parityIndex = ParityIndex(QStringLiteral("SerialParity"), parity.trimmed());
    return after;
}

} // namespace

QStringList AutoPorts()
{
    QStringList adapters = UsbAdapters(SerialByIdFolder());
    if (adapters.isEmpty())
        throw Failure{FailureKind::Port,
                      QStringLiteral("--port auto: no USB serial adapter is plugged in (see radioset-cli ports)")};
    return adapters;
}

int RunStation(const CommandLine& line, const Command& command, const PortOptions& o, std::vector<PortTarget> ports,
               bool autoPorts, const QJsonObject& tags, const QString& runId, RunLog* log, QTextStream& out,
               QTextStream& err, bool errIsTerminal)
{
    if (line.isSet(opt::failedIn))
        Usage(QStringLiteral("station: --failed-in does not apply: its slots are given with --port"));
    StationSetup setup;
    setup.command = command;
    setup.commandName = line.command;
    setup.options = o;
    setup.slotPorts = std::move(ports);
    setup.autoSlots = autoPorts;
    setup.byIdFolder = SerialByIdFolder();
    setup.after = LineAfter(line.arguments.constFirst(), o.line);
    if (line.isSet(opt::grace))
        setup.graceMs = 1000 * BoundedInt(OptionLabel(opt::grace), line.value(opt::grace), 0, 3600);
    setup.log = log;
    if (line.isSet(opt::json))
        setup.json = &out;
    setup.runId = runId;
    setup.tags = tags;

    StationScreen screen(err, errIsTerminal);
    Station station(std::move(setup), screen);
    const StopSignals stopSignals([&station](int) { station.stop(); });
    const int worst = station.run();
    screen.finish();
    err << "radioset-cli: station stopped: " << screen.passes() << " passed, " << screen.failures() << " failed\n"
        << Qt::flush;
    return worst;
}

} // namespace radioset::cli
