// SPDX-License-Identifier: Apache-2.0
#pragma once

// radioset-cli's commands on one port. Each returns what it found or
// throws a Failure (or the session's SessionFailure) with its exit code.

#include "cli/parameters.h"
#include "cli/transport.h"
#include "core/plan/plan_format.h"

#include <QJsonObject>
#include <QString>
#include <QTextStream>

#include <functional>
#include <vector>

namespace radioset::cli {

// What a command found on one port: what one port prints on stdout, the
// one line that stands for it among several ports, and its JSON fields.
struct Outcome {
    QString text;
    QString summary;
    QJsonObject fields;
};

using Command = std::function<Outcome(const PortOptions&, QTextStream& err)>;

Outcome Detect(const PortOptions& o, QTextStream& err);
Outcome Get(const PortOptions& o, QTextStream& err);
Outcome Set(const PortOptions& o, const std::vector<SetRequest>& requests, QTextStream& err);
Outcome PlanRead(const PortOptions& o, const QString& file, QTextStream& err);
Outcome PlanWrite(const PortOptions& o, const EncodedPlan& plan, bool verify, QTextStream& err);

// The plan of an INI file, every channel judged before anything is sent.
EncodedPlan LoadPlanFile(const QString& file);

// Where plan read writes for one port. "{port}" in the name stands for the
// port; otherwise, with several ports, the port goes before the extension:
// plan.ini becomes plan-COM3.ini, plan-192.168.1.20-4001.ini.
QString OutputFor(const QString& file, const PortTarget& port, bool several);

} // namespace radioset::cli
