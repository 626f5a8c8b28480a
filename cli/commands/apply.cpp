// SPDX-License-Identifier: Apache-2.0
#include "cli/commands/apply.h"

#include "cli/commands/exit_codes.h"
#include "cli/commands/failure.h"
#include "cli/commands/plan_files.h"
#include "core/base/exceptions.h"
#include "core/base/inifile.h"
#include "core/plan/plan_file.h"
#include "core/local/ports.h"
#include "core/session/session.h"

#include <QCryptographicHash>

#include <algorithm>

namespace radioset::cli {

namespace {

// "frame-head" is FrameHead in a configuration.
QString KeyOf(const QString& option)
{
    QString key;
    // Each word's first letter is upper-cased and the words are joined without separators:
    // "serial-parity" gives "SerialParity".
    for (const QString& word : option.split(u'-'))
        key += word.left(1).toUpper() + word.mid(1);
    return key;
}

} // namespace

bool Reportable(const SetRequest& r)
{
    // Matched by cliName text, so a setter counts as reportable whenever a read command of the
    // same CLI name exists.
    return std::ranges::any_of(ReadCommands(), [&r](const CommandDef* read) {
        return qstrcmp(read->cliName, r.command->cliName) == 0;
    });
}

QStringList ConfigurationKeys()
{
    QStringList keys;
    for (const ParameterOption& p : ParameterOptions())
        keys << KeyOf(p.name);
    return keys;
}

QStringList ReportableKeys()
{
    QStringList keys;
    for (const CommandDef* read : ReadCommands())
        keys << KeyOf(QLatin1String(read->cliName));
    return keys;
}

QString Listed(const QStringList& items, const QString& last)
{
    // Fewer than two items give the single item or an empty string. {"A","B","C"} with "or" gives
    // "A, B or C", and two items give "A or B".
    if (items.size() < 2)
        return items.join(QString());
    return items.first(items.size() - 1).join(QStringLiteral(", ")) + u' ' + last + u' ' + items.last();
}

Configuration LoadConfiguration(const QString& file, const LineChoice& line)
{
    Configuration c;
    c.name = file;
    QByteArray bytes = ReadPlanBytes(file);
    // The hash is taken before the bytes are moved into the parser, so it covers exactly the bytes
    // that are parsed; toHex yields lower-case hex.
    c.sha256 = QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
    // A CSV file is a plan alone; its rows are judged as plan write judges
    // them.
    const PlanFile parsed = ParsePlanBytes(file, std::move(bytes), IsCsvFileName(file));
    const IniDocument& ini = parsed.document;
    // No text given at all: parameters only. Anything between is a plan
    // with holes, refused by name.
    const bool holdsChannel = std::ranges::any_of(parsed.absent.tx, &QString::isEmpty) ||
                              std::ranges::any_of(parsed.absent.rx, &QString::isEmpty);
    if (holdsChannel)
        c.plan = EncodeForSending(file, parsed);

    // A misspelt key would otherwise leave its parameter as it was, and the
    // run would still report success.
    for (const QString& key : ini.Keys(ModuleSection))
        if (!ConfigurationKeys().contains(key.trimmed(), Qt::CaseInsensitive))
            Usage(QStringLiteral("%1: [%2] %3 is no parameter (%4)")
                      .arg(file, ModuleSection, key, ConfigurationKeys().join(QStringLiteral(", "))));

    // Values in the command line's syntax, judged by its parsers; their
    // messages name the key where the command line names its option.
    const QString absent(QChar(0xFFFF));
    std::vector<SetRequest> requests = SetRequests(
        {[&](const QString& option) -> std::optional<QString> {
             const QString value = ini.ReadString(ModuleSection, KeyOf(option), absent);
             return value == absent ? std::nullopt : std::optional<QString>(value);
         },
         [&](const QString& option) { return QStringLiteral("%1: [%2] %3").arg(file, ModuleSection, KeyOf(option)); }},
        line);
    for (SetRequest& r : requests)
        (r.changesLine ? c.lineChange : c.parameters).push_back(std::move(r));
    if (!c.plan && c.parameters.empty() && c.lineChange.empty())
        Usage(QStringLiteral("%1: holds no channel and no [%2] parameter; nothing to apply").arg(file, ModuleSection));
    return c;
}

namespace {

// Reads back what the module can report of `c` and compares it with `c`;
// what matches goes into the record as verified. `matching` counts the
// parameters that match.
std::vector<Difference> CompareWithModule(ModuleSession& session, const Configuration& c, Trace& t, int& matching)
{
    std::vector<Difference> differences;
    // Only parameters that both appear in `c` and have a read command are compared; unmatched read
    // commands are skipped without a request.
    matching = 0;
    for (const CommandDef* command : ReadCommands()) {
        const auto set = std::find_if(c.parameters.begin(), c.parameters.end(), [command](const SetRequest& r) {
            return qstrcmp(r.command->cliName, command->cliName) == 0;
        });
        if (set == c.parameters.end())
            continue;
        const Reading holds = ReadValue(session, *command, t);
        const Reading expected = Read(*set->command, set->value);
        // Readings are compared by their fields rather than their text; the expected reading comes
        // from decoding the value `c` would send.
        if (holds.fields != expected.fields) {
            differences.push_back({KeyOf(QLatin1String(command->cliName)), expected.value, holds.value});
            continue;
        }
        ++matching;
        for (auto field = holds.fields.begin(); field != holds.fields.end(); ++field)
            t.record.verified.insert(field.key(), field.value());
    }
    if (c.plan) {
        // Plan differences are appended after the parameter differences.
        std::vector<Difference> plan = VerifyPlan(session, *c.plan, t);
        differences.insert(differences.end(), std::make_move_iterator(plan.begin()),
                           std::make_move_iterator(plan.end()));
    }
    return differences;
}

// "3 parameters and 32 channels"
QString Checked(int parameters, bool plan)
{
    QStringList checked;
    if (parameters > 0)
        checked << QStringLiteral("%1 parameter%2").arg(parameters).arg(parameters == 1 ? "" : "s");
    if (plan)
        checked << QStringLiteral("%1 channels").arg(PlanChannelCount);
    return checked.join(QStringLiteral(" and "));
}

} // namespace

Outcome Apply(const PortOptions& o, const Configuration& c, bool verify, Trace& t)
{
    t.record.configName = c.name;
    t.record.configSha256 = c.sha256;
    if (c.plan)
        t.expectChannels(PlanChannelCount * (verify ? 2 : 1));
    const std::unique_ptr<ModuleSession> session = OpenTraced(o, t);
    // Parameters go before the plan, and the line change waits until after verification, so every
    // read-back uses the line the session was opened with. Line changes themselves are never
    // compared.
    for (const SetRequest& r : c.parameters)
        SendSet(*session, r, t);
    QStringList done;
    if (!c.parameters.empty())
        done << QStringLiteral("set %1 parameter%2").arg(c.parameters.size()).arg(c.parameters.size() == 1 ? "" : "s");
    if (c.plan) {
        WritePlanTraced(*session, *c.plan, t);
        done << QStringLiteral("wrote %1 channels").arg(PlanChannelCount);
    }

    if (verify) {
        int matching = 0;
        if (std::vector<Difference> differences = CompareWithModule(*session, c, t, matching); !differences.empty())
            Mismatch(QStringLiteral("verify failed"), std::move(differences));
        if (const QString checked = Checked(matching, c.plan.has_value()); !checked.isEmpty())
            done << QStringLiteral("verified ") + checked;
    }

    for (const SetRequest& r : c.lineChange) {
        SendSet(*session, r, t);
        done << r.what;
    }
    const QString summary = done.join(QStringLiteral(", "));
    // For example "set 1 parameter, verified 1 parameter", and the summary ends with any line
    // change's description.
    return {summary + QLatin1Char('\n'), summary, {}};
}

Outcome Verify(const PortOptions& o, const Configuration& c, Trace& t)
{
    t.record.configName = c.name;
    t.record.configSha256 = c.sha256;
    // What the module cannot report is named, so that a match is never
    // taken for more than it is.
    for (const std::vector<SetRequest>* requests : {&c.parameters, &c.lineChange})
        for (const SetRequest& r : *requests)
            if (!Reportable(r))
                t.record.unchecked << KeyOf(QLatin1String(r.command->cliName));
    t.record.unchecked.removeDuplicates();
    if (!t.record.unchecked.isEmpty())
        t.err << "  not checked, the module cannot report them: " << t.record.unchecked.join(QStringLiteral(", "))
              << '\n'
              << Qt::flush;
    if (c.plan)
        t.expectChannels(PlanChannelCount);
    const std::unique_ptr<ModuleSession> session = OpenTraced(o, t);
    int matching = 0;
    // Only read requests are sent here; nothing in `c` is applied.
    if (std::vector<Difference> differences = CompareWithModule(*session, c, t, matching); !differences.empty())
        Mismatch(QStringLiteral("differs from %1").arg(c.name), std::move(differences));
    const QString checked = Checked(matching, c.plan.has_value());
    const QString summary = checked.isEmpty() ? QStringLiteral("nothing the module can report to compare")
                                              : QStringLiteral("matches: ") + checked;
    return {summary + QLatin1Char('\n'), summary, {}};
}

Outcome Capture(const PortOptions& o, OutputFile& output, Trace& t)
{
    // The plan is read before the parameters, and the channel count is announced before the
    // session opens.
    t.expectChannels(PlanChannelCount);
    const std::unique_ptr<ModuleSession> session = OpenTraced(o, t);
    IniDocument ini;
    WritePlan(ini, PlanTexts(ReadPlanTraced(*session, t)));
    for (const CommandDef* command : ReadCommands()) {
        const Reading reading = ReadValue(*session, *command, t);
        for (auto field = reading.fields.begin(); field != reading.fields.end(); ++field)
            t.record.read.insert(field.key(), field.value());
        // "air-rate 9600": the value as set takes it. A code the program
        // does not know would only be refused when applied.
        if (reading.fields.value(QString(QLatin1String(command->cliName)).replace(u'-', u'_')).isNull()) {
            t.err << "  " << reading.text << ": left out of " << output.name() << '\n' << Qt::flush;
            continue;
        }
        ini.WriteString(ModuleSection, KeyOf(QLatin1String(command->cliName)), reading.value);
    }
    const QByteArray bytes = ini.Serialize();
    output.write(bytes);
    const QString& file = output.name();
    t.record.configName = file;
    // Hashed from the serialized bytes written, so the record's hash matches the file's content.
    t.record.configSha256 = QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
    const QString saved = QStringLiteral("saved %1").arg(file);
    return {saved + QLatin1Char('\n'), saved, QJsonObject{{QStringLiteral("file"), file}}};
}

} // namespace radioset::cli
