// SPDX-License-Identifier: Apache-2.0
#pragma once

// What the build makes from the command and option tables besides --help:
// the bash completion, and the tables in a form the packaging tests read.

#include <QString>

namespace radioset::cli {

// The completion script: `script` with each @PART@ filled in.
QString CompletionScript(const QString& script);

// One line an option, fields separated by tabs: its spellings (separated
// by blanks), its --help tag, its commands (separated by commas, "-" for
// none), the title of its --help section, its help.
QString OptionTableText();

} // namespace radioset::cli
