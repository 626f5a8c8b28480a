// SPDX-License-Identifier: Apache-2.0
#include "cli/commands/trace.h"

#include "cli/commands/console.h"

#include <QCoreApplication>
#include <QJsonValue>

namespace radioset::cli {

namespace {

// Builds the JSON record of one port's run and tracks the request under way, so a stop can be
// pinned to a request. begin() stores the request as pending, marks it under way, starts the
// channel timer for channel requests and then calls beforeEach; done() clears the mark, and
// stopped() fills the record's stop fields only while a request is still marked. Progress lines go
// to err only off a terminal, while status, channel counts and channel timings go to the console.
// toJson writes some fields on every record and writes optional groups only when their command set
// them.
QJsonValue TextOrNull(const QString& text)
{
    return text.isEmpty() ? QJsonValue() : QJsonValue(text);
}

} // namespace

QJsonObject RunRecord::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("run"), runId);
    if (!tags.isEmpty())
        o.insert(QStringLiteral("tags"), tags);
    // The time is written in UTC with milliseconds, whatever zone `started` holds.
    o.insert(QStringLiteral("time"), started.toUTC().toString(Qt::ISODateWithMs));
    o.insert(QStringLiteral("program"), QCoreApplication::applicationName());
    o.insert(QStringLiteral("version"), QCoreApplication::applicationVersion());
    o.insert(QStringLiteral("command"), command);
    o.insert(QStringLiteral("port"), port);
    o.insert(QStringLiteral("device"), TextOrNull(device));
    o.insert(QStringLiteral("usb_serial"), TextOrNull(usbSerial));
    // The hash is written only together with a configuration name.
    if (!configName.isEmpty()) {
        o.insert(QStringLiteral("config"), configName);
        o.insert(QStringLiteral("config_sha256"), configSha256);
    }
    o.insert(QStringLiteral("set"), set);
    o.insert(QStringLiteral("verified"), verified);
    if (!read.isEmpty())
        o.insert(QStringLiteral("read"), read);
    // This is gated on writesPlan rather than on the count, so a plan write that acknowledged
    // nothing still reports 0.
    if (writesPlan)
        o.insert(QStringLiteral("channels_written"), channelsWritten);
    if (verifiesPlan)
        o.insert(QStringLiteral("channels_verified"), channelsVerified);
    if (!differences.isEmpty())
        o.insert(QStringLiteral("differences"), differences);
    if (!unchecked.isEmpty())
        o.insert(QStringLiteral("unchecked"), QJsonArray::fromStringList(unchecked));
    if (!testMode.isEmpty()) {
        o.insert(QStringLiteral("test_mode"), testMode);
        // A null test_ms means the run never measured the test, as when the module was left in
        // test mode.
        o.insert(QStringLiteral("test_ms"), testMs ? QJsonValue(*testMs) : QJsonValue());
        o.insert(QStringLiteral("test_stopped"), testStopped);
    }
    if (trimTenths) {
        // A trim is stored in tenths of a kHz, so 25 is written as 2.5.
        o.insert(QStringLiteral("trim_khz"), *trimTenths / 10.0);
        o.insert(QStringLiteral("trim_steps"), trimSteps);
        o.insert(QStringLiteral("trim_steps_acknowledged"), trimStepsAcknowledged);
    }
    if (!rssi.isEmpty())
        o.insert(QStringLiteral("rssi"), rssi);
    o.insert(QStringLiteral("stopped_at"), TextOrNull(stoppedAt));
    // Channel 0 means the stop was not at a channel request, so it is written as null.
    o.insert(QStringLiteral("stopped_channel"), stoppedChannel == 0 ? QJsonValue() : QJsonValue(stoppedChannel));
    o.insert(QStringLiteral("unknown"), unknown);
    o.insert(QStringLiteral("exit"), exit);
    o.insert(QStringLiteral("error"), TextOrNull(error));
    o.insert(QStringLiteral("hint"), TextOrNull(hint));
    o.insert(QStringLiteral("duration_ms"), durationMs);
    return o;
}

void Trace::progress(const QString& line)
{
    // On a terminal the status line already shows progress, so a separate line would only disturb
    // it.
    if (!console_.terminal())
        err << line << '\n' << Qt::flush;
}

bool Trace::terminal() const
{
    return console_.terminal();
}

void Trace::status(const QString& text)
{
    console_.setStatus(text);
}

void Trace::begin(const QString& what, bool changes, int channel)
{
    current = what;
    pending_ = {what, changes, channel};
    underWay_ = true;
    // Only channel requests are timed; channelDone reports 0 when the timer was never started.
    if (channel > 0)
        channel_.start();
    // pending_ is set before this call, so a throw here is recorded by stopped() as a stop at this
    // request.
    if (beforeEach)
        beforeEach();
}

void Trace::done()
{
    underWay_ = false;
}

void Trace::stopped(const Failure& failure)
{
    // A failure before any begin() or after done() leaves the stop fields untouched.
    if (!underWay_)
        return;
    record.stoppedAt = pending_.what;
    // The failure's own channel, when it names one, wins over the channel given to begin().
    record.stoppedChannel = failure.channel.value_or(pending_.channel);
    // The outcome is unknown only when the request would change the module and the failure says it
    // was sent.
    record.unknown = pending_.changes && failure.sent;
    underWay_ = false;
}

void Trace::expectChannels(int count)
{
    console_.expectChannels(count);
}

void Trace::channelDone()
{
    console_.channelDone(channel_.isValid() ? channel_.nsecsElapsed() : 0);
}

} // namespace radioset::cli
