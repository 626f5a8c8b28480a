// SPDX-License-Identifier: Apache-2.0
#pragma once

// Why work on a module stopped short, as a value. It is made where the fault
// happens, each part kept apart: the session knows the request, its channel
// and what came back; radioset-cli adds the port. Whoever shows it (a line on
// stderr, a JSON record, the one line of a port among several) builds its
// own form from the parts, so no text is ever taken apart again. It travels
// up by being thrown as it is.

#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

namespace radioset {

// Each kind is one of radioset-cli's exit statuses, and its number is that
// status, so a kind and its exit code never disagree.
enum class FailureKind {
    Internal = 1,  // an error nobody expected
    Usage = 2,     // bad arguments or plan contents; nothing was sent
    Port = 3,      // port missing, cannot be opened, or lost
    NoAnswer = 4,  // the module stayed silent through time-outs and retries
    BadAnswer = 5, // replies came, but none valid and expected
    Mismatch = 6,  // the module holds something other than it should
    File = 7,      // a file cannot be read or written
    Stopped = 8,   // cut off by a stop signal before the module was done
};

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
    Failure() = default;
    Failure(FailureKind failureKind, QString failureCause) : kind(failureKind), cause(std::move(failureCause)) {}

    FailureKind kind = FailureKind::Internal;
    // The port as the command line names it; empty until the run on a port
    // takes the failure, and for faults that are no port's.
    QString port;
    // The plan channel whose request failed.
    std::optional<int> channel;
    // What went wrong, on one line: "write channel 5 frequencies: no answer
    // after 3 attempts of 1000 ms".
    QString cause;
    // Lines that belong under the cause, one item each: the problems found
    // in a file.
    QStringList details;
    // What the case suggests doing; empty when the cause says it all.
    QString hint;
    // A mismatch's differences, so that the record, --json and stdout each
    // give them in their own form.
    std::vector<Difference> differences;
    // Whether the request under way, if any, left the program: a request
    // that never went out changed nothing.
    bool sent = true;

    int exitCode() const { return static_cast<int>(kind); }
};

} // namespace radioset
