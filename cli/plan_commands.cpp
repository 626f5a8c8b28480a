// SPDX-License-Identifier: Apache-2.0
#include "cli/plan_commands.h"

#include "cli/commands/exit_codes.h"
#include "cli/commands/failure.h"
#include "cli/commands/output_file.h"
#include "cli/commands/plan_files.h"
#include "core/plan/plan_file.h"

#include <QFileInfo>

namespace radioset::cli {

namespace {

bool SameFile(const QString& a, const QString& b)
{
    const QString canonical = QFileInfo(a).canonicalFilePath();
    return !canonical.isEmpty() && canonical == QFileInfo(b).canonicalFilePath();
}

CsvSeparator SeparatorOf(const CommandLine& line)
{
    const QString option = opt::separator;
    if (!line.isSet(option))
        return CsvSeparator::Comma;
    const QString word = line.value(option).trimmed().toLower();
    const QStringList words = SeparatorWords();
    constexpr CsvSeparator separators[] = {CsvSeparator::Comma, CsvSeparator::Semicolon, CsvSeparator::Tab};
    for (qsizetype i = 0; i < words.size(); ++i)
        if (word == words[i])
            return separators[i];
    Usage(QStringLiteral("--%1 '%2': expected comma, semicolon or tab").arg(option, line.value(option)));
}

void Save(const QString& file, const QByteArray& bytes, QTextStream& out)
{
    OutputFile(file).write(bytes);
    out << "saved " << file << '\n' << Qt::flush;
}

} // namespace

int RunPlanFileCommand(const CommandLine& line, QTextStream& out, QTextStream& err)
{
    const QString input = line.arguments.constFirst();
    const QString output = line.value(opt::output);
    if (output.isEmpty())
        Usage(QStringLiteral("%1: -o FILE is required").arg(line.command));
    // A slip of the keyboard must not replace the plan with its own copy in
    // the other form.
    if (SameFile(input, output))
        Usage(QStringLiteral("%1: -o %2 is the file being read").arg(line.command, output));
    if (line.command == QLatin1String("plan export")) {
        const CsvSeparator separator = SeparatorOf(line);
        const QByteArray csv = ExportPlanCsv(ParsePlanBytes(input, ReadPlanBytes(input), false).document, separator);
        Save(output, csv, out);
        // Told now rather than at the next plan write.
        try {
            ParseCsvPlan(output, csv);
        } catch (const PlanFileFailure& e) {
            err << "note: plan import and plan write will refuse it as it stands:\n" << e.message() << '\n' << Qt::flush;
        }
        return ExitOk;
    }
    // A new file, not an edit of one already there: a key of an earlier plan
    // would otherwise outlive an empty cell.
    Save(output, ParsePlanBytes(input, ReadPlanBytes(input), true).document.Serialize(), out);
    return ExitOk;
}

} // namespace radioset::cli
