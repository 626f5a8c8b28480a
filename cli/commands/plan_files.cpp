// SPDX-License-Identifier: Apache-2.0
#include "cli/commands/plan_files.h"

#include "cli/commands/exit_codes.h"
#include "cli/commands/failure.h"
#include "cli/commands/output_file.h"


#include <algorithm>
#include <map>
#include <utility>

namespace radioset::cli {

namespace {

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
    // The first problem beside the file's name, the rest under it.
    Failure failure{FailureKind::Usage, QStringLiteral("%1: %2").arg(file, said.takeFirst())};
    failure.details = said;
    throw failure;
}

Failure FailureOf(FailureKind kind, const PlanFileFailure& e)
{
    Failure failure{kind, e.headline()};
    failure.details = e.problems();
    return failure;
}

} // namespace

QByteArray ReadPlanBytes(const QString& file)
{
    try {
        return ReadPlanFileBytes(file);
    } catch (const PlanFileFailure& e) {
        throw FailureOf(FailureKind::File, e);
    }
}

PlanFile ParsePlanBytes(const QString& file, QByteArray bytes, bool csv)
{
    PlanFile plan;
    try {
        plan = csv ? ParseCsvPlan(file, bytes) : ParseIniPlan(file, std::move(bytes));
    } catch (const PlanFileFailure& e) {
        // A CSV file is read through to its rows: what is wrong is in them.
        throw FailureOf(e.kind() == PlanFileError::BadCsv ? FailureKind::Usage : FailureKind::File, e);
    }
    RefuseRepeats(file, plan.document);
    return plan;
}

EncodedPlan EncodeForSending(const QString& file, const PlanFile& plan)
{
    const PlanEncoding encoding = EncodePlanFile(plan);
    // The window stops half-way through a plan at the first bad channel,
    // which leaves the module with a mix of old and new channels.
    if (!encoding.problems.isEmpty()) {
        Failure failure{FailureKind::Usage, QStringLiteral("%1: nothing sent").arg(file)};
        failure.details = encoding.problems;
        throw failure;
    }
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

} // namespace radioset::cli
