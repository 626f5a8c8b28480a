// SPDX-License-Identifier: Apache-2.0
#include "cli/report.h"

#include "cli/cli.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <algorithm>

namespace radioset::cli {

// Prints the outcome's fields as one compact JSON line, or its text with no newline added.
void ReportOne(const Outcome& outcome, bool json, QTextStream& out)
{
    if (json)
        out << QJsonDocument(outcome.fields).toJson(QJsonDocument::Compact) << '\n';
    else
        out << outcome.text;
}

// Returns the largest of ExitOk and every run's code.
int ReportRuns(const std::vector<PortRun>& runs, bool json, QTextStream& out)
{
    int worst = ExitOk;
    QJsonArray results;
    for (const PortRun& run : runs) {
        worst = std::max(worst, run.code);
        if (json) {
            QJsonObject result = run.outcome.fields;
            result.insert(QStringLiteral("port"), run.options.port.label);
            result.insert(QStringLiteral("exit"), run.code);
            // A run that succeeded still gets "error", as null.
            result.insert(QStringLiteral("error"), run.code == ExitOk ? QJsonValue() : QJsonValue(run.message));
            results.append(result);
        } else if (run.code == ExitOk) {
            out << run.options.port.label << ": ok: " << run.outcome.summary << '\n';
        } else {
            QString message = run.message;
            message.replace(QRegularExpression(QStringLiteral(":\\s*\\n\\s*")), QStringLiteral(": "));
            message.replace(QRegularExpression(QStringLiteral("\\s*\\n\\s*")), QStringLiteral("; "));
            out << run.options.port.label << ": failed (exit " << run.code << "): " << message << '\n';
        }
    }
    // Written once, after every run has been counted.
    if (json) {
        const QJsonObject document{{QStringLiteral("exit"), worst}, {QStringLiteral("results"), results}};
        out << QJsonDocument(document).toJson(QJsonDocument::Compact) << '\n';
    }
    return worst;
}

} // namespace radioset::cli
