// SPDX-License-Identifier: Apache-2.0
#pragma once

// The module keeps its parameters and plan through a loss of power. The
// simulated module keeps them in a file when asked to, so that a test can
// kill it part-way through a run, start it again and read back what it
// really holds.

#include "core/protocol/commands.h"

#include <QByteArray>
#include <QString>

namespace radioset {

// The parameters and the plan as a small JSON document.
QByteArray SaveModuleMemory(const ModuleState& state);

// Reads what SaveModuleMemory wrote into `state`; throws radioset::Exception
// naming `source` when the text is not such a document. A parameter or a
// channel the text lacks keeps its value in `state`.
void LoadModuleMemory(const QByteArray& text, const QString& source, ModuleState& state);

} // namespace radioset
