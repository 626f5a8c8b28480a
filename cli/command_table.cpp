// SPDX-License-Identifier: Apache-2.0
// radioset-cli's commands, each row with its help and its handler: what
// judges the command line before any port opens, and the work it does on
// one port (or, without a port, the whole command).

#include "cli/commands/apply.h"
#include "cli/cli.h"
#include "cli/commands/commands.h"
#include "cli/commands/failure.h"
#include "cli/options.h"
#include "cli/plan_commands.h"
#include "cli/commands/parameters.h"
#include "cli/commands/plan_files.h"
#include "cli/factory/factory.h"
#include "cli/factory/rssi.h"
#include "cli/port_list.h"
#include "cli/station/station.h"

#include <algorithm>
#include <map>
#include <memory>

namespace radioset::cli {

namespace {

// The help for get: "read " followed by the command-line name of each read command, joined with
// commas.
QString GetHelp()
{
    QStringList names;
    for (const CommandDef* c : ReadCommands())
        names << QLatin1String(c->cliName);
    return QStringLiteral("read ") + names.join(QStringLiteral(", "));
}

// plan read and capture: one output a port, every one of them opened before
// any port is, so that a run that cannot keep what it reads is refused
// before it starts, not after.
Command MakeReading(const CommandLine& line, const std::vector<PortTarget>& ports)
{
    // Every check here runs before any port opens: -o is required, a CSV name is refused, and two
    // ports may not map to one file.
    const QString file = line.value(opt::output);
    if (file.isEmpty())
        Usage(QStringLiteral("%1: -o FILE is required").arg(line.command));
    // What is read keeps the window's INI layout (and capture's [Module]
    // section, which a CSV cannot hold); a CSV is made from it.
    if (IsCsvFileName(file))
        Usage(QStringLiteral("%1: -o %2: writes an INI file; make a CSV from it with plan export")
                  .arg(line.command, file));
    const bool several = ports.size() > 1;
    QStringList files;
    for (const PortTarget& p : ports) {
        files << OutputFor(file, p, several);
        // indexOf finds the first occurrence of the newest name; if that is not the last position,
        // an earlier port already produced the same name.
        if (files.indexOf(files.constLast()) != files.size() - 1)
            Usage(QStringLiteral("%1: two ports would write %2 (put {port} in the name)")
                      .arg(line.command, files.constLast()));
    }
    // Each port's thread writes its own output only.
    auto outputs = std::make_shared<std::map<QString, std::unique_ptr<OutputFile>>>();
    for (const QString& name : files)
        outputs->emplace(name, std::make_unique<OutputFile>(name));
    // plan read and capture share this maker and differ only in the call made on each port, chosen
    // by the command name.
    const bool capture = line.command == QLatin1String("capture");
    // The name is recomputed from the port the call receives, with the same OutputFor arguments as
    // above, so it finds the entry made for that port; at() throws if none matches.
    return [file, several, outputs, capture](const PortOptions& p, Trace& t) {
        OutputFile& output = *outputs->at(OutputFor(file, p.port, several));
        return capture ? Capture(p, output, t) : PlanRead(p, output, t);
    };
}

Command MakeApply(const CommandLine& line, const PortOptions& o)
{
    // The configuration is loaded once, before any port opens, with the line settings given; every
    // port's call shares the same const object.
    auto configuration = std::make_shared<const Configuration>(LoadConfiguration(line.arguments.constFirst(), o.line));
    // --verify is read once, at make time, and captured by value.
    return [configuration, verify = line.isSet(opt::verify)](const PortOptions& p, Trace& t) {
        return Apply(p, *configuration, verify, t);
    };
}

Command MakeVerify(const CommandLine& line, const PortOptions& o)
{
    auto configuration = std::make_shared<const Configuration>(LoadConfiguration(line.arguments.constFirst(), o.line));
    // Refused only when there is no plan and not one parameter is Reportable, since there would be
    // nothing to compare.
    if (!configuration->plan && std::ranges::none_of(configuration->parameters, Reportable))
        Usage(QStringLiteral("verify: %1 holds nothing the module can report (no channel, no %2)")
                  .arg(configuration->name, Listed(ReportableKeys(), QStringLiteral("or"))));
    return [configuration](const PortOptions& p, Trace& t) { return Verify(p, *configuration, t); };
}

Command MakeSet(const CommandLine& line, const PortOptions& o)
{
    // SetRequests receives a lookup that yields a value only for options given on the line, and
    // OptionLabel for naming them in messages.
    const std::vector<SetRequest> requests = SetRequests(
        {[&line](const QString& name) {
             return line.isSet(name) ? std::optional<QString>(line.value(name)) : std::nullopt;
         },
         OptionLabel},
        o.line);
    // A set with no option given is a usage error, before any port opens.
    if (requests.empty())
        Usage(QStringLiteral("set: nothing to set (see --help)"));
    return [requests](const PortOptions& p, Trace& t) { return Set(p, requests, t); };
}

// Each row either runs whole without a port (talksToModule false, with run), or makes a per-port
// Command through make. loop, jsonAlone and differencesOnStdout change how Dispatch runs and
// reports that command.
std::vector<CommandRow> MakeTable()
{
    return {
        {.name = QStringLiteral("ports"),
         .help = QStringLiteral("list the ports: COM name, a tab, the device, then the adapter (description, USB "
                                "vendor:product, serial number, /dev/serial/by-id link) or a port file's address; a "
                                "link that leads nowhere is left out, with its reason on stderr"),
         .talksToModule = false,
         .run = [](const CommandLine& line, QTextStream& out, QTextStream& err, const PortEnvironment& environment) {
             // Listing ports needs no module, and this row always returns ExitOk.
             ListPorts(environment, line.isSet(opt::json), out, err);
             return int{ExitOk};
         }},
        {.name = QStringLiteral("detect"),
         .synopsis = QStringLiteral("--port PORT"),
         .help = QStringLiteral(R"(try the 18 line settings (1200..38400 baud, none/odd/even) from --baud/--parity )"
                                R"(on; prints "BAUD PARITY" of the one that answers)"),
         .make = [](const CommandLine&, const PortOptions&, const std::vector<PortTarget>&) -> Command {
             // Nothing on the line needs judging, so each port simply runs Detect.
             return [](const PortOptions& p, Trace& t) { return Detect(p, t); };
         }},
        {.name = QStringLiteral("get"),
         .synopsis = QStringLiteral("--port PORT"),
         .help = GetHelp(),
         .make = [](const CommandLine&, const PortOptions&, const std::vector<PortTarget>&) -> Command {
             return [](const PortOptions& p, Trace& t) { return Get(p, t); };
         },
         .jsonAlone = true},
        {.name = QStringLiteral("set"),
         .synopsis = QStringLiteral("--port PORT OPTIONS"),
         .help = QStringLiteral("set any of the options of set below"),
         .make = [](const CommandLine& line, const PortOptions& o,
                    const std::vector<PortTarget>&) { return MakeSet(line, o); }},
        {.name = QStringLiteral("plan read"),
         .synopsis = QStringLiteral("--port PORT -o FILE"),
         .help = QStringLiteral("read all 32 channels into an INI plan file"),
         .make = [](const CommandLine& line, const PortOptions&,
                    const std::vector<PortTarget>& ports) { return MakeReading(line, ports); }},
        {.name = QStringLiteral("plan write"),
         .synopsis = QStringLiteral("--port PORT FILE"),
         .help = QStringLiteral("write all 32 channels of a plan file: CSV when its name ends in .csv, else INI"),
         .argument = QStringLiteral("plan file"),
         .argumentCompletion = ValueCompletion::PlanFiles,
         .make = [](const CommandLine& line, const PortOptions&, const std::vector<PortTarget>&) -> Command {
             // The plan file is read and encoded once, at make time, so a bad file fails before
             // any port opens; all ports share it.
             auto plan = std::make_shared<const EncodedPlan>(LoadPlanFile(line.arguments.constFirst()));
             return [plan, verify = line.isSet(opt::verify)](const PortOptions& p, Trace& t) {
                 return PlanWrite(p, *plan, verify, t);
             };
         }},
        {.name = QStringLiteral("plan export"),
         .synopsis = QStringLiteral("FILE -o FILE"),
         .help = QStringLiteral("write the channels of an INI plan file as CSV: the header channel,tx_mhz,rx_mhz, "
                                "then channels 1 to 32, each frequency as the INI file has it; no port"),
         .argument = QStringLiteral("INI plan file"),
         .argumentCompletion = ValueCompletion::IniFiles,
         .talksToModule = false,
         .run = [](const CommandLine& line, QTextStream& out, QTextStream& err, const PortEnvironment&) {
             // Both plan export and plan import hand the whole line to RunPlanFileCommand and
             // return its exit code.
             return RunPlanFileCommand(line, out, err);
         }},
        {.name = QStringLiteral("plan import"),
         .synopsis = QStringLiteral("FILE -o FILE"),
         .help = QStringLiteral("write a CSV plan as a new INI plan file, each row checked first; an empty cell "
                                "writes no key; no port"),
         .argument = QStringLiteral("CSV plan file"),
         .argumentCompletion = ValueCompletion::CsvFiles,
         .talksToModule = false,
         .run = [](const CommandLine& line, QTextStream& out, QTextStream& err, const PortEnvironment&) {
             return RunPlanFileCommand(line, out, err);
         }},
        {.name = QStringLiteral("apply"),
         .synopsis = QStringLiteral("CONFIG --port PORT"),
         .help = QStringLiteral("apply a configuration: the [Module] parameters of a plan file (%1; the serial "
                                "line last), then its 32 channels; a .csv file is a plan alone")
                     .arg(ConfigurationKeys().join(QStringLiteral(", "))),
         .argument = QStringLiteral("configuration file"),
         .argumentCompletion = ValueCompletion::PlanFiles,
         .make = [](const CommandLine& line, const PortOptions& o,
                    const std::vector<PortTarget>&) { return MakeApply(line, o); }},
        {.name = QStringLiteral("verify"),
         .synopsis = QStringLiteral("CONFIG --port PORT"),
         .help = QStringLiteral("compare a module with a configuration without writing it: reads the plan and "
                                "what it names of %1; each difference on stdout as KEY: expected VALUE, found VALUE "
                                "(exit 6); the other [Module] keys cannot be read back and are listed as not checked")
                     .arg(Listed(ReportableKeys(), QStringLiteral("and"))),
         .argument = QStringLiteral("configuration file"),
         .argumentCompletion = ValueCompletion::PlanFiles,
         .make = [](const CommandLine& line, const PortOptions& o,
                    const std::vector<PortTarget>&) { return MakeVerify(line, o); },
         .differencesOnStdout = true},
        {.name = QStringLiteral("capture"),
         .synopsis = QStringLiteral("--port PORT -o CONFIG"),
         .help = QStringLiteral("read the plan and %1 into a configuration file for apply")
                     .arg(Listed(ReportableKeys(), QStringLiteral("and"))),
         .make = [](const CommandLine& line, const PortOptions&,
                    const std::vector<PortTarget>& ports) { return MakeReading(line, ports); }},
        {.name = QStringLiteral("station"),
         .synopsis = QStringLiteral("CONFIG --port PORT..."),
         .help = QStringLiteral("a programming station: watches each --port as a slot until SIGINT or SIGTERM and "
                                "applies the configuration to each module seated there, once per seating; one record "
                                "per module (--log, --json as each ends); --port auto is every USB serial adapter, "
                                "those plugged in later too"),
         .argument = QStringLiteral("configuration file"),
         .argumentCompletion = ValueCompletion::PlanFiles,
         // Each module seated is applied the configuration; the station
         // itself watches the slots.
         .make = [](const CommandLine& line, const PortOptions& o,
                    const std::vector<PortTarget>&) { return MakeApply(line, o); },
         .loop = RunStation},
        {.name = QStringLiteral("test"),
         .synopsis = QStringLiteral("carrier|pattern|rx|stop --port PORT [--seconds N]"),
         .help = QStringLiteral("put the module in a test mode (carrier, 01 pattern, receive) and wait for its "
                                "acknowledgement, or stop the test; with --seconds the stop follows after N seconds, "
                                "and also on Ctrl+C, SIGTERM or a failure once the test started"),
         .argument = QStringLiteral("test mode"),
         .make = [](const CommandLine& line, const PortOptions&, const std::vector<PortTarget>&) {
             // The test mode and --seconds are judged by MakeTestCommand when the command is made.
             return MakeTestCommand(line);
         }},
        {.name = QStringLiteral("trim"),
         .synopsis = QStringLiteral("--port PORT --khz KHZ"),
         .help = QStringLiteral("trim the module's frequency by KHZ in 1 and 0.1 kHz steps; a run that stops "
                                "part-way says how many steps were acknowledged"),
         .make = [](const CommandLine& line, const PortOptions&, const std::vector<PortTarget>&) {
             // --khz is judged by MakeTrimCommand when the command is made, before any port opens.
             return MakeTrimCommand(line);
         }},
        {.name = QStringLiteral("rssi"),
         .synopsis = QStringLiteral("--port PORT [--seconds N] [--min V] [--csv FILE] [--plot FILE]"),
         .help = QStringLiteral("start the receive test and read its signal strength, one reading a byte: a meter "
                                "on a terminal, then count, min, median, max and mean; the stop test is always sent "
                                "at the end"),
         .make = [](const CommandLine& line, const PortOptions&, const std::vector<PortTarget>& ports) {
             // The rssi command is told how many ports the run has.
             return MakeRssiCommand(line, ports.size());
         }},
    };
}

} // namespace

const std::vector<CommandRow>& CommandTable()
{
    // A function-local static: built on the first call, with C++ making that construction
    // thread-safe, then returned by reference, so row addresses stay valid.
    static const std::vector<CommandRow> commands = MakeTable();
    return commands;
}

const CommandRow* FindCommandRow(const QString& name)
{
    const std::vector<CommandRow>& commands = CommandTable();
    // An exact, case-sensitive match on the row's name; the first row with that name wins, and
    // nullptr means no row has it.
    const auto row = std::ranges::find(commands, name, &CommandRow::name);
    return row == commands.end() ? nullptr : &*row;
}

} // namespace radioset::cli
