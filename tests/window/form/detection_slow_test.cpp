// SPDX-License-Identifier: Apache-2.0
#include "support/window_fixture.h"

#include <QPlainTextEdit>

namespace radioset {
namespace {

using test::WindowFixture;

QStringList memoLines(const TForm1& w)
{
    return w.Memo1->toPlainText().split(u'\n');
}

QString attempt(const char* label)
{
    return QString::fromLatin1(label) + QStringLiteral("Detect Radio");
}

// About nine and a half seconds: every setting once, the first twice.
TEST(DetectionSlow, NoAnswerMakesNineteenAttemptsAndReportsFailure)
{
    WindowFixture fx;
    TForm1& w = fx.f();
    fx.module.setFault(SimulatedModule::Fault::Silent);
    fx.openPort();
    w.Button2->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !fx.boxes.texts().isEmpty(); }, 4 * test::PatienceMs)); // a whole sweep
    EXPECT_EQ(fx.boxes.texts(), QStringList{QStringLiteral("Connect err")});
    const QStringList lines = memoLines(w);
    ASSERT_EQ(lines.size(), 19);
    EXPECT_EQ(lines.first(), attempt("9600  None "));
    EXPECT_EQ(lines.last(), attempt("9600  None "));
    EXPECT_EQ(lines.at(9), attempt("1200  None ")); // wrapped
    EXPECT_FALSE(w.Timer1->isActive());
    EXPECT_TRUE(w.ZelCommDevice1->Active());
    EXPECT_EQ(w.ComboBox2->currentIndex(), 3);
    EXPECT_EQ(w.ComboBox4->currentIndex(), 0);
    EXPECT_TRUE(fx.waitForFrames(2)); // heard at its own setting, first and last

    // A late answer is still taken after the failure.
    fx.module.sendRaw(QByteArray::fromHex("55aa032700002a"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return memoLines(w).last() == QStringLiteral("Connect ok"); }, test::PatienceMs));
}

// Every tick whose setting the port refuses shows the open failure and then
// the closed-port message; the tick still counts, so the sweep ends after
// its 18th with 19 lines and "Connect err", the port left closed.
TEST(DetectionSlow, TicksThatCannotOpenShowTwoBoxesEachAndStillCount)
{
    WindowFixture fx;
    TForm1& w = fx.f();
    fx.module.setFault(SimulatedModule::Fault::Silent);
    fx.openPort();
    w.ComboBox3->setCurrentIndex(2); // 9 data bits, chosen without reopening
    w.Button2->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.Timer1->isActive(); }, 4 * test::PatienceMs)); // a whole sweep
    QStringList expected;
    for (int tick = 0; tick < 18; ++tick)
        expected << QStringLiteral("错误类型: Cannot set COM port parameters") << QStringLiteral("COM Err");
    expected << QStringLiteral("Connect err");
    EXPECT_EQ(fx.boxes.texts(), expected);
    const QStringList lines = memoLines(w);
    ASSERT_EQ(lines.size(), 19);
    EXPECT_EQ(lines.first(), attempt("9600  None "));
    EXPECT_EQ(lines.last(), attempt("9600  None "));
    EXPECT_EQ(w.SweepTries, 18u);
    EXPECT_FALSE(w.ZelCommDevice1->Active());
    EXPECT_EQ(w.Button1->text(), QStringLiteral("Open"));
    EXPECT_EQ(fx.module.receivedFrames().size(), 1); // the click's own attempt only
}

} // namespace
} // namespace radioset
