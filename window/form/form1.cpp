// SPDX-License-Identifier: Apache-2.0
#include "window/form/form1.h"

#include "core/protocol/line_table.h"
#include "core/comm/port_list.h"
#include "core/local/ports.h"
#include "window/form/detection.h"
#include "window/form/dispatch.h"
#include "window/form/factory_commands.h"
#include "window/form/language_switch.h"
#include "window/form/parameter_commands.h"
#include "window/form/plan_file.h"
#include "window/form/serial_link.h"
#include "window/form/transfer.h"
#include "window/texts/texts.h"

#include <QAction>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QTabWidget>
#include <QTimer>

#include <algorithm>
#include <cstring>
#include <utility>

namespace radioset {

// The list is built on the first call from SweepLabel(i) for each i below kSweepSettingCount, and
// every later call returns the same list. A position in it is therefore a sweep index, which is
// how logAttempt picks the memo line for f.SweepIndex.
const QStringList& SweepLabels()
{
    // A function-local static set by an immediately invoked lambda: C++ runs the lambda exactly
    // once, even when calls race, and the reference stays valid until the program ends.
    static const QStringList labels = [] {
        QStringList built;
        for (int i = 0; i < kSweepSettingCount; ++i)
            built << SweepLabel(i);
        return built;
    }();
    return labels;
}

namespace {
// Built with the unit, before the window exists.
[[maybe_unused]] const QStringList& sweepLabelsAtLoad = SweepLabels();
} // namespace

// Wraps a handler that takes only the sender. The lambda captures the sender and the member
// pointer and runs the handler inside Prompts.Guard, so every connected handler gets the same
// treatment by Guard. Any arguments the signal carries, such as clicked's checked flag, are
// dropped.
template <class Sender, class Signal>
void TForm1::Connect(Sender* sender, Signal signal, void (TForm1::*handler)(QObject*))
{
    connect(sender, signal, this, [this, sender, handler] { Prompts.Guard([&] { (this->*handler)(sender); }); });
}

// The same wrapping for handlers that also take the signal's int argument, as the comm device's
// package and notify signals pass it.
template <class Sender, class Signal>
void TForm1::Connect(Sender* sender, Signal signal, void (TForm1::*handler)(QObject*, int))
{
    connect(sender, signal, this, [this, sender, handler](int code) {
        Prompts.Guard([&] { (this->*handler)(sender, code); });
    });
}

// Removes every occurrence of --factory, not just the first, and shifts the later arguments down.
// For example, argc 3 with {prog, --factory, -style} becomes argc 2 with {prog, -style}.
bool TakeFactoryOption(int& argc, char** argv)
{
    bool found = false;
    // Index 0 holds the program's path and is never taken as the option.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--factory") != 0)
            continue;
        found = true;
        // argv[argc] is the null pointer, and stays the last.
        std::copy(argv + i + 1, argv + argc + 1, argv + i);
        --argc;
        // Stepping back makes the loop look at index i again, which now holds the argument that
        // followed, so two --factory in a row are both removed.
        --i;
    }
    return found;
}

// Members are initialised in declaration order, not list order; Prompts is declared before ports_
// and factoryPage_. CreateControls needs ports_ already set because the comm device is built from
// it. Handlers are connected only after every control exists, so the designed selections and
// checks made in CreateControls reach no handler.
TForm1::TForm1(DesignTimeOnly, WindowEnvironment environment, QWidget* owner)
    : QMainWindow(owner), Prompts(std::move(environment.dialogs)), ports_(std::move(environment.ports)),
      factoryPage_(environment.factoryPage)
{
    CreateControls();
    ConnectHandlers();
}

// Delegates to the design-time constructor and then runs Startup. A test that passes
// DesignTimeOnly gets the bare designed window without the port scan and the language switch.
TForm1::TForm1(WindowEnvironment environment, QWidget* owner) : TForm1(DesignTimeOnly{}, std::move(environment), owner)
{
    Startup();
}

TForm1::~TForm1() = default;

void TForm1::ConnectHandlers()
{
    // The filter lets eventFilter see ClientArea's resizes and move the status bar.
    ClientArea->installEventFilter(this);
    Connect(N2, &QAction::triggered, &TForm1::N2Click);
    Connect(N3, &QAction::triggered, &TForm1::N3Click);
    Connect(English1, &QAction::triggered, &TForm1::English1Click);
    Connect(N8, &QAction::triggered, &TForm1::N8Click);
    Connect(Timer2, &QTimer::timeout, &TForm1::Timer2Timer);
    Connect(Button1, &QPushButton::clicked, &TForm1::Button1Click);
    Connect(ComboBox1, &ComboBox::Change, &TForm1::ComboBox1Change);
    // All four line-setting lists share one handler, so a change to any of them reopens the port
    // with the new settings.
    for (ComboBox* lineSetting : {ComboBox2, ComboBox3, ComboBox4, ComboBox5})
        Connect(lineSetting, &ComboBox::Change, &TForm1::ComboBox2Change);
    Connect(ZelCommDevice1, &TZelCommDevice::OnPackage, &TForm1::ZelCommDevice1Package);
    Connect(ZelCommDevice1, &TZelCommDevice::OnCommNotify, &TForm1::ZelCommDevice1CommNotify);
    Connect(Button2, &QPushButton::clicked, &TForm1::Button2Click);
    Connect(Timer1, &QTimer::timeout, &TForm1::Timer1Timer);
    // Each pair gets its own guarded connection on clicked, made by the loop below.
    const std::pair<QPushButton*, void (TForm1::*)(QObject*)> buttons[] = {
        {Button3, &TForm1::Button3Click},   {Button4, &TForm1::Button4Click},   {Button5, &TForm1::Button5Click},
        {Button6, &TForm1::Button6Click},   {Button7, &TForm1::Button7Click},   {Button8, &TForm1::Button8Click},
        {Button23, &TForm1::Button23Click}, {Button24, &TForm1::Button24Click}, {Button12, &TForm1::Button12Click},
        {Button25, &TForm1::Button25Click}, {Button9, &TForm1::Button9Click},   {Button10, &TForm1::Button10Click},
        {Button17, &TForm1::Button17Click}, {Button18, &TForm1::Button18Click}, {Button19, &TForm1::Button19Click},
        {Button20, &TForm1::Button20Click}, {Button21, &TForm1::Button21Click}, {Button22, &TForm1::Button22Click},
        {Button26, &TForm1::Button26Click}, {Button27, &TForm1::Button27Click}, {Button13, &TForm1::Button13Click},
        {Button14, &TForm1::Button14Click}, {Button15, &TForm1::Button15Click}, {Button16, &TForm1::Button16Click},
    };
    for (const auto& [button, handler] : buttons)
        Connect(button, &QPushButton::clicked, handler);
    Connect(ComboBox9, &ComboBox::Change, &TForm1::ComboBox9Change);
    Connect(N5, &QAction::triggered, &TForm1::N5Click);
    Connect(N6, &QAction::triggered, &TForm1::N6Click);
    // A port that vanished is already closed; the caption must say so.
    connect(ZelCommDevice1, &TZelCommDevice::PortLost, this, [this] { Prompts.Guard([this] { ClosePort(*this); }); });
    connect(ZelCommDevice1, &TZelCommDevice::Opened, this, [this] { Prompts.Guard([this] { PortOpened(*this); }); });
    connect(ZelCommDevice1, &TZelCommDevice::OpenFailed, this, [this](const ECommError& failure) {
        Prompts.Guard([this, &failure] { PortOpenFailed(*this, failure); });
    });
}

// Takes a snapshot of the ports the environment reports and fills the port list from it. With no
// port, the box is shown before ApplyLanguage runs, so it reads in languageIndex_'s initial
// language. Otherwise the device is pointed at the first port's number. The interface is switched
// to English last.
void TForm1::Startup()
{
    const TCommSerialPortInfo ports(ports_);
    ComboBox1->clear();
    ComboBox1->addItems(ports.Names());
    // -1 leaves the list with no selection when there is no port.
    ComboBox1->setCurrentIndex(ports.Count() > 0 ? 0 : -1);
    if (ports.Count() == 0)
        Prompts.ShowMessage(LocalizedText(StrNoComPort, LanguageIndex()));
    else
        ZelCommDevice1->SetPortNo(PortNo(ComboBox1->currentText()));
    ApplyLanguage(*this, 2);
}

void TForm1::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // Only a show the application asks for, such as show() from main, runs FormShow. Spontaneous
    // shows come from the window system, for example a restore after minimising.
    if (!event->spontaneous())
        Prompts.Guard([this] { FormShow(this); });
}

bool TForm1::eventFilter(QObject* watched, QEvent* event)
{
    // Controls keep their place when the window is resized; only the status
    // bar follows the bottom edge over the full width.
    if (watched == ClientArea && event->type() == QEvent::Resize)
        StatusBar1->setGeometry(0, ClientArea->height() - 19, ClientArea->width(), 19);
    // The base call returns without filtering, so the resize still reaches ClientArea.
    return QMainWindow::eventFilter(watched, event);
}

void TForm1::FormShow(QObject*)
{
    // The factory page's tests make the module transmit: unless the start
    // asked for it, no gesture of the operator may bring it up.
    if (!factoryPage_)
        HidePageForGood(PageControl1, TabSheet3);
    // Edit1's designed text "1" is cleared, so the channel field is empty once the window is
    // shown.
    Edit1->setText(QString());
}

void TForm1::N8Click(QObject*)
{
    Prompts.ShowMessage(QStringLiteral("Beta Ver:1.03"));
}

// The three language items act as a radio group by hand: each click checks its own item and
// unchecks the other two, then ApplyLanguage switches to index 0, 1 or 2.
void TForm1::N2Click(QObject*)
{
    N2->setChecked(true);
    N3->setChecked(false);
    English1->setChecked(false);
    ApplyLanguage(*this, 0);
}

void TForm1::N3Click(QObject*)
{
    N2->setChecked(false);
    N3->setChecked(true);
    English1->setChecked(false);
    ApplyLanguage(*this, 1);
}

void TForm1::English1Click(QObject*)
{
    English1->setChecked(true);
    N3->setChecked(false);
    N2->setChecked(false);
    ApplyLanguage(*this, 2);
}

// Ends the receive hold. ReceivePackage restarts Timer2 at 300 ms on every notification, so this
// runs only after 300 ms without one. Stopping the timer keeps it quiet until the next
// notification.
void TForm1::Timer2Timer(QObject*)
{
    ReceiveHold = false;
    Timer2->stop();
}

void TForm1::Button1Click(QObject*)
{
    // One button both closes an active port and opens a closed one with the current list settings.
    if (ZelCommDevice1->Active())
        ClosePort(*this);
    else
        OpenPortFromSettings(*this);
}

void TForm1::ComboBox1Change(QObject*)
{
    // Any change of port closes the current one first; this handler itself opens nothing. With no
    // item selected, PortNo is given an empty text.
    ClosePort(*this);
    const int index = ComboBox1->currentIndex();
    ZelCommDevice1->SetPortNo(PortNo(index >= 0 ? ComboBox1->itemText(index) : QString()));
}

void TForm1::ComboBox2Change(QObject*)
{
    // Closing before opening makes a change of rate, data bits, parity or stop bits take effect at
    // once. DetectionTick takes the same close-then-open path.
    ClosePort(*this);
    OpenPortFromSettings(*this);
}

void TForm1::ZelCommDevice1CommNotify(QObject*, int)
{
    // Line errors are acted on through the package event only.
}

void TForm1::ZelCommDevice1Package(QObject*, int NotifyType)
{
    ReceivePackage(*this, NotifyType);
}

// Detection.
void TForm1::Button2Click(QObject*) { StartDetection(*this); }
// Each timeout of Timer1 is one step of the detection sweep; StartDetection sets its interval.
void TForm1::Timer1Timer(QObject*) { DetectionTick(*this); }

// Parameter page. The serial rate has no read command: its Read button is
// hidden and does nothing.
void TForm1::Button3Click(QObject*) {}
void TForm1::Button4Click(QObject*) { SetSerialRate(*this); }
void TForm1::Button5Click(QObject*) { ReadAirRate(*this); }
void TForm1::Button6Click(QObject*) { SetAirRate(*this); }
// The parameter page's channel field is Edit1; the factory page's Button26 and Button27 pass Edit4
// to the same two functions.
void TForm1::Button7Click(QObject*) { ReadChannel(*this, Edit1); }
void TForm1::Button8Click(QObject*) { SetChannel(*this, Edit1); }
void TForm1::Button23Click(QObject*) { ReadPower(*this); }
void TForm1::Button24Click(QObject*) { SetPower(*this); }
void TForm1::Button12Click(QObject*) { SetWorkMode(*this); }
// Runs on every change of the work-mode list, not on a button.
void TForm1::ComboBox9Change(QObject*) { WorkModeChanged(*this); }
void TForm1::Button25Click(QObject*) { SetFrameHead(*this); }

// Factory page.
void TForm1::Button9Click(QObject*) { StartCarrierTest(*this); }
void TForm1::Button10Click(QObject*) { StartZeroOneTest(*this); }
void TForm1::Button17Click(QObject*) { StartRxTest(*this); }
void TForm1::Button18Click(QObject*) { StopTest(*this); }
void TForm1::Button19Click(QObject*) { TrimUpFine(*this); }
void TForm1::Button20Click(QObject*) { TrimDownFine(*this); }
void TForm1::Button21Click(QObject*) { TrimUpCoarse(*this); }
void TForm1::Button22Click(QObject*) { TrimDownCoarse(*this); }
void TForm1::Button26Click(QObject*) { ReadChannel(*this, Edit4); }
void TForm1::Button27Click(QObject*) { SetChannel(*this, Edit4); }

// Frequency page and plan file.
void TForm1::Button13Click(QObject*) { StartFrequencyRead(*this, 1); }
void TForm1::Button14Click(QObject*) { StartFrequencyWrite(*this, 1); }
void TForm1::Button15Click(QObject*) { StartFrequencyRead(*this, 17); }
void TForm1::Button16Click(QObject*) { StartFrequencyWrite(*this, 17); }
void TForm1::N5Click(QObject*) { SavePlan(*this); }
void TForm1::N6Click(QObject*) { LoadPlan(*this); }

QLineEdit* TForm1::FindEdit(const QString& name) const
{
    // findChild searches all descendants, so edits inside the frequency page's group boxes are
    // found from ClientArea. It returns null when no object has that name.
    return ClientArea->findChild<QLineEdit*>(name);
}

} // namespace radioset
