// SPDX-License-Identifier: Apache-2.0
// The window started as radioset --factory: the factory page's tab is
// there to click, and its buttons, clicked with the mouse, put the page's
// frames on the line and dump what comes back in "RSSI:" lines.

#include "support/window_fixture.h"

#include <QFile>
#include <QTabBar>
#include <QTabWidget>

#include <vector>

namespace radioset {
namespace {

using test::Hex;
using test::Wire;
using test::WindowFixture;

class FactoryStart : public ::testing::Test, public WindowFixture {
protected:
    FactoryStart() : WindowFixture(Wire::VirtualLine, true)
    {
        // Readings only when the test sends them.
        module.setRssiInterval(600000);
        openPort();
    }

    QString memo() const { return form->Memo1->toPlainText(); }
};

TEST_F(FactoryStart, TheTabIsShownAndItsButtonsSendThePagesFrames)
{
    TForm1& w = f();
    QTabBar* tabs = w.PageControl1->tabBar();
    ASSERT_TRUE(w.PageControl1->isTabVisible(2));
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(2).center());
    ASSERT_EQ(w.PageControl1->currentWidget(), w.TabSheet3);

    const struct {
        QPushButton* button;
        const char* frame;
    } cases[] = {
        {w.Button9, "55 AA 03 67 00 00 6A"},  {w.Button10, "55 AA 03 69 00 00 6C"},
        {w.Button18, "55 AA 03 68 00 00 6B"}, {w.Button19, "55 AA 03 71 00 00 74"},
        {w.Button20, "55 AA 03 72 00 00 75"}, {w.Button21, "55 AA 03 51 0A 00 5E"},
        {w.Button22, "55 AA 03 52 0A 00 5F"}, {w.Button26, "55 AA 03 24 00 00 27"},
        {w.Button17, "55 AA 03 66 00 00 69"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.frame);
        const int before = static_cast<int>(module.receivedFrames().size());
        const int handled = packagesHandled;
        ASSERT_TRUE(c.button->isVisible());
        QTest::mouseClick(c.button, Qt::LeftButton);
        ASSERT_TRUE(waitForFrames(before + 1));
        EXPECT_EQ(module.receivedFrames().last().toHex(' ').toUpper(), QByteArray(c.frame));
        // Its answer handled before the next click: answers that ran into
        // one package after the receive test would all be dumped.
        ASSERT_TRUE(waitForPackages(handled + 1));
    }

    // The receive test's acknowledgement is dumped too, a line a byte; then
    // each byte of a package of its own is one line.
    EXPECT_EQ(memo(), QStringLiteral("RSSI:85\nRSSI:170\nRSSI:2\nRSSI:32\nRSSI:0\nRSSI:34"));
    const int handled = packagesHandled;
    module.sendRaw(Hex("01 02 BB"));
    ASSERT_TRUE(waitForPackages(handled + 1));
    EXPECT_TRUE(memo().endsWith(QLatin1String("RSSI:34\nRSSI:1\nRSSI:2\nRSSI:187"))) << memo().toStdString();

    // The channel set of the page, typed into its edit.
    w.Edit4->clear();
    QTest::keyClicks(w.Edit4, QStringLiteral("255"));
    const int before = static_cast<int>(module.receivedFrames().size());
    QTest::mouseClick(w.Button27, Qt::LeftButton);
    ASSERT_TRUE(waitForFrames(before + 1));
    EXPECT_EQ(module.receivedFrames().last().toHex(' ').toUpper(), QByteArray("55 AA 06 07 FF 00 00 00 01 0C"));
}

// The README's start of the window, and a plain one, as radioset's main
// takes them: the option leaves the command line Qt reads, and the window
// shows the tab only when it was there.
TEST(FactoryOption, TheReadmesFactoryStartShowsTheTabAndAPlainStartHidesIt)
{
    QFile readme(QStringLiteral(README_PATH));
    ASSERT_TRUE(readme.open(QIODevice::ReadOnly));
    QString example;
    for (const QString& line : QString::fromUtf8(readme.readAll()).split(u'\n'))
        if (line.trimmed().startsWith(QLatin1String("radioset --factory")))
            example = line.trimmed();
    ASSERT_FALSE(example.isEmpty()) << "no example start with --factory in the README";

    const struct {
        QStringList line;
        bool shown;
    } cases[] = {
        {example.split(u' '), true},
        {{"radioset", "-style", "fusion", "--factory"}, true},
        {{"radioset"}, false},
        {{"radioset", "-style", "fusion"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line.join(u' ').toStdString());
        std::vector<QByteArray> words;
        for (const QString& word : c.line)
            words.push_back(word.toUtf8());
        std::vector<char*> argv;
        for (QByteArray& word : words)
            argv.push_back(word.data());
        argv.push_back(nullptr);
        int argc = static_cast<int>(words.size());
        const bool factory = TakeFactoryOption(argc, argv.data());
        EXPECT_EQ(factory, c.shown);
        QStringList left;
        for (int i = 0; i < argc; ++i)
            left << QString::fromUtf8(argv[static_cast<std::size_t>(i)]);
        EXPECT_EQ(argv[static_cast<std::size_t>(argc)], nullptr);
        QStringList expected = c.line;
        expected.removeAll(QStringLiteral("--factory"));
        EXPECT_EQ(left, expected);

        test::MessageRecorder boxes;
        QTemporaryDir links;
        WindowEnvironment environment = test::TestWindowEnvironment(links.path(), {}, boxes);
        environment.factoryPage = factory;
        TForm1 window(std::move(environment));
        window.show();
        EXPECT_EQ(window.PageControl1->isTabVisible(2), c.shown);
        EXPECT_EQ(window.PageControl1->tabBar()->isTabEnabled(2), c.shown);
    }
}

} // namespace
} // namespace radioset
