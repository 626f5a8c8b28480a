// SPDX-License-Identifier: Apache-2.0
#pragma once

// How a command ends early: an exit code and what to say about it.

#include "core/session/session.h"

#include <QString>

#include <functional>
#include <vector>

namespace radioset::cli {

// Something the module holds other than what it should, each side in the
// configuration's own syntax.
struct Difference {
    QString key; // as a configuration names it: "AirRate", "RX3"
    QString expected;
    QString found;

    // "RX3: expected 433.92500, found 434.00000"
    QString text() const;
};

struct Failure {
    int code;
    QString message;
    // A mismatch's differences, kept apart from the message so that the
    // record, --json and stdout each give them in their own form.
    std::vector<Difference> differences{};
    // Whether the request under way, if any, left the program.
    bool sent = true;
};

// The mismatch failure ("verify failed") and its differences.
[[noreturn]] void Mismatch(const QString& headline, std::vector<Difference> differences);

// Bad arguments: nothing has been sent.
[[noreturn]] void Usage(const QString& message);

int ExitFor(ExchangeStatus status);

// How a run ended.
struct Ending {
    int code = 0;
    QString message; // what went wrong; empty on success
    // What the case suggests doing; empty when the message says it all.
    QString hint;
    // Whether the request under way, if any, left the program: a request
    // that never went out changed nothing.
    bool sent = true;
    std::vector<Difference> differences{};

    // The message and each difference on a line of its own.
    QString text() const;
};

// Runs `body`; whatever it throws becomes the ending.
Ending Guard(const std::function<void()>& body);

// The hint for a request that got no answer it could use.
QString HintFor(const SessionFailure& failure);

} // namespace radioset::cli
