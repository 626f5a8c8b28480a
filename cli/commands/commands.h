// SPDX-License-Identifier: Apache-2.0
#pragma once

// radioset-cli's commands on one port. Each returns what it found or
// throws a Failure (its own, or the session's) that says why;
// what it did to the module goes into its trace's record as it goes.

#include "cli/commands/failure.h"
#include "cli/commands/output_file.h"
#include "cli/commands/parameters.h"
#include "cli/commands/trace.h"
#include "cli/commands/transport.h"
#include "core/plan/plan_format.h"

#include <QJsonObject>
#include <QString>
#include <QTextStream>

#include <functional>
#include <vector>

namespace radioset {
class ModuleSession;
}

namespace radioset::cli {

// What a command found on one port: what one port prints on stdout, the
// one line that stands for it among several ports, and its JSON fields.
struct Outcome {
    QString text;
    QString summary;
    QJsonObject fields;
};

using Command = std::function<Outcome(const PortOptions&, Trace&)>;

Outcome Detect(const PortOptions& o, Trace& t);
Outcome Get(const PortOptions& o, Trace& t);
Outcome Set(const PortOptions& o, const std::vector<SetRequest>& requests, Trace& t);
Outcome PlanRead(const PortOptions& o, OutputFile& file, Trace& t);
Outcome PlanWrite(const PortOptions& o, const EncodedPlan& plan, bool verify, Trace& t);

// Where plan read writes for one port. "{port}" in the name stands for the
// port; otherwise, with several ports, the port goes before the extension:
// plan.ini becomes plan-COM3.ini, plan-192.168.1.20-4001.ini.
QString OutputFor(const QString& file, const PortTarget& port, bool several);

// The steps the commands share, each recorded in `t`.
std::unique_ptr<ModuleSession> OpenTraced(const PortOptions& o, Trace& t);
// Sends one parameter and notes it as set once acknowledged.
void SendSet(ModuleSession& session, const SetRequest& r, Trace& t);
void WritePlanTraced(ModuleSession& session, const EncodedPlan& plan, Trace& t);
EncodedPlan ReadPlanTraced(ModuleSession& session, Trace& t);
// Reads the plan back and counts the channels that match; returns every
// frequency that differs.
[[nodiscard]] std::vector<Difference> VerifyPlan(ModuleSession& session, const EncodedPlan& plan, Trace& t);
// The value `command` reads, as get names it.
Reading ReadValue(ModuleSession& session, const CommandDef& command, Trace& t);

} // namespace radioset::cli
