// SPDX-License-Identifier: Apache-2.0
#include "cli/options.h"

#include "cli/commands/apply.h"
#include "cli/commands/failure.h"
#include "cli/commands/parameters.h"
#include "cli/commands/plan_files.h"
#include "cli/commands/transport.h"
#include "core/protocol/line_table.h"

#include <QCommandLineOption>
#include <QCommandLineParser>

#include <algorithm>

namespace radioset::cli {

namespace {

// The commands that talk to the module.
QStringList ModuleCommands()
{
    // Commands are listed in CommandTable order; this list is what line options accept.
    QStringList names;
    for (const CommandRow& c : CommandTable())
        if (c.talksToModule)
            names << c.name;
    return names;
}

std::vector<OptionRow> MakeOptionTable()
{
    const QStringList line = ModuleCommands();
    // help and version return before ParseCommandLine's per-command option check, so their command
    // list is never consulted there.
    const QStringList none{QString()};
    const QString set = QStringLiteral("set");
    // A default-built LineChoice supplies the default rate and parity shown in the help.
    const LineChoice defaults;
    // Row fields in order: name, short name, value name, help, section, commands taking it,
    // repeatable, completion kind, completion words. Options with a value name take a value, and
    // help lists the rows of each section in this order.
    std::vector<OptionRow> rows{
        {opt::help, QStringLiteral("h"), {}, QStringLiteral("this text"), Section::Other, none},
        {opt::version, {}, {}, QStringLiteral("the program's name and release"), Section::Other, none},
        {opt::port, {}, QStringLiteral("PORT"),
         QStringLiteral("COMn, n, a device path (/dev/ttyUSB0, /dev/serial/by-id/..., /dev/pts/N), or a network "
                        "serial port rfc2217://host:port or, inside TLS, rfc2217+tls://host:port; give it several "
                        "times to run the command on all ports at once; auto: every USB serial adapter by its "
                        "/dev/serial/by-id link"),
         Section::Line, line, true, ValueCompletion::Ports},
        {opt::baud, {}, QStringLiteral("RATE"),
         QStringLiteral("%1 (default %2)").arg(RateWords().join(u'|')).arg(defaults.baud()), Section::Line, line,
         false, ValueCompletion::Words, RateWords()},
        {opt::parity, {}, QStringLiteral("PARITY"),
         QStringLiteral("%1 (default %2)").arg(ParityWords().join(u'|'), ParityName(defaults.parityIndex)), Section::Line,
         line, false, ValueCompletion::Words, ParityWords()},
        {opt::timeout, {}, QStringLiteral("MS"),
         QStringLiteral("wait for each answer (default %1; detect %2)").arg(kDefaultTimeoutMs).arg(kDetectWaitMs),
         Section::Line, line},
        {opt::retries, {}, QStringLiteral("N"),
         QStringLiteral("resend an unanswered request up to N times (default %1; never for --serial-rate)")
             .arg(kDefaultRetries),
         Section::Line, line},
        {opt::linkFolder, {}, QStringLiteral("DIR"),
         QStringLiteral("folder of COMn links (default ~/.local/share/radioset/ports); ports takes it too"),
         Section::Line, line + QStringList{QStringLiteral("ports")}, false, ValueCompletion::Folders},
        {opt::log, {}, QStringLiteral("FILE"),
         QStringLiteral("append one JSON line per port and run to FILE: time, port, device, what was set and "
                        "verified, channels written and verified, where a run stopped, exit code, duration; "
                        "opened before anything is sent, never waited on: a FIFO or pipe needs its reader "
                        "already there"),
         Section::Line, line, false, ValueCompletion::PlanFiles},
        {opt::tag, {}, QStringLiteral("KEY=VALUE"),
         QStringLiteral("written into every record of the run, under \"tags\" (station=3, operator=ana); "
                        "repeatable, each KEY once"),
         Section::Line, line, true},
        {opt::failedIn, {}, QStringLiteral("LOG"),
         QStringLiteral("take as the ports those whose last record in the --log file LOG did not end with exit "
                        "0, instead of --port; with --log LOG the new records are appended to it"),
         Section::Line, line, false, ValueCompletion::Files},
        {opt::json, {}, {},
         QStringLiteral(R"(results as JSON: get prints one object; with several ports, or any other command, one )"
                        R"(document {"exit": N, "results": [...]} with a result per port; ports prints )"
                        R"({"ports": [...]}, the left out ones included)"),
         Section::Line, line + QStringList{QStringLiteral("ports")}},
    };
    // set's own options come from the module's command table.
    for (const ParameterOption& p : ParameterOptions())
        rows.push_back({p.name, {}, p.valueName, p.help, Section::Set, {set}, false,
                        p.words.isEmpty() ? ValueCompletion::Anything : ValueCompletion::Words, p.words});
    // How rfc2217+tls:// ports check the server and show who we are.
    rows.push_back({opt::tlsCa, {}, QStringLiteral("FILE"),
                    QStringLiteral("rfc2217+tls:// ports: trust the server's certificate when a CA in this PEM file "
                                   "signed it, instead of the system's CAs"),
                    Section::Line, line, false, ValueCompletion::Files});
    // The tlsPin row has no completion, since its value is typed text, not a file.
    rows.push_back({opt::tlsPin, {}, QStringLiteral("SHA256"),
                    QStringLiteral("rfc2217+tls:// ports: trust only the server certificate with this SHA-256 "
                                   "fingerprint (hex, colons optional, as openssl prints it), whoever signed it, "
                                   "whatever name it has; an expired one still fails"),
                    Section::Line, line});
    rows.push_back({opt::tlsCert, {}, QStringLiteral("FILE"),
                    QStringLiteral("rfc2217+tls:// ports: the PEM client certificate, for servers that ask for one"),
                    Section::Line, line, false, ValueCompletion::Files});
    rows.push_back({opt::tlsKey, {}, QStringLiteral("FILE"),
                    QStringLiteral("the unencrypted PEM private key of --tls-cert"), Section::Line, line, false,
                    ValueCompletion::Files});
    // --output is the one option shared by plan read, capture, plan export and plan import, and is
    // listed under the plan read section.
    rows.push_back({opt::output, QStringLiteral("o"), QStringLiteral("FILE"),
                    QStringLiteral("the plan or configuration file to write, replaced in one step; checked "
                                   "before anything is sent. A FIFO or pipe (>(...)) with its reader already "
                                   "there, or /dev/null, is written as it stands"),
                    Section::PlanRead,
                    {QStringLiteral("plan read"), QStringLiteral("capture"), QStringLiteral("plan export"),
                     QStringLiteral("plan import")},
                    false,
                    ValueCompletion::PlanFiles});
    rows.push_back({opt::separator, {}, QStringLiteral("SEP"),
                    QStringLiteral("plan export: the cells apart by comma (the default), semicolon or tab; with "
                                   "semicolon each frequency has a decimal comma (433,92500), as a German or French "
                                   "spreadsheet expects, with tab the point"),
                    Section::PlanRead, {QStringLiteral("plan export")}, false, ValueCompletion::Words,
                    SeparatorWords()});
    // The help names ReportableKeys joined with "and".
    rows.push_back({opt::verify, {}, {},
                    QStringLiteral("then read back and compare: the channels, and with apply what it set of %1")
                        .arg(Listed(ReportableKeys(), QStringLiteral("and"))),
                    Section::PlanWrite, {QStringLiteral("plan write"), QStringLiteral("apply"), QStringLiteral("station")}});
    rows.push_back({opt::grace, {}, QStringLiteral("SECONDS"),
                    QStringLiteral("station: after SIGINT or SIGTERM, how long a module under way may go on before "
                                   "it is cut off (default 30; a second signal cuts off at once)"),
                    Section::Other, {QStringLiteral("station")}});
    // One option, two meanings: a test duration for test and a reading duration for rssi.
    rows.push_back({opt::seconds, {}, QStringLiteral("N"),
                    QStringLiteral("test: stop the test after N seconds (fractions too); without it the module "
                                   "stays in the test. rssi: read for N seconds; without it, until Ctrl+C"),
                    Section::Factory, {QStringLiteral("test"), QStringLiteral("rssi")}});
    rows.push_back({opt::khz, {}, QStringLiteral("KHZ"),
                    QStringLiteral("trim: kHz up (+) or down (-) in steps of 0.1, at most 50 either way: 1 kHz "
                                   "steps first, then 0.1 kHz steps, each acknowledged before the next and never "
                                   "sent twice"),
                    Section::Factory, {QStringLiteral("trim")}});
    // The help promises exit 6 and 0 to 255; parsing here does not check the value's range.
    rows.push_back({opt::min, {}, QStringLiteral("V"),
                    QStringLiteral("rssi: pass when the median reading is at least V (0 to 255), else fail with "
                                   "exit 6"),
                    Section::Factory, {QStringLiteral("rssi")}});
    rows.push_back({opt::csv, {}, QStringLiteral("FILE"),
                    QStringLiteral("rssi: write each reading as a CSV line: seconds since the receive test started, value"),
                    Section::Factory, {QStringLiteral("rssi")}, false, ValueCompletion::Files});
    rows.push_back({opt::plot, {}, QStringLiteral("FILE"),
                    QStringLiteral("rssi: draw the readings over time as an SVG chart"), Section::Factory,
                    {QStringLiteral("rssi")}, false, ValueCompletion::Files});
    return rows;
}

// Looks up by long or short name and returns the first match, or nullptr. The pointer points into
// the static table, so it stays valid for the program's life.
const OptionRow* FindOption(const QString& name)
{
    const std::vector<OptionRow>& rows = OptionTable();
    const auto row = std::find_if(rows.begin(), rows.end(),
                                  [&name](const OptionRow& r) { return r.name == name || r.shortName == name; });
    return row == rows.end() ? nullptr : &*row;
}

// --- --help -------------------------------------------------------------------

constexpr qsizetype kHelpWidth = 79;
// Help text starts at column 33 (two spaces plus the 31-wide tag column), and lines wrap at 79.
constexpr qsizetype kTagWidth = 31;

// "  TAG   help wrapped at the help column"; a tag too wide for its column
// has the help start on the next line.
QString Entry(const QString& tag, const QString& help)
{
    const QString indent(2 + kTagWidth, u' ');
    QString text;
    QString line = QStringLiteral("  ") + tag;
    // A tag needs two spaces before its help. "  --port PORT" is 13 long and gets padded to 33; a
    // 32-long line plus 2 exceeds 33, so its help starts on the next line at the indent.
    if (line.size() + 2 > indent.size()) {
        text = line + QLatin1Char('\n');
        line = indent;
    } else {
        line = line.leftJustified(indent.size(), u' ');
    }
    bool lineEmpty = true;
    for (const QString& word : help.split(u' ', Qt::SkipEmptyParts)) {
        // Wraps before a word that would pass column 79. A first word on a line is placed even
        // when it alone runs past, so one long word never loops.
        if (!lineEmpty && line.size() + 1 + word.size() > kHelpWidth) {
            text += line + QLatin1Char('\n');
            line = indent;
            lineEmpty = true;
        }
        line += (lineEmpty ? QString() : QStringLiteral(" ")) + word;
        lineEmpty = false;
    }
    // The last line always ends in a newline; an empty help leaves just the padded tag line.
    return text + line + QLatin1Char('\n');
}

// The text's single %1 is filled by HelpText with the reportable keys.
constexpr const char* kHelpEnd = R"(
Progress and errors go to stderr, results to stdout.

Several ports: each port prints one line "PORT: ok: RESULT" or
"PORT: failed (exit N): MESSAGE", in the order given; progress lines on
stderr begin with "PORT: ". A port failing never stops the others. plan
read writes one file per port: FILE with "-PORT" before its extension
(plan.ini: plan-COM3.ini, plan-10.0.0.7-4011.ini), or wherever "{port}"
in FILE says. The exit code is the highest of the ports' codes.

Exit codes:
  0  success
  1  unexpected internal error
  2  bad arguments or bad plan file contents; nothing was sent
  3  port not found, cannot be opened, or lost
  4  no answer: the module stayed silent through time-outs and retries
     (detect: no setting answered)
  5  bad answers: replies came, but none passed the frame check or was the
     expected answer (the message's hint tells a wrong line setting from
     a module that fell silent in the middle of an answer)
  6  --verify or verify: the module holds something other than the plan or
     configuration; rssi --min: the median reading is below it
  7  a plan, configuration or log file cannot be read or written
  8  station: a module was cut off by a stop signal before it was done

A configuration is a plan file with an optional [Module] section whose
keys are set's options, spelt AirRate for --air-rate; for example:
  [Module]
  AirRate=9600
  Channel=12
  Power=15
  Mode=transparent
  FrameHead=7E
  SerialRate=19200
  SerialParity=even
Any of them may be left out; values are written as for set. A key given
twice in [Module], [TX] or [RX], or one of these sections given twice,
is refused (exit 2) with its lines: the window reads only the first.
apply sends the parameters, then the 32 channels, then (with --verify)
reads back the channels and what it set of %1,
and sends the serial line last. A file without channels applies
its parameters only. With --log or --json each port's record says what
was set and verified, how many channels were written
("channels_written": 16 means channels 1 to 16) and verified, and where
a run stopped: "stopped_at", "stopped_channel", and "unknown": true when
that request was sent but never acknowledged, so the module may or may
not have taken it.

On a terminal, the progress of a run is one line redrawn in place; the
lines it stands for are printed when stderr is not a terminal.
)";

} // namespace

// The short spelling comes first, e.g. "-h", "--help".
QStringList OptionRow::spellings() const
{
    QStringList names;
    if (!shortName.isEmpty())
        names << QLatin1Char('-') + shortName;
    names << QStringLiteral("--") + name;
    return names;
}

// For example "-o, --output FILE"; options without a value name show only their spellings.
QString OptionRow::tag() const
{
    const QString names = spellings().join(QStringLiteral(", "));
    return valueName.isEmpty() ? names : names + QLatin1Char(' ') + valueName;
}

const std::vector<OptionRow>& OptionTable()
{
    // Built once, on first use; initialising a function-local static is thread-safe in C++11 and
    // later.
    static const std::vector<OptionRow> rows = MakeOptionTable();
    return rows;
}

// Section::Other, and any value not listed, gets "Other options:".
QString SectionTitle(Section section)
{
    switch (section) {
    case Section::Set:
        return QStringLiteral("Options of set (sent in this order):");
    case Section::PlanRead:
        return QStringLiteral("Options of plan read, capture, plan export and plan import:");
    case Section::PlanWrite:
        return QStringLiteral("Options of plan write and apply:");
    case Section::Line:
        return QStringLiteral("Line options (every command that talks to the module):");
    case Section::Factory:
        return QStringLiteral("Options of test, trim and rssi:");
    case Section::Other:
        break;
    }
    return QStringLiteral("Other options:");
}

// Usage throws, so each refused case leaves the function at once, before anything is sent.
CommandLine ParseCommandLine(const QStringList& arguments)
{
    QCommandLineParser parser;
    // A single dash with a word, e.g. "-port", is read as the long option "--port".
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    for (const OptionRow& row : OptionTable()) {
        QStringList names;
        if (!row.shortName.isEmpty())
            names << row.shortName;
        names << row.name;
        // Only names and value names are given; the help text is built separately by HelpText.
        parser.addOption(QCommandLineOption(names, QString(), row.valueName));
    }
    if (!parser.parse(arguments))
        Usage(parser.errorText());

    CommandLine line;
    // --help wins over every other argument once parsing succeeds, so no other checks run.
    if (parser.isSet(opt::help)) {
        line.help = true;
        return line;
    }
    if (parser.isSet(opt::version)) {
        // The program name is element 0, so a size of 2 means --version is alone.
        if (arguments.size() != 2)
            Usage(QStringLiteral("--version takes no other arguments"));
        line.version = true;
        return line;
    }

    QStringList positional = parser.positionalArguments();
    if (positional.isEmpty())
        Usage(QStringLiteral("no command given (see --help)"));
    line.command = positional.takeFirst();
    // A command of two words ("plan read") needs its second.
    QStringList actions;
    // When the first word starts any two-word name, e.g. "plan" in "plan read", the second word
    // becomes required and the choices are gathered for the message.
    for (const CommandRow& c : CommandTable())
        if (c.name.startsWith(line.command + QLatin1Char(' ')))
            actions << c.name.mid(line.command.size() + 1);
    if (!actions.isEmpty()) {
        if (positional.isEmpty())
            Usage(QStringLiteral("%1: expected %2").arg(line.command, actions.join(QStringLiteral(" or "))));
        // The second word is appended unchecked; the table lookup below refuses an unknown pair.
        line.command += QLatin1Char(' ') + positional.takeFirst();
    }
    line.arguments = positional;
    const std::vector<CommandRow>& commands = CommandTable();
    const auto command = std::find_if(commands.begin(), commands.end(),
                                      [&line](const CommandRow& c) { return c.name == line.command; });
    if (command == commands.end())
        Usage(QStringLiteral("unknown command '%1' (see --help)").arg(line.command));

    // Anything the command does not take is refused, so that a mistyped
    // command line never half-happens.
    for (const QString& name : parser.optionNames())
        if (const OptionRow* row = FindOption(name); !row || !row->commands.contains(line.command))
            Usage(QStringLiteral("%1: option --%2 does not apply").arg(line.command, name));
    // A command takes exactly one positional argument when its row names one, otherwise none.
    const qsizetype expected = command->argument.isEmpty() ? 0 : 1;
    if (line.arguments.size() != expected)
        Usage(expected == 0 ? QStringLiteral("%1: unexpected argument '%2'").arg(line.command, line.arguments.value(0))
                            : QStringLiteral("%1: expected one %2").arg(line.command, command->argument));
    for (const OptionRow& row : OptionTable()) {
        // isSet and values are looked up by long name, so a short spelling is still found here.
        if (!parser.isSet(row.name))
            continue;
        const QStringList values = parser.values(row.name);
        // Non-repeatable options given twice are refused, even with the same value twice.
        if (!row.repeatable && values.size() > 1)
            Usage(QStringLiteral("--%1 given more than once").arg(row.name));
        // Values are stored under the long name, in the order given.
        line.options.insert(row.name, values);
    }
    return line;
}

QString HelpText()
{
    QString text = QStringLiteral("Usage: radioset-cli COMMAND [options]\n\n"
                                  "Configures the serial data radio module from scripts and production lines.\n\n"
                                  "Commands:\n");
    // Commands appear in table order, each followed by its synopsis when it has one.
    for (const CommandRow& c : CommandTable())
        text += Entry(c.synopsis.isEmpty() ? c.name : c.name + QLatin1Char(' ') + c.synopsis, c.help);
    // Sections are printed in this fixed order, and each lists its rows in table order.
    for (const Section section : {Section::Set, Section::PlanRead, Section::PlanWrite, Section::Factory, Section::Line,
                                  Section::Other}) {
        text += QLatin1Char('\n') + SectionTitle(section) + QLatin1Char('\n');
        for (const OptionRow& row : OptionTable())
            if (row.section == section)
                text += Entry(row.tag(), row.help);
    }
    // kHelpEnd's %1 is filled with the reportable keys joined by "and".
    return text + QString::fromLatin1(kHelpEnd).arg(Listed(ReportableKeys(), QStringLiteral("and")));
}

} // namespace radioset::cli
