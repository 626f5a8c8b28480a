// SPDX-License-Identifier: Apache-2.0
// The status line's estimate of the time left: none before a channel
// request has been answered, then what the answered ones took, shared
// among the ports at work.

#include "cli/commands/console.h"

#include <gtest/gtest.h>

#include <QString>
#include <QTextStream>

#include <vector>

using namespace radioset::cli;

namespace {

constexpr qint64 NsPerMs = 1000000;

TEST(Console, TheTimeLeftComesFromTheChannelsMeasuredSharedAmongThePortsAtWork)
{
    const struct {
        const char* what;
        int ports;
        int started;
        int channelsEach;
        std::vector<qint64> tookMs;
        const char* status;
    } cases[] = {
        {"nothing answered yet", 1, 1, 64, {}, "0/1 ports done, 0/64 channels"},
        {"one port, its first channel", 1, 1, 64, {40}, "0/1 ports done, 1/64 channels, about 3 s left"},
        {"64 ports at once, one answer in", 64, 64, 64, {40}, "0/64 ports done, 1/4096 channels, about 3 s left"},
        {"slow and fast answers", 2, 2, 10, {100, 300}, "0/2 ports done, 2/20 channels, about 2 s left"},
        {"two ports waiting for their turn", 4, 2, 10, {500, 500}, "0/4 ports done, 2/20 channels, about 10 s left"},
        {"every channel made", 1, 1, 2, {10, 10}, "0/1 ports done, 2/2 channels"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QString text;
        QTextStream err(&text);
        Console console(err, true);
        console.setPorts(c.ports);
        for (int i = 0; i < c.started; ++i) {
            console.portStarted();
            console.expectChannels(c.channelsEach);
        }
        for (const qint64 ms : c.tookMs)
            console.channelDone(ms * NsPerMs);
        console.lines(QString()); // draws the status line now
        err.flush();
        EXPECT_EQ(text.section(QStringLiteral("\r\033[K"), -1).toStdString(), c.status);
    }
}

} // namespace
