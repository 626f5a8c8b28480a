// SPDX-License-Identifier: Apache-2.0
// Every request of the golden table, made by the operator's clicks on the
// real controls, reaches the module byte for byte.

#include "support/request_table.h"
#include "support/window_fixture.h"

#include <QLineEdit>
#include <QTimer>

#include <functional>
#include <map>
#include <string>

namespace radioset {
namespace {

using test::Hex;
using test::pick;
using test::WindowFixture;

// One row of the click table: the operator's action on the window, and which of the frames that
// action sends is compared with the golden bytes.
struct Click {
    std::function<void(TForm1&)> action;
    // Counts from 1. The test waits for nth frames and compares entry nth - 1 of the module's
    // list. So "read frequency 16", with nth 16, waits for sixteen frames after a single click on
    // Button13 and checks the sixteenth.
    int nth = 1; // which of the frames the action sends is the request
};

// The controls that send each request of the table.
const std::map<std::string, Click>& Clicks()
{
    // Built once, on the first call, and keyed by the golden row's name. A golden row whose name
    // has no entry here fails the lookup in the test rather than being passed over.
    static const std::map<std::string, Click> clicks{
        {"detect", {[](TForm1& w) { w.Button2->click(); w.Timer1->stop(); }}},
        {"read air rate", {[](TForm1& w) { w.Button5->click(); }}},
        {"set air rate 9600", {[](TForm1& w) { pick(w.ComboBox7, 3); w.Button6->click(); }}},
        {"read channel", {[](TForm1& w) { w.Button7->click(); }}},
        {"set channel 1", {[](TForm1& w) { w.Edit1->setText("1"); w.Button8->click(); }}},
        {"set channel 255", {[](TForm1& w) { w.Edit4->setText("255"); w.Button27->click(); }}},
        {"set serial rate 38400 even",
         {[](TForm1& w) { pick(w.ComboBox6, 5); pick(w.ComboBox8, 2); w.Button4->click(); }}},
        {"set serial rate none chosen",
         {[](TForm1& w) { w.ComboBox6->setCurrentIndex(-1); w.ComboBox8->setCurrentIndex(-1); w.Button4->click(); }}},
        {"set mode transparent", {[](TForm1& w) { pick(w.ComboBox9, 0); w.Button12->click(); }}},
        {"set mode frame head", {[](TForm1& w) { pick(w.ComboBox9, 1); w.Button12->click(); }}},
        {"set frame head 7E",
         {[](TForm1& w) { pick(w.ComboBox9, 1); w.Edit3->setText("7E"); w.Button25->click(); }}},
        {"read power", {[](TForm1& w) { w.Button23->click(); }}},
        {"set power 15DB", {[](TForm1& w) { pick(w.ComboBox10, 3); w.Button24->click(); }}},
        {"read frequency 1", {[](TForm1& w) { w.Button13->click(); }}},
        {"read frequency 16", {[](TForm1& w) { w.Button13->click(); }, 16}},
        {"read frequency 17", {[](TForm1& w) { w.Button15->click(); }}},
        {"set frequency 1 433.925", {[](TForm1& w) {
             // The frequency edits are looked up by object name through FindEdit. Both the
             // transmit and the receive edit of channel 1 are filled before Button14 is clicked.
             w.FindEdit(QStringLiteral("TxEdit1"))->setText(QStringLiteral("433.925"));
             w.FindEdit(QStringLiteral("RxEdit1"))->setText(QStringLiteral("433.925"));
             w.Button14->click();
         }}},
        {"carrier test", {[](TForm1& w) { w.Button9->click(); }}},
        {"01 test", {[](TForm1& w) { w.Button10->click(); }}},
        {"receive test", {[](TForm1& w) { w.Button17->click(); }}},
        {"stop test", {[](TForm1& w) { w.Button18->click(); }}},
        {"trim up fine", {[](TForm1& w) { w.Button19->click(); }}},
        {"trim down fine", {[](TForm1& w) { w.Button20->click(); }}},
        {"trim up coarse", {[](TForm1& w) { w.Button21->click(); }}},
        {"trim down coarse", {[](TForm1& w) { w.Button22->click(); }}},
    };
    // The map is returned by reference, so each lookup in the loop reads the same table.
    return clicks;
}

TEST(GoldenRequests, EveryRequestGoesOutByteExactFromItsControls)
{
    // Each golden row runs as its own case, and SCOPED_TRACE tags any failure with that row's
    // name.
    for (const test_support::GoldenRequest& golden : test_support::GoldenRequests()) {
        SCOPED_TRACE(golden.name);
        const auto click = Clicks().find(golden.name);
        // ASSERT ends the whole test at the first row that no control sends, so later rows are not
        // reached until that one is covered.
        ASSERT_NE(click, Clicks().end()) << "no control sends it";
        // A fresh window for each: no request leans on what an earlier one
        // left in the transmit buffer or the controls.
        WindowFixture fx;
        // The port is opened before the action so that the clicks reach the simulated module.
        fx.openPort();
        click->second.action(fx.f());
        // Fails the row if fewer than nth frames arrive, so the at() below never indexes past the
        // list.
        ASSERT_TRUE(fx.waitForFrames(click->second.nth));
        // Compared as space-separated hex, so a mismatch shows which byte differs.
        EXPECT_EQ(fx.module.receivedFrames().at(click->second.nth - 1).toHex(' '), Hex(golden.bytes).toHex(' '));
    }
}

} // namespace
} // namespace radioset
