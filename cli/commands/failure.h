// SPDX-License-Identifier: Apache-2.0
#pragma once

// How a command ends early, and the forms radioset-cli gives it at its
// edge: the text of stderr and of a record, and the one line of a port
// among several. Each form is built from the failure's parts.

#include "core/session/failure.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace radioset::cli {

// The mismatch failure ("verify failed") and its differences.
[[noreturn]] void Mismatch(const QString& headline, std::vector<Difference> differences);

// Bad arguments: nothing has been sent.
[[noreturn]] void Usage(const QString& message);

// Runs `body`; whatever it throws becomes the failure returned, and a body
// that ends normally returns none.
[[nodiscard]] std::optional<Failure> Guard(const std::function<void()>& body);

// The cause, then each detail and each difference on a line of its own:
// "verify failed:\n  RX3: expected 433.92500, found 434.00000".
QString FailureText(const Failure& failure);

// The same on one line: "verify failed: RX3: expected 433.92500, found
// 434.00000; TX4: ...", "plan.ini: nothing sent; channel 3: ...".
QString FailureLine(const Failure& failure);

} // namespace radioset::cli
