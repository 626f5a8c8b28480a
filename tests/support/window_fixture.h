// SPDX-License-Identifier: Apache-2.0
#pragma once

// A main window wired to a simulated module through the real serial layer:
// over an in-process virtual line (which carries parity and data bits and
// reports line errors when the two ends disagree), or over a real
// pseudo-terminal. The module is COM5 and the only port in the list.

#include "core/local/ports.h"
#include "sim/simulated_module.h"
#include "support/gui_test.h"
#include "support/serial_test_support.h"
#include "support/virtual_device_end.h"
#include "support/virtual_line.h"
#include "window/form/form1.h"
#include "window/texts/texts.h"

#include <QEvent>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <memory>

namespace radioset::test {

// The operator picks an item from a drop-down list (a change the window
// reacts to, unlike a selection made by code).
inline void pick(ComboBox* box, int index)
{
    box->setCurrentIndex(index);
    emit box->activated(index);
}

// Reports a line error to the window just ahead of the next package the
// component hands it, once armed: what the component does when an error
// and the end of a package come together. The hold it raises is fresh when
// that package is handled, however slowly the machine runs.
class LineErrorAhead : public QObject {
public:
    explicit LineErrorAhead(TForm1& w) : w_(w) { w_.ZelCommDevice1->installEventFilter(this); }

    void arm() { armed_ = true; }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        // The component hands over each notification in a queued call.
        if (armed_ && event->type() == QEvent::MetaCall && w_.ZelCommDevice1->PackagesWaiting() > 0) {
            armed_ = false;
            w_.ZelCommDevice1Package(w_.ZelCommDevice1, TZelCommDevice::NotifyLineError);
        }
        return false;
    }

private:
    TForm1& w_;
    bool armed_ = false;
};

// Holds each tick of the detection sweep (Timer1) back until what the
// attempt before it set off has played out: the module has taken in the
// request (heard it, or heard bytes at other settings), and the window has
// handled a package for every answer the module sent. Every setting then
// gets its answer before the sweep moves on, however slowly the machine
// runs; a tick that finds all played out runs on time. For sweeps in which
// every attempt puts a request on the line.
class SweepGate : public QObject {
public:
    SweepGate(TForm1& w, SimulatedModule& module, const int& packagesHandled)
        : w_(w), module_(module), packagesHandled_(packagesHandled), packagesBefore_(packagesHandled)
    {
        QObject::connect(&module_, &SimulatedModule::replied, this, [this] { ++replies_; });
        w_.Timer1->installEventFilter(this);
        QObject::connect(&poll_, &QTimer::timeout, this, [this] {
            if (held_ && ready()) {
                held_ = false;
                attempt();
                w_.Timer1Timer(w_.Timer1);
            }
        });
        poll_.start(5);
    }

    // The click's own attempt, which goes out before the first tick.
    void clicked() { attempt(); }

    // A further condition for letting a tick run.
    std::function<bool()> alsoWaitFor;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() != QEvent::Timer)
            return false;
        if (held_ || !ready()) {
            held_ = true;
            return true; // the poll runs it once ready
        }
        attempt();
        return false;
    }

private:
    qsizetype inputs() const { return module_.receivedFrames().size() + module_.mismatchedChunks(); }

    void attempt()
    {
        inputsAtAttempt_ = inputs();
        awaitingInput_ = true;
    }

    bool ready()
    {
        if (awaitingInput_ && inputs() > inputsAtAttempt_)
            awaitingInput_ = false;
        return !awaitingInput_ && packagesHandled_ - packagesBefore_ >= replies_ && (!alsoWaitFor || alsoWaitFor());
    }

    TForm1& w_;
    SimulatedModule& module_;
    const int& packagesHandled_;
    const int packagesBefore_;
    QTimer poll_;
    int replies_ = 0;
    qsizetype inputsAtAttempt_ = 0;
    bool awaitingInput_ = false;
    bool held_ = false;
};

// A window's environment under test: its ports in the test's own link
// folder (virtual lines reachable), a port list of its own, and its boxes
// recorded.
inline WindowEnvironment TestWindowEnvironment(const QString& linkFolder, const QStringList& portList,
                                               MessageRecorder& boxes)
{
    WindowEnvironment environment{PortsIn(linkFolder), RecordedDialogs(boxes)};
    environment.ports.portList = [portList] { return portList; };
    return environment;
}

class WindowFixture {
public:
    static constexpr int Port = 5;

    // `factoryPage`: started as radioset --factory starts it.
    explicit WindowFixture(Wire wire = Wire::VirtualLine, bool factoryPage = false)
    {
        if (wire == Wire::VirtualLine) {
            line = std::make_unique<VirtualLine>();
            line->publish(links.path(), Port);
            module.attach(std::make_unique<VirtualDeviceEnd>(*line));
        } else {
            module.attachPty(links.path(), Port);
        }
        WindowEnvironment environment = TestWindowEnvironment(links.path(), {PortName(Port)}, boxes);
        environment.factoryPage = factoryPage;
        form = std::make_unique<TForm1>(std::move(environment));
        // Connected after the window's own handler, so a count says that
        // the window has done with the package, routed or discarded.
        QObject::connect(form->ZelCommDevice1, &TZelCommDevice::OnPackage, form.get(), [this](int type) {
            if (type == TZelCommDevice::NotifyPackage)
                ++packagesHandled;
        });
        form->show();
    }

    ~WindowFixture()
    {
        form.reset();
        module.detach();
        line.reset();
    }

    WindowFixture(const WindowFixture&) = delete;
    WindowFixture& operator=(const WindowFixture&) = delete;

    TForm1& f() { return *form; }

    void openPort()
    {
        if (!form->ZelCommDevice1->Active())
            form->Button1->click();
        ASSERT_TRUE(form->ZelCommDevice1->Active()) << boxes.texts().join(" | ").toStdString();
    }

    // Waits until every byte the window has put on the line so far has
    // reached the module: a marker frame the module ignores goes out behind
    // them, and once it is heard, so is everything before it. The marker is
    // then taken out of the frames heard. False when it was not heard (the
    // port closed, or the line at other settings than the module's).
    bool fence(int ms = PatienceMs)
    {
        const QByteArray& marker = FenceMarker();
        if (!form->ZelCommDevice1->Active())
            return false;
        form->ZelCommDevice1->WritePackage(reinterpret_cast<const std::uint8_t*>(marker.constData()),
                                           static_cast<int>(marker.size()));
        const bool heard = QTest::qWaitFor([&] { return module.receivedFrames().contains(marker); }, ms);
        module.forgetReceived(marker);
        return heard;
    }

    // Waits until the module has heard `count` frames in all.
    bool waitForFrames(int count, int ms = PatienceMs)
    {
        return QTest::qWaitFor([&] { return module.receivedFrames().size() >= count; }, ms);
    }

    // Waits until the window has handled `count` received packages in all.
    bool waitForPackages(int count, int ms = PatienceMs)
    {
        return QTest::qWaitFor([&] { return packagesHandled >= count; }, ms);
    }

    QTemporaryDir links;
    MessageRecorder boxes;
    std::unique_ptr<VirtualLine> line;
    SimulatedModule module;
    std::unique_ptr<TForm1> form;
    // Received packages whose event the window has handled.
    int packagesHandled = 0;
};

} // namespace radioset::test
