// SPDX-License-Identifier: Apache-2.0
#pragma once

// radioset-cli's commands and options, each written once. The table drives
// the parsing, --help (and through it the manual page) and the bash
// completion, so that none of them can name an option another lacks.

#include "cli/commands/command_line.h"
#include "cli/commands/commands.h"
#include "core/comm/port_environment.h"

#include <QJsonObject>
#include <QLatin1String>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QTextStream>

#include <functional>
#include <vector>

namespace radioset::cli {

class RunLog;

// A command's own loop over its ports, in place of one run on each: every
// port given (`autoPorts`: and every USB serial adapter, as it comes),
// until it is done. Returns the exit code.
using PortLoop = std::function<int(const CommandLine& line, const Command& command, const PortOptions& o,
                                   std::vector<PortTarget> ports, bool autoPorts, const QJsonObject& tags,
                                   const QString& runId, RunLog* log, QTextStream& out, QTextStream& err,
                                   bool errIsTerminal)>;

// What completion offers for an option's value or a command's argument.
// PlanFiles: INI or CSV.
enum class ValueCompletion { Anything, Words, Ports, Folders, PlanFiles, IniFiles, CsvFiles, Files };

struct CommandRow {
    QString name{};     // "plan read"
    QString synopsis{}; // what --help shows after the name
    QString help{};
    // What the one argument it takes is ("plan file"); empty when none.
    QString argument{};
    ValueCompletion argumentCompletion = ValueCompletion::Anything;
    // Whether it needs --port and takes the line options.
    bool talksToModule = true;
    // A command that talks to the module: judges the rest of the command
    // line before any port opens, and gives the work on one port.
    std::function<Command(const CommandLine&, const PortOptions&, const std::vector<PortTarget>&)> make{};
    // One that does not: the whole command, its exit code returned.
    std::function<int(const CommandLine&, QTextStream& out, QTextStream& err, const PortEnvironment&)> run{};
    // One that keeps its own loop over the ports (the station), which also
    // takes the adapters of --port auto as they come; empty for one run on
    // each port.
    PortLoop loop{};
    // On one port, --json gives its result alone rather than the document
    // of results.
    bool jsonAlone = false;
    // On one port without --json, the differences of a mismatch are the
    // result on stdout, for scripts to read, and stderr counts them.
    bool differencesOnStdout = false;
};

// The parts of --help that list options; each option is in exactly one.
enum class Section { Set, PlanRead, PlanWrite, Line, Other, Factory };

struct OptionRow {
    QString name{};      // the long name, without dashes
    QString shortName{}; // one letter, or empty
    QString valueName{}; // empty for a switch
    QString help{};
    Section section = Section::Other;
    // The commands it applies to; an empty name stands for no command.
    QStringList commands{};
    bool repeatable = false;
    ValueCompletion completion = ValueCompletion::Anything;
    QStringList words{};

    // "-o", "--output"
    QStringList spellings() const;
    // "-o, --output FILE", as --help lists it
    QString tag() const;
};

// Every command with its handler, in the order --help lists them.
const std::vector<CommandRow>& CommandTable();
const CommandRow* FindCommandRow(const QString& name);
// In the order options are judged, and listed within their section.
const std::vector<OptionRow>& OptionTable();
// The heading of a section in --help, with its colon.
QString SectionTitle(Section section);


// Throws a usage failure for unknown or misplaced options, an unknown
// command, a wrong number of arguments or an option given twice.
CommandLine ParseCommandLine(const QStringList& arguments);

QString HelpText();

} // namespace radioset::cli
