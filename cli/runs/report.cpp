// SPDX-License-Identifier: Apache-2.0
#include "cli/runs/report.h"

#include "cli/commands/exit_codes.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>

namespace radioset::cli {

// Starts from the record's JSON and inserts each outcome field over it, so a field sharing a key
// with the record replaces the record's value.
QJsonObject ResultObject(const PortRun& run)
{
    QJsonObject result = run.record.toJson();
    for (auto field = run.outcome.fields.begin(); field != run.outcome.fields.end(); ++field)
        result.insert(field.key(), field.value());
    return result;
}

void ReportOne(const PortRun& run, bool json, QTextStream& out)
{
    if (json)
        out << QJsonDocument(ResultObject(run)).toJson(QJsonDocument::Compact) << '\n';
    else
        out << run.outcome.text;
}

int ReportRuns(const std::vector<PortRun>& runs, bool json, QTextStream& out)
{
    int worst = ExitOk;
    QJsonArray results;
    for (const PortRun& run : runs) {
        // The highest code wins: ports ending 0, 2 and 1 return 2; with no ports the result stays
        // ExitOk.
        worst = std::max(worst, run.exitCode());
        if (json) {
            results.append(ResultObject(run));
        } else if (const std::optional<Failure>& f = run.failure) {
            out << f->port << ": failed (exit " << f->exitCode() << "): " << FailureLine(*f) << '\n';
        } else {
            out << run.options.port.label << ": ok: " << run.outcome.summary << '\n';
        }
    }
    // JSON output is one compact document written after the loop, not a line per port.
    if (json) {
        QJsonObject document{{QStringLiteral("exit"), worst}, {QStringLiteral("results"), results}};
        // The run id is read from the first port's record only; an empty list leaves the key out.
        if (!runs.empty())
            document.insert(QStringLiteral("run"), runs.front().record.runId);
        out << QJsonDocument(document).toJson(QJsonDocument::Compact) << '\n';
    }
    return worst;
}

} // namespace radioset::cli
