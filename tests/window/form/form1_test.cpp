// SPDX-License-Identifier: Apache-2.0
#include "core/comm/port_list.h"
#include "core/local/ports.h"
#include "support/gui_test.h"
#include "support/serial_test_support.h"
#include "window/form/form1.h"
#include "window/texts/texts.h"

#include <QAction>
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace radioset {
namespace {

// A window built as at program start, with the port list the test chooses.
class Form1Fixture : public ::testing::Test {
protected:
    // Builds the window as at program start: the ports and a temporary directory go into a
    // PortEnvironment, and message boxes go to the recorder. The port list is whatever ports holds
    // at the moment of the call, so a test must change ports before calling start. Each call
    // replaces any earlier form and shows the new one.
    TForm1& start()
    {
        WindowEnvironment environment{PortEnvironment(links.path()), test::RecordedDialogs(boxes)};
        // The lambda captures a copy of ports, so a change to the fixture's list after start never
        // reaches the window.
        environment.ports.portList = [list = ports] { return list; };
        form = std::make_unique<TForm1>(std::move(environment));
        form->show();
        return *form;
    }

    // Finds a child of the window by object name, typed as W. A missing name records a test
    // failure but still returns nullptr, so callers have to check the result. start() must run
    // first, since form is dereferenced.
    template <class W = QWidget>
    W* control(const char* name) const
    {
        W* found = form->findChild<W*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    // Members are destroyed in reverse order, so form goes first, before the recorder and the
    // directory it was given.
    QTemporaryDir links;
    // The default list: its first entry is selected at start.
    QStringList ports{"COM3", "COM7"};
    test::MessageRecorder boxes;
    std::unique_ptr<TForm1> form;
};

TEST_F(Form1Fixture, StartsClosedInEnglishOnTheFirstPort)
{
    TForm1& f = start();
    EXPECT_TRUE(boxes.texts().isEmpty());
    EXPECT_EQ(f.ComboBox1->count(), 2);
    EXPECT_EQ(f.ComboBox1->currentText(), QStringLiteral("COM3"));
    // The selected COM3 gives port number 3.
    EXPECT_EQ(f.ZelCommDevice1->PortNo(), 3);
    EXPECT_FALSE(f.ZelCommDevice1->Active());
    EXPECT_EQ(f.Button1->text(), QStringLiteral("Open"));
    EXPECT_EQ(f.windowTitle(), QStringLiteral("Data Radio Setting Software"));
    // Index 2 goes with English1 checked; the design-time window below holds 0.
    EXPECT_EQ(f.LanguageIndex(), 2);
    EXPECT_TRUE(f.English1->isChecked());
    EXPECT_FALSE(f.N2->isChecked());
    EXPECT_FALSE(f.N3->isChecked());
}

TEST_F(Form1Fixture, PortListIsSortedByNumber)
{
    // The list arrives as COM10, COM3, COM1 and is shown by number. A plain text sort would put
    // COM10 before COM3.
    ports = TCommSerialPortInfo::Build(QStringList{"COM10", "COM3", "COM1"});
    TForm1& f = start();
    QStringList items;
    for (int i = 0; i < f.ComboBox1->count(); ++i)
        items << f.ComboBox1->itemText(i);
    EXPECT_EQ(items, (QStringList{"COM1", "COM3", "COM10"}));
    EXPECT_EQ(f.ComboBox1->currentIndex(), 0);
    EXPECT_EQ(f.ZelCommDevice1->PortNo(), 1);
}

TEST_F(Form1Fixture, EmptyPortListIsReportedInChineseBeforeTheWindowTurnsEnglish)
{
    // A DesignTimeOnly window is never shown. It keeps language index 0, which is the state the
    // empty-port box is raised from during start.
    const TForm1 designed(TForm1::DesignTimeOnly{}, WindowEnvironment{PortEnvironment(links.path()), {}});
    EXPECT_EQ(designed.LanguageIndex(), 0);

    ports.clear();
    QStringList titlesWhenShown;
    // Only the messages raised by start() are counted.
    boxes.clear();
    TForm1& f = start();
    EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("无串口")});
    EXPECT_EQ(f.ComboBox1->count(), 0);
    EXPECT_EQ(f.ComboBox1->currentIndex(), -1);
    // With nothing selected (index -1), the port number stays at 1.
    EXPECT_EQ(f.ZelCommDevice1->PortNo(), 1);
    EXPECT_EQ(f.Button1->text(), QStringLiteral("Open"));
}

TEST_F(Form1Fixture, ShowingHidesTheFactoryPageAndEmptiesTheChannel)
{
    TForm1& f = start();
    EXPECT_TRUE(f.PageControl1->isTabVisible(0));
    EXPECT_TRUE(f.PageControl1->isTabVisible(1));
    EXPECT_FALSE(f.PageControl1->isTabVisible(2));
    EXPECT_EQ(f.PageControl1->currentWidget(), f.TabSheet1);
    // Showing leaves the channel edit empty, although UpDown1 reports 1.
    EXPECT_EQ(f.Edit1->text(), QString());
    EXPECT_EQ(f.UpDown1->Position(), 1);
    EXPECT_EQ(f.Edit4->text(), QStringLiteral("1"));
    // The factory page's controls exist all the same.
    EXPECT_NE(control<QPushButton>("Button27"), nullptr);
}

// Every way the toolkit offers to change pages, tried from both visible
// pages and repeated, must leave the factory page out of reach: its tests
// make the module transmit.
TEST_F(Form1Fixture, NoGestureReachesTheFactoryPage)
{
    TForm1& f = start();
    // Makes the window active so keyboard shortcuts such as ctrl+Tab and the alt mnemonic are
    // delivered to it.
    f.activateWindow();
    QTabBar* bar = f.PageControl1->tabBar();
    // Give the factory tab a mnemonic, as a translation might.
    f.PageControl1->setTabText(2, QStringLiteral("&Factory"));
    auto key = [](QWidget* target, Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) {
        QTest::keyClick(target, k, m);
    };
    // Sends one vertical wheel notch straight to the tab bar, over the first tab's centre. -120
    // scrolls down and 120 scrolls up.
    auto wheel = [&](int delta) {
        const QPoint at = bar->tabRect(0).center();
        QWheelEvent event(at, bar->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(bar, &event);
    };
    // The bar must have focus for arrow, Home and End to act on its tabs.
    auto focusedBar = [&](Qt::Key k) {
        bar->setFocus();
        key(bar, k);
    };
    // Each entry is one attempt: keyboard, wheel and mnemonic gestures, plus programmatic calls on
    // both the tab widget and its bar.
    const struct {
        const char* name;
        std::function<void()> gesture;
    } gestures[] = {
        {"ctrl+Tab", [&] { key(f.PageControl1->currentWidget(), Qt::Key_Tab, Qt::ControlModifier); }},
        {"ctrl+shift+Tab",
         [&] { key(f.PageControl1->currentWidget(), Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier); }},
        {"ctrl+PgDn", [&] { key(f.PageControl1, Qt::Key_PageDown, Qt::ControlModifier); }},
        {"ctrl+PgUp", [&] { key(f.PageControl1, Qt::Key_PageUp, Qt::ControlModifier); }},
        {"wheel down", [&] { wheel(-120); }},
        {"wheel up", [&] { wheel(120); }},
        {"Right on the tab bar", [&] { focusedBar(Qt::Key_Right); }},
        {"Left on the tab bar", [&] { focusedBar(Qt::Key_Left); }},
        {"End on the tab bar", [&] { focusedBar(Qt::Key_End); }},
        {"Home on the tab bar", [&] { focusedBar(Qt::Key_Home); }},
        {"alt+F mnemonic", [&] { key(&f, Qt::Key_F, Qt::AltModifier); }},
        {"setCurrentIndex", [&] { f.PageControl1->setCurrentIndex(2); }},
        {"setCurrentWidget", [&] { f.PageControl1->setCurrentWidget(f.TabSheet3); }},
        {"tab bar setCurrentIndex", [&] { bar->setCurrentIndex(2); }},
    };
    // Every gesture starts again from the chosen page and is pressed three times. From TabSheet1,
    // a second step that moves forward would reach index 2.
    for (QWidget* from : {f.TabSheet1, f.TabSheet2}) {
        for (const auto& g : gestures) {
            f.PageControl1->setCurrentWidget(from);
            for (int i = 0; i < 3; ++i) {
                g.gesture();
                // Lets any queued page change take effect before the check.
                QCoreApplication::processEvents();
                EXPECT_NE(f.PageControl1->currentWidget(), f.TabSheet3)
                    << g.name << " from " << from->objectName().toStdString();
                EXPECT_FALSE(f.TabSheet3->isVisible()) << g.name;
            }
        }
    }
    // The page's controls are still enabled and wired.
    EXPECT_TRUE(f.Button9->isEnabled());
    EXPECT_TRUE(f.Edit4->isEnabled());
    // The system's own page changes still work.
    f.PageControl1->setCurrentWidget(f.TabSheet2);
    EXPECT_EQ(f.PageControl1->currentWidget(), f.TabSheet2);
    // From TabSheet2, ctrl+Tab wraps to TabSheet1 and passes over the hidden page.
    key(f.PageControl1, Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(f.PageControl1->currentWidget(), f.TabSheet1);
}

TEST_F(Form1Fixture, AboutShowsTheVersion)
{
    TForm1& f = start();
    // N8 raises one box holding the version, with the application title as its caption.
    f.N8->trigger();
    EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("Beta Ver:1.03")});
    EXPECT_EQ(boxes.captions(), QStringList{ApplicationTitle()});
}

TEST_F(Form1Fixture, ControlsStandWhereTheFormPutsThem)
{
    start();
    const struct {
        const char* name;
        QRect geometry;
    } cases[] = {
        {"GroupBox1", {8, 77, 177, 185}},    {"PageControl1", {191, 78, 505, 477}}, {"GroupBox13", {8, 282, 177, 271}},
        {"StatusBar1", {0, 556, 701, 19}},   {"Image1", {6, 0, 689, 105}},         {"Label1", {16, 32, 45, 13}},
        {"ComboBox5", {72, 120, 81, 21}},    {"Button1", {64, 152, 75, 25}},       {"ComboBox6", {96, 29, 105, 21}},
        {"ComboBox8", {232, 28, 105, 21}},   {"GroupBox12", {16, 264, 457, 65}},   {"GroupBox8", {16, 344, 457, 89}},
        {"Edit1", {184, 25, 121, 21}},       {"UpDown1", {305, 25, 16, 21}},       {"Edit3", {184, 53, 97, 21}},
        {"Button25", {352, 52, 75, 25}},     {"GroupBox6", {256, 0, 233, 449}},    {"Label7", {16, 36, 18, 13}},
        {"Label16", {16, 252, 24, 13}},      {"Label25", {16, 36, 24, 13}},        {"Label40", {16, 396, 24, 13}},
        {"TxEdit1", {48, 32, 73, 21}},       {"RxEdit16", {136, 392, 73, 21}},     {"TxEdit17", {48, 32, 73, 21}},
        {"RxEdit32", {136, 392, 73, 21}},    {"Button15", {32, 418, 75, 25}},      {"Button18", {352, 32, 75, 41}},
        {"GroupBox11", {112, 88, 249, 65}},  {"UpDown2", {305, 25, 16, 21}},       {"Memo1", {8, 80, 161, 185}},
        {"Button2", {48, 24, 75, 49}},
    };
    for (const auto& c : cases) {
        // A missing name has already failed inside control(), so the loop just skips it.
        if (const QWidget* w = control(c.name)) {
            // Labels size themselves to their caption: only their place is fixed.
            if (qobject_cast<const QLabel*>(w))
                EXPECT_EQ(w->pos(), c.geometry.topLeft()) << c.name;
            else
                EXPECT_EQ(w->geometry(), c.geometry) << c.name;
        }
    }
    // The client area is 701 by 575, and the window is placed at (320, 118).
    EXPECT_EQ(form->centralWidget()->size(), QSize(701, 575));
    EXPECT_EQ(form->pos(), QPoint(320, 118));
}

TEST_F(Form1Fixture, ChannelRowsAreNamedAndLabelled)
{
    TForm1& f = start();
    // Rows 1 to 16 sit in GroupBox5 and rows 17 to 32 in GroupBox6.
    for (int k = 1; k <= 32; ++k) {
        QGroupBox* box = k <= 16 ? f.GroupBox5 : f.GroupBox6;
        const QString n = QString::number(k);
        // Searching direct children only means each edit must be parented to its group box itself.
        auto* tx = box->findChild<QLineEdit*>("TxEdit" + n, Qt::FindDirectChildrenOnly);
        auto* rx = box->findChild<QLineEdit*>("RxEdit" + n, Qt::FindDirectChildrenOnly);
        // Row labels are offset from the row number. Row 1 uses Label7 and row 16 uses Label22
        // (k+6); row 17 uses Label25 and row 32 uses Label40 (k+8). These match the geometry
        // table.
        auto* row = box->findChild<QLabel*>("Label" + QString::number(k <= 16 ? k + 6 : k + 8));
        ASSERT_TRUE(tx && rx && row) << k;
        for (QLineEdit* e : {tx, rx}) {
            auto* limited = qobject_cast<LimitedEdit*>(e);
            ASSERT_TRUE(limited) << k;
            // Each transmit and receive edit accepts at most 9 typed characters.
            EXPECT_EQ(limited->TypingLimit(), 9);
        }
        EXPECT_EQ(row->text(), n + QStringLiteral("："));
        EXPECT_EQ(f.FindEdit("TxEdit" + n), tx);
    }
    // There is no row 33, so the lookup yields nullptr.
    EXPECT_EQ(f.FindEdit("TxEdit33"), nullptr);
}

TEST_F(Form1Fixture, DesignTimeStateOfListsEditsAndButtons)
{
    TForm1& f = start();
    const struct {
        ComboBox* box;
        int items;
        int selected;
        const char* text;
    } combos[] = {
        {f.ComboBox2, 6, 3, "9600"}, {f.ComboBox3, 3, 1, "8"},  {f.ComboBox4, 3, 0, "None"},
        {f.ComboBox5, 2, 0, "1"},    {f.ComboBox6, 6, -1, ""},  {f.ComboBox7, 6, -1, ""},
        {f.ComboBox8, 3, -1, ""},    {f.ComboBox9, 2, -1, ""},  {f.ComboBox10, 4, -1, ""},
    };
    // Lists 6 to 10 start with no selection and empty text, yet every list is editable.
    for (const auto& c : combos) {
        EXPECT_EQ(c.box->count(), c.items) << c.box->objectName().toStdString();
        EXPECT_EQ(c.box->currentIndex(), c.selected) << c.box->objectName().toStdString();
        EXPECT_EQ(c.box->currentText(), QString::fromUtf8(c.text)) << c.box->objectName().toStdString();
        EXPECT_TRUE(c.box->isEditable());
    }
    EXPECT_EQ(f.ComboBox10->itemText(3), QStringLiteral("15DB"));
    EXPECT_EQ(f.ComboBox6->itemText(5), QStringLiteral("38400bps"));

    EXPECT_EQ(f.Edit3->maxLength(), 2);
    EXPECT_FALSE(f.Edit3->isEnabled());
    EXPECT_FALSE(f.Button25->isEnabled());
    // isVisibleTo checks these controls are hidden within their own group box, whatever the
    // window's state.
    EXPECT_FALSE(f.Button3->isVisibleTo(f.GroupBox2));
    EXPECT_FALSE(f.Button11->isVisibleTo(f.GroupBox8));
    EXPECT_FALSE(f.Edit2->isVisibleTo(f.GroupBox7));
    // Over 255 only shows that Edit1 has no small limit; it does not test an exact value.
    EXPECT_GT(f.Edit1->maxLength(), 255); // no limit
    EXPECT_EQ(f.Memo1->MaxLength(), 5000);
    // UpDown2, not UpDown1, drives Edit4.
    EXPECT_EQ(f.UpDown2->Associate(), f.Edit4);
    EXPECT_EQ(f.UpDown1->Max(), 255);
    EXPECT_EQ(f.Label43->text(), QStringLiteral("（HEX）"));
    EXPECT_EQ(f.GroupBox14->title(), QStringLiteral("工作信道"));
    EXPECT_EQ(f.Button26->text(), QStringLiteral("读取"));
}

TEST_F(Form1Fixture, TimersDialogsAndSerialSettingsAsDesigned)
{
    TForm1& f = start();
    EXPECT_FALSE(f.Timer1->isActive());
    EXPECT_EQ(f.Timer1->interval(), 1000);
    // Timer2 runs at 100 ms from start and stops itself on its first tick. ReceiveHold is checked
    // as false once it has stopped.
    EXPECT_TRUE(f.Timer2->isActive());
    EXPECT_EQ(f.Timer2->interval(), 100);
    // Its first tick stops it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !f.Timer2->isActive(); }, test::PatienceMs));
    EXPECT_FALSE(f.ReceiveHold);

    // Filters are pipe-separated pairs of a label and a pattern.
    EXPECT_EQ(f.SaveDialog1.filter, QStringLiteral("*.ini|*.ini"));
    EXPECT_EQ(f.OpenDialog1.filter, QStringLiteral("*.ini|*.ini|所有文件|*.*"));
    EXPECT_EQ(f.SaveDialog1.kind, FileDialogRequest::Save);

    EXPECT_EQ(f.ZelCommDevice1->Baud(), br9600);
    EXPECT_EQ(f.ZelCommDevice1->ByteSize(), 8);
    EXPECT_EQ(f.ZelCommDevice1->Parity(), ptNoParity);
    EXPECT_EQ(f.ZelCommDevice1->StopBits(), sbOneStopBit);
    EXPECT_EQ(f.ZelCommDevice1->PackageInterval(), 50);
    EXPECT_FALSE(f.ZelCommDevice1->Active());
}

TEST_F(Form1Fixture, BannerIsDrawnUnscaledAtTheTopLeft)
{
    TForm1& f = start();
    const QPixmap banner = f.Image1->pixmap();
    // The pixmap is 689 by 73 inside an Image1 of 689 by 105. Unscaled and aligned top-left, it
    // leaves the lower strip empty.
    EXPECT_EQ(banner.size(), QSize(689, 73));
    EXPECT_FALSE(f.Image1->hasScaledContents());
    EXPECT_EQ(f.Image1->alignment(), Qt::AlignLeft | Qt::AlignTop);
}

TEST_F(Form1Fixture, StatusBarHasFourEmptyPanelsAndFollowsTheBottomEdge)
{
    TForm1& f = start();
    ASSERT_EQ(f.StatusBar1->PanelCount(), 4);
    const int widths[] = {100, 200, 200, 50};
    // Each label is 2 pixels narrower than its designed panel width. For example, the first panel
    // is designed at 100, so its label is 98.
    for (int i = 0; i < 4; ++i) {
        const auto* panel = f.StatusBar1->findChild<QLabel*>(QStringLiteral("Panel%1").arg(i));
        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(panel->width() + 2, widths[i]);
        EXPECT_EQ(panel->text(), QString());
    }
    const QWidget* client = f.centralWidget();
    const int narrower = client->width();
    f.resize(900, 700);
    // The layout follows once the resize has been handled.
    const auto alongTheBottom = [&] { return QRect(0, client->height() - 19, client->width(), 19); };
    // The resize is handled later, so the test waits. Checking the width against the earlier one
    // keeps a check of the old layout from passing.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return client->width() > narrower && f.StatusBar1->geometry() == alongTheBottom(); }, test::PatienceMs))
        << client->width() << " wide, status bar at " << f.StatusBar1->geometry().y();
    EXPECT_EQ(f.GroupBox1->geometry(), QRect(8, 77, 177, 185)); // others keep their place
}

TEST_F(Form1Fixture, MenuHasItsItemsAndNoAccelerators)
{
    TForm1& f = start();
    const QList<QAction*> menus = f.MainMenu1->actions();
    // There are three top-level menus: language, then N4's two items, then N7 with About.
    ASSERT_EQ(menus.size(), 3);
    EXPECT_EQ(f.N1->actions(), (QList<QAction*>{f.N2, f.N3, f.English1}));
    EXPECT_EQ(f.N4->actions(), (QList<QAction*>{f.N5, f.N6}));
    EXPECT_EQ(f.N7->actions(), QList<QAction*>{f.N8});
    // No item text carries '&', so none has a keyboard mnemonic.
    for (QAction* a : {f.N2, f.N3, f.English1, f.N5, f.N6, f.N8})
        EXPECT_FALSE(a->text().contains(u'&')) << a->objectName().toStdString();
}

// Tab walks the parameter page by group: serial rate, air rate, working
// channel, working mode, power level (although power level lies above mode).
TEST_F(Form1Fixture, TabOrderFollowsTheDesigner)
{
    TForm1& f = start();
    // The next control the tab key can reach, hidden ones included.
    const auto next = [](QWidget* w) {
        do
            w = w->nextInFocusChain();
        while (!(w->focusPolicy() & Qt::TabFocus) || !w->property("TabOrder").isValid());
        return w;
    };
    QList<QWidget*> order;
    QWidget* w = f.ComboBox6;
    // Collects 17 stops starting at ComboBox6.
    for (int i = 0; i < 17; ++i, w = next(w))
        order << w;
    const QList<QWidget*> expected{f.ComboBox6, f.Button3,  f.Button4,  f.ComboBox8, f.ComboBox7,
                                   f.Button5,   f.Button6,  f.Button7,  f.Button8,   f.Edit1,
                                   f.Button11,  f.Button12, f.ComboBox9, f.Edit3,
                                   f.Button25,  f.Button23, f.Button24};
    EXPECT_EQ(order, expected);

    // Transmit column, then receive column, then Read and Set.
    EXPECT_EQ(next(f.FindEdit("TxEdit16")), f.FindEdit("RxEdit1"));
    EXPECT_EQ(next(f.FindEdit("RxEdit16")), f.Button13);
    EXPECT_EQ(next(f.Button13), f.Button14);
    EXPECT_EQ(next(f.Button14), f.FindEdit("TxEdit17"));
}

} // namespace
} // namespace radioset
