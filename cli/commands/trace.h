// SPDX-License-Identifier: Apache-2.0
#pragma once

// One port's run as it goes: its progress on the console, and the record of
// what it did to the module, which --log keeps and --json prints. A run that
// stops part-way says where, and whether the module took the request under
// way: after a write that was sent but never acknowledged, nobody knows.

#include "core/session/failure.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QTextStream>

#include <functional>
#include <optional>

namespace radioset::cli {

class Console;

struct RunRecord {
    QString runId;     // the invocation's, shared by its ports
    QJsonObject tags;  // --tag KEY=VALUE, as given
    QDateTime started; // UTC
    qint64 durationMs = 0;
    QString command;
    QString port;
    QString device;
    QString usbSerial;
    QString configName;   // the plan or configuration file, as given
    QString configSha256; // of its bytes
    QJsonObject set;      // what the module acknowledged, as get names it
    QJsonObject verified; // what was read back and matched
    QJsonObject read;     // what was read and not compared (capture)
    bool writesPlan = false;
    bool verifiesPlan = false;
    int channelsWritten = 0;  // acknowledged, from channel 1 on
    int channelsVerified = 0; // read back and matching
    // What read back other than expected: {"key", "expected", "found"} each.
    QJsonArray differences;
    // What a configuration holds that the module cannot report.
    QStringList unchecked;
    // Where the run stopped: the request under way, and its channel (0 when
    // not a channel's). `unknown`: it was sent and may have changed the
    // module, but was never acknowledged.
    QString stoppedAt;
    int stoppedChannel = 0;
    bool unknown = false;
    // test and rssi: the test mode started, how long it ran (nothing while
    // the module was left in it), and whether its stop was acknowledged.
    QString testMode;
    std::optional<qint64> testMs;
    bool testStopped = false;
    // trim: the trim asked for in 0.1 kHz steps, the requests it takes and
    // those acknowledged, from the first on.
    std::optional<int> trimTenths;
    int trimSteps = 0;
    int trimStepsAcknowledged = 0;
    // rssi: count, min, median, max, mean, and with --min its verdict.
    QJsonObject rssi;
    int exit = 0;
    QString error;
    QString hint;

    // One JSON object: the same fields for --log and --json.
    QJsonObject toJson() const;
};

class Trace {
public:
    Trace(QTextStream& errors, Console& console, RunRecord& runRecord)
        : err(errors), record(runRecord), console_(console)
    {
    }

    // Progress and errors of this port.
    QTextStream& err;
    RunRecord& record;
    // The request under way, as resend lines and errors name it.
    QString current;
    // Called as each request is about to go out, once the trace knows it:
    // a run that must end early throws here, and its record names the
    // request that was never sent.
    std::function<void()> beforeEach;

    // A line that only says how far the run is; on a terminal the status
    // line says it instead.
    void progress(const QString& line);
    // Whether progress is one line redrawn in place, and that line's text
    // in place of the counts.
    bool terminal() const;
    void status(const QString& text);

    // The module is about to be asked `what`; `changes` when the request
    // changes the module. Until done(), a stop leaves that change unknown.
    void begin(const QString& what, bool changes, int channel = 0);
    void done();
    // The run stopped at the request under way, if any, for `failure`:
    // whether that request had left the program, and the channel it names.
    void stopped(const Failure& failure);

    // The channel requests this port's run will make, and one of them made
    // (timed from its begin()).
    void expectChannels(int count);
    void channelDone();

private:
    Console& console_;
    struct Pending {
        QString what;
        bool changes = false;
        int channel = 0;
    };
    Pending pending_;
    bool underWay_ = false;
    QElapsedTimer channel_; // since the channel request under way was begun
};

} // namespace radioset::cli
