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

// Runs `body`; whatever it throws becomes an exit code and `message`.
int Guarded(const std::function<void()>& body, QString& message);

} // namespace radioset::cli
