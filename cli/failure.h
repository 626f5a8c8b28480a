// SPDX-License-Identifier: Apache-2.0
#pragma once

// How a command ends early: an exit code and what to say about it.

#include "core/session/session.h"

#include <QString>

#include <functional>

namespace radioset::cli {

struct Failure {
    int code;
    QString message;
};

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
};

// Runs `body`; whatever it throws becomes the ending.
Ending Guard(const std::function<void()>& body);

// The hint for a request that got no answer it could use.
QString HintFor(const SessionFailure& failure);

} // namespace radioset::cli
