// SPDX-License-Identifier: Apache-2.0
#include "cli/commands/commands.h"

#include "cli/commands/exit_codes.h"
#include "cli/commands/failure.h"
#include "core/base/exceptions.h"
#include "core/base/inifile.h"
#include "core/local/ports.h"
#include "core/session/line_detection.h"
#include "core/session/plan_sync.h"

#include <QRegularExpression>

#include <algorithm>

namespace radioset::cli {

std::unique_ptr<ModuleSession> OpenTraced(const PortOptions& o, Trace& t)
{
    // The step is named from the port's label and the line as LineText writes it, such as "open
    // COM3 at 9600 none". OpenSession also receives that name through t.current, so a failure to
    // open is reported under this step.
    t.begin(QStringLiteral("open %1 at %2").arg(o.port.label, LineText(o.line)), false);
    std::unique_ptr<ModuleSession> session = OpenSession(o, t.err, t.current);
    t.done();
    return session;
}

void SendSet(ModuleSession& session, const SetRequest& r, Trace& t)
{
    t.progress(r.what);
    t.begin(r.what, true);
    // The call returns only once the module has acknowledged the request, and it throws otherwise.
    // When the value changes the serial line, the request is given 0 as its third argument; for
    // any other value it is given nothing.
    session.request(r.request, r.what, r.changesLine ? std::optional<int>(0) : std::nullopt);
    t.done();
    // The set is recorded only after done(), so a request that was refused or went unanswered
    // never appears in record.set. Read turns the sent byte into the same fields that get would
    // report for it, keyed by the command's name with '-' made '_'.
    const QJsonObject fields = Read(*r.command, r.value).fields;
    for (auto field = fields.begin(); field != fields.end(); ++field)
        t.record.set.insert(field.key(), field.value());
}

void WritePlanTraced(ModuleSession& session, const EncodedPlan& plan, Trace& t)
{
    // This is flagged before the first channel goes out, so the record of a run that fails partway
    // still shows that a write was attempted.
    t.record.writesPlan = true;
    // The callback runs as each channel begins. When channel N begins, channel N-1 is complete:
    // with 32 channels, a failure while channel 5 is being written leaves channelsWritten at 4.
    WritePlanToModule(session, plan, [&](int channel) {
        if (channel > 1) {
            t.record.channelsWritten = channel - 1;
            t.channelDone();
        }
        t.progress(QStringLiteral("writing channel %1 of %2").arg(channel).arg(PlanChannelCount));
        t.begin(QStringLiteral("write channel %1 frequencies").arg(channel), true, channel);
    });
    // This closes the step that the last callback opened. The last channel has no successor to
    // report it, so it is counted here.
    t.done();
    t.record.channelsWritten = PlanChannelCount;
    t.channelDone();
}

EncodedPlan ReadPlanTraced(ModuleSession& session, Trace& t)
{
    // This uses the same pattern as WritePlanTraced: each callback closes out the channel before
    // it, and the last channel is counted after the read returns.
    EncodedPlan plan = ReadPlanFromModule(session, [&](int channel) {
        if (channel > 1)
            t.channelDone();
        t.progress(QStringLiteral("reading channel %1 of %2").arg(channel).arg(PlanChannelCount));
        t.begin(QStringLiteral("read channel %1 frequencies").arg(channel), false, channel);
    });
    t.done();
    t.channelDone();
    return plan;
}

std::vector<Difference> VerifyPlan(ModuleSession& session, const EncodedPlan& plan, Trace& t)
{
    t.record.verifiesPlan = true;
    const EncodedPlan holds = ReadPlanTraced(session, t);
    // Whole channels are counted as matching here. ComparePlans reports each differing frequency
    // separately, so one channel can yield more than one difference.
    int matching = 0;
    for (std::size_t i = 0; i < plan.size(); ++i)
        matching += plan[i] == holds[i] ? 1 : 0;
    t.record.channelsVerified = matching;
    std::vector<Difference> differences;
    for (const PlanDifference& d : ComparePlans(plan, holds))
        differences.push_back({PlanSectionName(d.transmit) + QString::number(d.channel), d.expected, d.found});
    return differences;
}

Reading ReadValue(ModuleSession& session, const CommandDef& command, Trace& t)
{
    t.begin(QLatin1String(command.what), false);
    // The request is named by the current step, so a failure that the session throws carries the
    // same name the trace shows.
    const Response answer = session.request(MakeRequest(command.code), t.current);
    t.done();
    // A command without a replyValue, or an answer from which it extracts nothing, is an internal
    // failure and not a bad answer. The request itself has already succeeded by this point.
    const std::optional<std::uint8_t> value = command.replyValue ? command.replyValue(answer) : std::nullopt;
    if (!value)
        throw Failure{FailureKind::Internal, QStringLiteral("%1: the answer carries no value").arg(t.current)};
    return Read(command, *value);
}

Outcome Detect(const PortOptions& o, Trace& t)
{
    QTextStream& err = t.err;
    // The session is made here but not opened. DetectLine opens it once per setting and reports
    // each attempt through the callbacks below.
    const std::unique_ptr<ModuleSession> session = MakeSession(o, o.timeoutMs, 0);
    // A port that opens and goes away again at once (a server that hangs up
    // on every connection) is as unusable as one that does not open: each
    // setting is judged when the next begins, and the last at the end.
    int lost = 0;
    // This is true between a setting opening and the next setting being tried. openFailed clears
    // it, so a setting that never opened is not also counted as lost.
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
    const DetectResult result =
        DetectLine(*session, o.line, o.timeoutGiven ? o.timeoutMs : kDetectWaitMs, progress);
    // Success returns at once, without calling endStep. The setting that answered is not checked
    // for having gone away.
    if (result.found) {
        QJsonObject fields;
        fields.insert(QStringLiteral("baud"), result.found->baud());
        fields.insert(QStringLiteral("parity"), ParityName(result.found->parityIndex));
        return {LineText(*result.found) + QLatin1Char('\n'), LineText(*result.found), fields};
    }
    // This judges the last setting, which no later trying call closed.
    endStep();
    // The three outcomes are told apart by counts. Every setting unopened is a port failure.
    // Unopened plus lost covering all settings, for example half of each, is also a port failure.
    // Otherwise at least one setting stayed open without an answer, which is reported as no
    // answer.
    if (result.unopened == kSweepSettingCount)
        throw Failure{FailureKind::Port, QStringLiteral("%1: could not be opened at any setting").arg(o.port.label)};
    if (result.unopened + lost == kSweepSettingCount)
        throw Failure{FailureKind::Port,
                      QStringLiteral("%1: could not be opened, or went away, at every setting").arg(o.port.label)};
    throw Failure{FailureKind::NoAnswer,
                  QStringLiteral("detect: no answer at any of the %1 settings").arg(kSweepSettingCount)};
}

Outcome Get(const PortOptions& o, Trace& t)
{
    const std::unique_ptr<ModuleSession> session = OpenTraced(o, t);
    Outcome outcome;
    // "port" is inserted first. A reading that uses the same key would replace it, because insert
    // overwrites.
    outcome.fields.insert(QStringLiteral("port"), o.port.label);
    QStringList lines;
    // The values are read one at a time in ReadCommands order. The first one that throws ends the
    // command, and nothing is printed for the others.
    for (const CommandDef* command : ReadCommands()) {
        const Reading reading = ReadValue(*session, *command, t);
        lines << reading.text;
        for (auto field = reading.fields.begin(); field != reading.fields.end(); ++field)
            outcome.fields.insert(field.key(), field.value());
    }
    // The summary is the one line that stands for this port among several. The text gives each
    // value on a line of its own.
    outcome.summary = lines.join(QStringLiteral(", "));
    outcome.text = lines.join(u'\n') + QLatin1Char('\n');
    return outcome;
}

Outcome Set(const PortOptions& o, const std::vector<SetRequest>& requests, Trace& t)
{
    const std::unique_ptr<ModuleSession> session = OpenTraced(o, t);
    // The requests are sent in the order given. A failure stops the ones after it, while those
    // already acknowledged stay in record.set.
    for (const SetRequest& r : requests)
        SendSet(*session, r, t);
    return {QStringLiteral("done\n"), QStringLiteral("done"), {}};
}

Outcome PlanRead(const PortOptions& o, OutputFile& file, Trace& t)
{
    // A save into a file keeps its other lines (a [Module] section, the
    // company entry); a stream (a pipe, a device) has none to keep, and is
    // never read. Refused before the first request: 32 channels read for
    // nothing would only hide the mistake. (That the folder takes the file
    // was checked before any port opened; here, that the file's own lines
    // can be kept.)
    IniFile kept(file.name());
    // A stream never has its lines kept, so it skips this check. It is written from an empty
    // document instead.
    if (!file.stream() && !kept.LooksSaveable())
        throw Failure{FailureKind::File, QStringLiteral("Unable to write to %1").arg(file.name())};
    // The expected channels are announced before the port opens, so the status line counts them
    // from the start.
    t.expectChannels(PlanChannelCount);
    const std::unique_ptr<ModuleSession> session = OpenTraced(o, t);
    IniDocument fresh;
    // A regular file keeps its other sections and entries. Only the plan's part is rewritten into
    // the parsed document.
    IniDocument& ini = file.stream() ? fresh : kept.Document();
    WritePlan(ini, PlanTexts(ReadPlanTraced(*session, t)));
    file.write(ini.Serialize());
    const QString saved = QStringLiteral("saved %1").arg(file.name());
    return {saved + QLatin1Char('\n'), saved, QJsonObject{{QStringLiteral("file"), file.name()}}};
}

Outcome PlanWrite(const PortOptions& o, const EncodedPlan& plan, bool verify, Trace& t)
{
    // With verify, each channel is both written and read back, so 32 channels are counted as 64
    // channel requests.
    t.expectChannels(PlanChannelCount * (verify ? 2 : 1));
    const std::unique_ptr<ModuleSession> session = OpenTraced(o, t);
    WritePlanTraced(*session, plan, t);
    QString result = QStringLiteral("written %1 channels").arg(PlanChannelCount);
    if (verify) {
        // Mismatch throws. The "verified" text below is returned only when every frequency read
        // back matches.
        if (std::vector<Difference> differences = VerifyPlan(*session, plan, t); !differences.empty())
            Mismatch(QStringLiteral("verify failed"), std::move(differences));
        result = QStringLiteral("verified %1 channels").arg(PlanChannelCount);
    }
    return {result + QLatin1Char('\n'), result, {}};
}

QString OutputFor(const QString& file, const PortTarget& port, bool several)
{
    QString tag = port.label;
    if (!port.address.isEmpty())
        tag = tag.mid(tag.indexOf(QLatin1String("//")) + 2);
    // Each run of characters outside letters, digits, '.' and '_' becomes a single dash. The loops
    // below then strip any dashes at either end.
    tag.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9._]+")), QStringLiteral("-"));
    while (tag.startsWith(u'-'))
        tag.remove(0, 1);
    while (tag.endsWith(u'-'))
        tag.chop(1);
    // Every "{port}" in the name is replaced, whether the run has one port or several.
    if (file.contains(QLatin1String("{port}")))
        return QString(file).replace(QLatin1String("{port}"), tag);
    if (!several)
        return file;
    const qsizetype slash = file.lastIndexOf(u'/');
    const qsizetype dot = file.lastIndexOf(u'.');
    // The tag goes before the extension only when the dot falls after the first character of the
    // last path component. "plan.ini" becomes "plan-COM3.ini", while ".plan" (slash -1, dot 0) and
    // "dir.d/plan" (slash 5, dot 3) get "-COM3" at the end.
    if (dot > slash + 1)
        return file.left(dot) + QLatin1Char('-') + tag + file.mid(dot);
    return file + QLatin1Char('-') + tag;
}

} // namespace radioset::cli
