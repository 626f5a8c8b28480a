// SPDX-License-Identifier: Apache-2.0
#include "cli/completion.h"

#include "cli/options.h"

#include <QList>
#include <QPair>
#include <QStringList>

#include <algorithm>

namespace radioset::cli {

namespace {

// The shell code that completes a value of this kind; empty when anything
// goes.
QString Completes(ValueCompletion completion, const QStringList& words)
{
    // Each case gives the bash code that ValueCases or CommandOptions places in a case arm. Words
    // offers the row's words as one blank-separated compgen list, so the words {"on", "off"} give
    // compgen -W "on off". Anything gives an empty string, and the callers then write no
    // completion code.
    switch (completion) {
    case ValueCompletion::Words:
        return QStringLiteral(R"sh(COMPREPLY=($(compgen -W "%1" -- "$cur")))sh").arg(words.join(u' '));
    // The Ports fragment calls _radioset_cli_ports, so the script it is placed into has to define
    // that shell function.
    case ValueCompletion::Ports:
        // A port is named by its COM name, or by a device path as it stands.
        return QStringLiteral(R"sh(if [[ $cur == /* ]]; then _filedir; else COMPREPLY=($(compgen -W )sh"
                              R"sh("$(_radioset_cli_ports)" -- "$cur")); fi)sh");
    case ValueCompletion::Folders:
        return QStringLiteral("_filedir -d");
    // The pattern given to _filedir offers files ending in either .ini or .csv.
    case ValueCompletion::PlanFiles:
        return QStringLiteral("_filedir '@(ini|csv)'");
    case ValueCompletion::IniFiles:
        return QStringLiteral("_filedir ini");
    case ValueCompletion::CsvFiles:
        return QStringLiteral("_filedir csv");
    case ValueCompletion::Files:
        return QStringLiteral("_filedir");
    case ValueCompletion::Anything:
        break;
    }
    // Reached for Anything, and for any value that no case above handles; the empty result means
    // no completion code.
    return {};
}

// Options whose values complete alike share one case.
QString ValueCases()
{
    // A list of pairs keeps the cases in the order the option table first produces each code, so
    // the script follows the table.
    QList<QPair<QString, QStringList>> cases;
    for (const OptionRow& row : OptionTable()) {
        // An option with no value name takes no value, so it needs no case.
        if (row.valueName.isEmpty())
            continue;
        const QString code = Completes(row.completion, row.words);
        // Options whose completion code is identical end up in one arm. For example, two Folders
        // options become "--a | --b" with a single _filedir -d. Words options with different word
        // lists produce different code and stay apart.
        auto same = std::find_if(cases.begin(), cases.end(), [&code](const auto& c) { return c.first == code; });
        if (same == cases.end())
            cases.append({code, row.spellings()});
        else
            same->second += row.spellings();
    }
    QString text;
    for (const auto& [code, spellings] : cases) {
        text += QStringLiteral("        %1)\n").arg(spellings.join(QStringLiteral(" | ")));
        // Anything options still get an arm that only returns, so the word after them is never
        // offered option names.
        if (!code.isEmpty())
            text += QStringLiteral("            %1\n").arg(code);
        text += QStringLiteral("            return\n            ;;\n");
    }
    // The chop drops the final newline, so the template's own line ending closes the last arm. On
    // an empty result the chop does nothing.
    text.chop(1);
    return text;
}

// The options that take a value, as one case pattern in lines that fit.
QString ValuePattern()
{
    constexpr qsizetype kWidth = 110;
    constexpr qsizetype kIndent = 16;
    QString text;
    // The widths below come out right only if the placeholder sits at this column of the script.
    qsizetype column = 12; // where the pattern starts
    for (const OptionRow& row : OptionTable()) {
        if (row.valueName.isEmpty())
            continue;
        for (const QString& spelling : row.spellings()) {
            if (!text.isEmpty()) {
                // room for " | " before it and " |" or ")" after it
                if (column + 3 + spelling.size() + 2 > kWidth) {
                    text += QStringLiteral(" | \\\n") + QString(kIndent, u' ');
                    column = kIndent;
                } else {
                    text += QStringLiteral(" | ");
                    column += 3;
                }
            }
            text += spelling;
            column += spelling.size();
        }
    }
    return text;
}

// An empty command matches the rows that list an empty command, which are the global options;
// CompletionScript uses it that way.
QStringList OptionsOf(const QString& command)
{
    QStringList spellings;
    for (const OptionRow& row : OptionTable())
        if (row.commands.contains(command))
            spellings += row.spellings();
    return spellings;
}

// The first words of the commands, and for commands of two words their
// first word and each second word.
QStringList FirstWords()
{
    // Table order is kept and duplicates are dropped, so "test carrier" and "test stop" add "test"
    // only once.
    QStringList words;
    for (const CommandRow& c : CommandTable())
        if (const QString first = c.name.section(u' ', 0, 0); !words.contains(first))
            words << first;
    return words;
}

// section(u' ', 1) keeps everything after the first blank. Names without a blank are skipped, so a
// one-word command adds nothing here.
QStringList SecondWords(const QString& first)
{
    QStringList words;
    for (const CommandRow& c : CommandTable())
        if (c.name.section(u' ', 0, 0) == first && c.name.contains(u' '))
            words << c.name.section(u' ', 1);
    return words;
}

QString Groups()
{
    QStringList groups;
    for (const QString& first : FirstWords())
        if (!SecondWords(first).isEmpty())
            groups << first;
    return groups.join(u' ');
}

QString Actions()
{
    QString text;
    for (const QString& first : FirstWords())
        if (const QStringList second = SecondWords(first); !second.isEmpty())
            text += QStringLiteral("            %1)\n"
                                   "                COMPREPLY=($(compgen -W \"%2\" -- \"$cur\"))\n"
                                   "                return\n"
                                   "                ;;\n")
                        .arg(first, second.join(u' '));
    text.chop(1);
    return text;
}

// Each command gets one arm, keyed by its full name in quotes because two-word names contain a
// blank. Completes gets no words here, so a Words argument is offered an empty list.
QString CommandOptions()
{
    QString text;
    for (const CommandRow& c : CommandTable()) {
        text += QStringLiteral("        \"%1\")\n            options=\"%2\"\n").arg(c.name, OptionsOf(c.name).join(u' '));
        // A word that starts with a dash falls through to the command's options; other words
        // complete the argument.
        if (const QString code = Completes(c.argumentCompletion, {}); !c.argument.isEmpty() && !code.isEmpty())
            text += QStringLiteral("            if [[ $cur != -* ]]; then\n"
                                   "                %1\n"
                                   "                return\n"
                                   "            fi\n")
                        .arg(code);
        text += QStringLiteral("            ;;\n");
    }
    text.chop(1);
    return text;
}

} // namespace

// Each @PART@ in the script is replaced everywhere it appears. A part the script lacks is simply
// not found and changes nothing.
QString CompletionScript(const QString& script)
{
    return QString(script)
        .replace(QLatin1String("@VALUE_CASES@"), ValueCases())
        .replace(QLatin1String("@VALUE_OPTIONS@"), ValuePattern())
        .replace(QLatin1String("@GROUPS@"), Groups())
        .replace(QLatin1String("@GLOBAL_OPTIONS@"), OptionsOf(QString()).join(u' '))
        .replace(QLatin1String("@COMMANDS@"), FirstWords().join(u' '))
        .replace(QLatin1String("@ACTIONS@"), Actions())
        .replace(QLatin1String("@COMMAND_OPTIONS@"), CommandOptions());
}

QString OptionTableText()
{
    QString text;
    for (const OptionRow& row : OptionTable()) {
        // The row is copied so that showing "-" for an empty command leaves the table itself
        // unchanged.
        QStringList commands = row.commands;
        for (QString& command : commands)
            if (command.isEmpty())
                command = QStringLiteral("-");
        text += QStringList{row.spellings().join(u' '), row.tag(), commands.join(u','), SectionTitle(row.section), row.help}
                    .join(u'\t') +
                QLatin1Char('\n');
    }
    return text;
}

} // namespace radioset::cli
