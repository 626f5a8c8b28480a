// SPDX-License-Identifier: Apache-2.0
#pragma once

// radioset-cli starts every run that talks to a module with the line
// "radioset-cli: run ID" on stderr; tests that look at the rest of stderr
// take it out first.

#include <QRegularExpression>
#include <QString>

namespace radioset::test {

// Takes the run line out of `err` and returns its id; empty, with `err`
// untouched, when there is none. (Warnings about the arguments may come
// before it.)
inline QString TakeRunLine(QString& err)
{
    static const QRegularExpression line(QStringLiteral(R"(^radioset-cli: run (\d{8}T\d{6}Z-[0-9a-f]{8})\n)"),
                                         QRegularExpression::MultilineOption);
    const QRegularExpressionMatch match = line.match(err);
    if (!match.hasMatch())
        return {};
    err.remove(match.capturedStart(), match.capturedLength());
    return match.captured(1);
}

} // namespace radioset::test
