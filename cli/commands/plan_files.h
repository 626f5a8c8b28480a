// SPDX-License-Identifier: Apache-2.0
#pragma once

// radioset-cli's plan files: the plan that plan write sends, read whole
// and judged before any port is opened, and the conversions between INI
// and CSV that need no module.

#include "core/plan/plan_file.h"

#include <QString>
#include <QTextStream>

namespace radioset::cli {

// The section of a configuration (apply, capture) that holds the module's
// parameters.
inline const QString ModuleSection = QStringLiteral("Module");

// The steps of reading a plan file for the module, each throwing a
// Failure: exit 7 when the file cannot be read as such (missing, too large,
// unreadable, not INI), exit 2 for bad contents, every problem named (bad
// CSV rows by line, a missing key by name, a bad frequency, a key or a
// section of [TX], [RX] or [Module] given twice, by its lines).
QByteArray ReadPlanBytes(const QString& file);
// CSV when `csv` (plan write and apply go by the name, IsCsvFileName),
// else INI.
PlanFile ParsePlanBytes(const QString& file, QByteArray bytes, bool csv);
// Every channel judged before any is sent.
EncodedPlan EncodeForSending(const QString& file, const PlanFile& plan);

// All three: the plan that plan write sends.
EncodedPlan LoadPlanFile(const QString& file);

// The words of plan export's --separator, comma (the default) first.
QStringList SeparatorWords();

} // namespace radioset::cli
