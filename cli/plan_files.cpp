// SPDX-License-Identifier: Apache-2.0
#include "cli/plan_files.h"

#include "cli/cli.h"
#include "cli/failure.h"
#include "cli/output_file.h"

#include <QFileInfo>

#include <algorithm>
#include <map>
#include <utility>

namespace radioset::cli {

namespace {

bool SameFile(const QString& a, const QString& b)
{
    const QString canonical = QFileInfo(a).canonicalFilePath();
    return !canonical.isEmpty() && canonical == QFileInfo(b).canonicalFilePath();
}

// Every reader of INI text takes the first of two equal names and passes
// over the second, the window included: a second Channel= or TX5= would be
// dropped without a word, and the module sent something else than the file
// seems to say.
void RefuseRepeats(const QString& file, const IniDocument& ini)
{
    constexpr qsizetype kShownProblems = 20;
    constexpr qsizetype kShownLines = 5;
    std::map<int, QString> problems; // by the line that is read
    for (const QString& section : {PlanSectionName(true), PlanSectionName(false), ModuleSection}) {
        std::map<int, std::pair<QString, QList<int>>> names; // the lines of each name, by its first
        for (const IniDocument::Repeat& r : ini.Repeats(section)) {
            auto& [key, lines] = names[r.firstLine];
            key = r.key;
            lines << r.line;
        }
        for (const auto& [first, name] : names) {
            const auto& [key, lines] = name;
            QStringList shown{QString::number(first)};
            for (const int line : lines.first(std::min(lines.size(), kShownLines)))
                shown << QString::number(line);
            const QString last = lines.size() > kShownLines
                                     ? QStringLiteral("%1 more").arg(lines.size() - kShownLines)
                                     : shown.takeLast();
            const QString given = lines.size() == 1 ? QStringLiteral("twice")
                                                    : QStringLiteral("%1 times").arg(lines.size() + 1);
            problems[first] = QStringLiteral("[%1]%2 given %3, on lines %4 and %5")
                                  .arg(section, key.isEmpty() ? QString() : QLatin1Char(' ') + key, given,
                                       shown.join(QStringLiteral(", ")), last);
        }
    }
    if (problems.empty())
        return;
    QStringList said;
    for (const auto& [first, problem] : problems) {
        if (said.size() == kShownProblems) {
            said << QStringLiteral("and %1 more").arg(static_cast<qsizetype>(problems.size()) - kShownProblems);
            break;
        }
        said << problem;
    }
    throw Failure{ExitUsage, QStringLiteral("%1: %2").arg(file, said.join(QStringLiteral("\n  ")))};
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

QByteArray ReadPlanBytes(const QString& file)
{
    try {
        return ReadPlanFileBytes(file);
    } catch (const PlanFileFailure& e) {
        throw Failure{ExitFile, e.message()};
    }
}

PlanFile ParsePlanBytes(const QString& file, QByteArray bytes, bool csv)
{
    PlanFile plan;
    try {
        plan = csv ? ParseCsvPlan(file, bytes) : ParseIniPlan(file, std::move(bytes));
    } catch (const PlanFileFailure& e) {
        // A CSV file is read through to its rows: what is wrong is in them.
        throw Failure{e.kind() == PlanFileError::BadCsv ? ExitUsage : ExitFile, e.message()};
    }
    RefuseRepeats(file, plan.document);
    return plan;
}

EncodedPlan EncodeForSending(const QString& file, const PlanFile& plan)
{
    const PlanEncoding encoding = EncodePlanFile(plan);
    // The window stops half-way through a plan at the first bad channel,
    // which leaves the module with a mix of old and new channels.
    if (!encoding.problems.isEmpty())
        throw Failure{ExitUsage, QStringLiteral("%1: nothing sent\n  %2").arg(file, encoding.problems.join(QStringLiteral("\n  ")))};
    return encoding.encoded;
}

EncodedPlan LoadPlanFile(const QString& file)
{
    return EncodeForSending(file, ParsePlanBytes(file, ReadPlanBytes(file), IsCsvFileName(file)));
}

QStringList SeparatorWords()
{
    return {QStringLiteral("comma"), QStringLiteral("semicolon"), QStringLiteral("tab")};
}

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
