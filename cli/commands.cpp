// SPDX-License-Identifier: Apache-2.0
#include "cli/commands.h"

#include "cli/cli.h"
#include "cli/failure.h"
#include "core/base/exceptions.h"
#include "core/base/inifile.h"
#include "core/serial/ports.h"
#include "core/session/line_detection.h"
#include "core/session/plan_sync.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

namespace radioset::cli {

namespace {

// Reads the whole plan from the module, printing a progress line per channel and rewriting the
// caller's `current` with the channel being read, so `current` always names the step under way.
EncodedPlan ReadPlan(ModuleSession& session, QString& current, QTextStream& err)
{
    return ReadPlanFromModule(session, [&](int channel) {
        err << "reading channel " << channel << " of " << PlanChannelCount << '\n' << Qt::flush;
        current = QStringLiteral("read channel %1 frequencies").arg(channel);
    });
}

} // namespace

Outcome Detect(const PortOptions& o, QTextStream& err)
{
    const std::unique_ptr<ModuleSession> session = MakeSession(o, o.timeoutMs, 0);
    // A port that opens and goes away again at once (a server that hangs up
    // on every connection) is as unusable as one that does not open: each
    // setting is judged when the next begins, and the last at the end.
    int lost = 0;
    // True from the moment a setting is tried until its open fails, so endStep counts a setting as
    // lost only if it did open and the session has closed since.
    bool stepOpened = false;
    const auto endStep = [&] {
        if (stepOpened && !session->isOpen()) {
            ++lost;
            err << "  the port went away\n" << Qt::flush;
        }
        stepOpened = false;
    };
    DetectProgress progress;
    progress.trying = [&](const LineChoice& line) {
        endStep();
        stepOpened = true;
        err << "detect: trying " << LineText(line) << '\n' << Qt::flush;
    };
    // A pty refuses even parity; a real adapter may refuse a rate.
    progress.openFailed = [&](const LineChoice&, const QString& error) {
        stepOpened = false;
        err << "  " << error << '\n' << Qt::flush;
    };
    // A timeout given on the command line replaces kDetectWaitMs for each setting; the session
    // itself was made with o.timeoutMs either way.
    const DetectResult result =
        DetectLine(*session, o.line, o.timeoutGiven ? o.timeoutMs : kDetectWaitMs, progress);
    if (result.found) {
        QJsonObject fields;
        fields.insert(QStringLiteral("baud"), result.found->baud());
        fields.insert(QStringLiteral("parity"), ParityName(result.found->parityIndex));
        // The text ends in a newline for a single port's stdout; the summary is the same words
        // without it.
        return {LineText(*result.found) + QLatin1Char('\n'), LineText(*result.found), fields};
    }
    // No later `trying` call will judge the last setting, so it is judged here.
    endStep();
    // Checked from the narrowest cause outward. If every setting failed to open, the port is at
    // fault. If every setting either failed to open or opened and then closed, the port is also at
    // fault. Example: with 3 unopened and all others lost, the sum equals kSweepSettingCount. Only
    // when some setting stayed open and still nothing answered is it ExitNoAnswer.
    if (result.unopened == kSweepSettingCount)
        throw Failure{ExitPort, QStringLiteral("%1: could not be opened at any setting").arg(o.port.label)};
    if (result.unopened + lost == kSweepSettingCount)
        throw Failure{ExitPort, QStringLiteral("%1: could not be opened, or went away, at every setting").arg(o.port.label)};
    throw Failure{ExitNoAnswer, QStringLiteral("detect: no answer at any of the %1 settings").arg(kSweepSettingCount)};
}

Outcome Get(const PortOptions& o, QTextStream& err)
{
    QString current;
    const std::unique_ptr<ModuleSession> session = OpenSession(o, err, current);
    // The port field goes in first; fields from each reading follow, and a key that comes again
    // replaces the earlier value.
    Outcome outcome;
    outcome.fields.insert(QStringLiteral("port"), o.port.label);
    QStringList lines;
    for (const CommandDef* command : ReadCommands()) {
        current = QLatin1String(command->what);
        const Response answer = session->request(MakeRequest(command->code), current);
        // A command with no replyValue is treated like an answer without a value, and both end the
        // run with ExitInternal.
        const std::optional<std::uint8_t> value = command->replyValue ? command->replyValue(answer) : std::nullopt;
        if (!value)
            throw Failure{ExitInternal, QStringLiteral("%1: the answer carries no value").arg(current)};
        const Reading reading = Read(*command, *value);
        lines << reading.text;
        for (auto field = reading.fields.begin(); field != reading.fields.end(); ++field)
            outcome.fields.insert(field.key(), field.value());
    }
    // Readings are joined with commas for the one-line summary and one per line for stdout.
    outcome.summary = lines.join(QStringLiteral(", "));
    outcome.text = lines.join(u'\n') + QLatin1Char('\n');
    return outcome;
}

Outcome Set(const PortOptions& o, const std::vector<SetRequest>& requests, QTextStream& err)
{
    QString current;
    const std::unique_ptr<ModuleSession> session = OpenSession(o, err, current);
    // Requests go out in the order given, and each is echoed to err before it is sent.
    for (const SetRequest& r : requests) {
        err << r.what << '\n' << Qt::flush;
        current = r.what;
        session->request(r.request, r.what, r.changesLine ? std::optional<int>(0) : std::nullopt);
    }
    err << "done\n" << Qt::flush;
    return {{}, QStringLiteral("done"), {}};
}

Outcome PlanRead(const PortOptions& o, const QString& file, QTextStream& err)
{
    // Refused before the first request: 32 channels read for nothing would
    // only hide the mistake.
    IniFile ini(file);
    if (!ini.LooksSaveable())
        throw Failure{ExitFile, QStringLiteral("Unable to write to %1").arg(file)};
    QString current;
    const std::unique_ptr<ModuleSession> session = OpenSession(o, err, current);
    // All channels are read before the INI document is touched, so a failed read leaves the file
    // as it was.
    WritePlan(ini.Document(), PlanTexts(ReadPlan(*session, current, err)));
    try {
        ini.UpdateFile();
    } catch (const EInOutError& e) {
        throw Failure{ExitFile, e.message()};
    }
    err << "saved " << file << '\n' << Qt::flush;
    return {{}, QStringLiteral("saved %1").arg(file), QJsonObject{{QStringLiteral("file"), file}}};
}

// The window stops half-way through a plan at the first bad channel, which
// leaves the module with a mix of old and new channels.
EncodedPlan LoadPlanFile(const QString& file)
{
    const QFileInfo info(file);
    const IniFile ini(file);
    if (!info.isFile() || !info.isReadable() || !ini.Readable())
        throw Failure{ExitFile, QStringLiteral("cannot read plan file %1").arg(file)};
    // The encoding judges every channel and collects every problem, so one run reports all bad
    // channels, each on its own indented line.
    PlanEncoding plan = EncodePlan(ReadPlan(ini.Document()));
    if (!plan.problems.isEmpty())
        throw Failure{ExitUsage, QStringLiteral("%1: nothing sent\n  %2").arg(file, plan.problems.join(QStringLiteral("\n  ")))};
    return plan.encoded;
}

Outcome PlanWrite(const PortOptions& o, const EncodedPlan& plan, bool verify, QTextStream& err)
{
    QString current;
    const std::unique_ptr<ModuleSession> session = OpenSession(o, err, current);
    // Each channel callback sets `current` to the channel being written; with verify, ReadPlan's
    // callback then takes it over for the read-back.
    WritePlanToModule(*session, plan, [&](int channel) {
        err << "writing channel " << channel << " of " << PlanChannelCount << '\n' << Qt::flush;
        current = QStringLiteral("write channel %1 frequencies").arg(channel);
    });
    if (!verify) {
        err << "done\n" << Qt::flush;
        return {{}, QStringLiteral("written %1 channels").arg(PlanChannelCount), {}};
    }
    // The read-back compares the plan as encoded with what the module now holds, not with the file
    // text.
    const QStringList differences = ComparePlans(plan, ReadPlan(*session, current, err));
    if (!differences.isEmpty())
        throw Failure{ExitMismatch, QStringLiteral("verify failed:\n  ") + differences.join(QStringLiteral("\n  "))};
    err << "verified " << PlanChannelCount << " channels\n" << Qt::flush;
    return {{}, QStringLiteral("verified %1 channels").arg(PlanChannelCount), {}};
}

QString OutputFor(const QString& file, const PortTarget& port, bool several)
{
    QString tag = port.label;
    if (!port.address.isEmpty())
        tag = tag.mid(tag.indexOf(QLatin1String("//")) + 2);
    // Each run of characters other than letters, digits, dot and underscore becomes one '-', and
    // the loops trim any at either end: "/dev/ttyUSB0" gives "-dev-ttyUSB0" and then
    // "dev-ttyUSB0".
    tag.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9._]+")), QStringLiteral("-"));
    while (tag.startsWith(u'-'))
        tag.remove(0, 1);
    while (tag.endsWith(u'-'))
        tag.chop(1);
    // "{port}" is replaced wherever it appears, even for a single port.
    if (file.contains(QLatin1String("{port}")))
        return QString(file).replace(QLatin1String("{port}"), tag);
    if (!several)
        return file;
    const qsizetype slash = file.lastIndexOf(u'/');
    const qsizetype dot = file.lastIndexOf(u'.');
    // The dot must come after the last slash and must not start the name. "out/plan.ini" with tag
    // COM3 gives "out/plan-COM3.ini", while ".plan" (dot 0, slash -1) and "a.d/plan" (dot 1, slash
    // 3) get "-COM3" appended at the end.
    if (dot > slash + 1)
        return file.left(dot) + QLatin1Char('-') + tag + file.mid(dot);
    return file + QLatin1Char('-') + tag;
}

} // namespace radioset::cli
