// SPDX-License-Identifier: Apache-2.0
// A sweep in which a line error comes just ahead of the module's answer at
// the right setting: the answer comes within the 300 ms hold, is discarded
// like every other package then, and the sweep ends as if nobody had
// answered.

#include "support/window_fixture.h"

namespace radioset {
namespace {

using test::WindowFixture;

class DetectionUnderLineErrors : public ::testing::Test, public WindowFixture {};

TEST_F(DetectionUnderLineErrors, AnAnswerDuringTheHoldDoesNotCount)
{
    TForm1& w = f();
    module.setLineSettings(9600, ptEvenParity);
    module.setFault(SimulatedModule::Fault::Silent); // the test answers for it
    openPort();

    // When the module hears the request at its setting, chatter at another
    // setting reaches the window first, garbled and with a line error, as
    // a package of its own; the answer follows once the window has handled
    // that package, well inside the 300 ms it holds reception for.
    enum class Step { Waiting, ChatterSent, AnswerSent, Done } step = Step::Waiting;
    bool heldAtAnswer = false;
    QObject::connect(&module, &SimulatedModule::frameReceived, &module, [&](const QByteArray& frame) {
        if (step != Step::Waiting || frame != QByteArray::fromHex("55aa04270000002b"))
            return;
        module.setLineSettings(9600, ptOddParity);
        module.sendRaw(QByteArray("\x01\x02\x03", 3));
        module.setLineSettings(9600, ptEvenParity);
        step = Step::ChatterSent;
    });
    QObject::connect(w.ZelCommDevice1, &TZelCommDevice::OnPackage, &w, [&](int type) {
        if (type != TZelCommDevice::NotifyPackage)
            return;
        if (step == Step::ChatterSent) {
            module.sendRaw(QByteArray::fromHex("55aa032700002a"));
            step = Step::AnswerSent;
        } else if (step == Step::AnswerSent) {
            heldAtAnswer = w.ReceiveHold;
            step = Step::Done;
        }
    });

    // No tick moves the sweep on before the answer has been handled.
    test::SweepGate gate(w, module, packagesHandled);
    gate.alsoWaitFor = [&] { return step != Step::ChatterSent && step != Step::AnswerSent; };
    w.Button2->click();
    gate.clicked();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.Timer1->isActive(); }, 4 * test::PatienceMs)); // a whole sweep
    ASSERT_EQ(step, Step::Done) << "the module heard the request at its own setting and was answered for";
    EXPECT_TRUE(heldAtAnswer);
    EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("Connect err")});
    EXPECT_EQ(w.RadioDetected, 0);
    const QStringList lines = w.Memo1->toPlainText().split(u'\n');
    EXPECT_EQ(lines.size(), 19);
    EXPECT_FALSE(lines.contains(QStringLiteral("Connect ok")));
    EXPECT_EQ(w.ComboBox2->currentIndex(), 3); // back at the start setting
    EXPECT_EQ(w.ComboBox4->currentIndex(), 0);
}

} // namespace
} // namespace radioset
