// SPDX-License-Identifier: Apache-2.0
// The operator's lines about dropped peers: a burst goes out, a storm is
// held back and summed up, and the pace comes back as time passes.

#include "sim/drop_report.h"

#include "support/serial_test_support.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace radioset {
namespace {

TEST(DropReport, AStormIsHeldBackAfterABurstAndSummedUp)
{
    std::chrono::milliseconds now{0};
    QStringList lines;
    DropReport report([&](const QString& line) { lines << line; }, [&] { return now; });
    for (int i = 0; i < 62; ++i)
        report.dropped(QStringLiteral("127.0.0.1:%1").arg(40000 + i), QStringLiteral("junk"));
    ASSERT_EQ(lines.size(), 10);
    EXPECT_EQ(lines.front(), QStringLiteral("radioset-sim: dropped 127.0.0.1:40000: junk"));

    // A second later one line may go: the sum of what was held comes first.
    now += std::chrono::milliseconds{1000};
    report.dropped(QStringLiteral("127.0.0.1:50000"), QStringLiteral("idle"));
    ASSERT_EQ(lines.size(), 12);
    EXPECT_EQ(lines[10], QStringLiteral("radioset-sim: 52 more dropped, not shown one by one"));
    EXPECT_EQ(lines[11], QStringLiteral("radioset-sim: dropped 127.0.0.1:50000: idle"));

    // A connection nobody could take names no peer.
    now += std::chrono::milliseconds{1000};
    report.dropped(QString(), QStringLiteral("cannot take a connection"));
    EXPECT_EQ(lines.back(), QStringLiteral("radioset-sim: cannot take a connection"));
}

TEST(DropReport, WhatWasHeldBackIsSummedUpEvenWhenNoPeerComesAgain)
{
    QStringList lines;
    DropReport report([&](const QString& line) { lines << line; });
    for (int i = 0; i < 11; ++i)
        report.dropped(QStringLiteral("127.0.0.1:1"), QStringLiteral("junk"));
    ASSERT_EQ(lines.size(), 10);
    EXPECT_TRUE(test::WaitFor([&] { return lines.size() == 11; }, 5000));
    EXPECT_EQ(lines.back(), QStringLiteral("radioset-sim: 1 more dropped, not shown one by one"));
}

} // namespace
} // namespace radioset
