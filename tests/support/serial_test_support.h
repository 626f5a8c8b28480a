// SPDX-License-Identifier: Apache-2.0
#pragma once

// Helpers every test shares: bytes written as values or as hexadecimal
// text, readable QString failures, the two wires a simulated module can sit
// behind, and waiting in a real event loop.

#include <QByteArray>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <ostream>
#include <string>

// gtest finds a printer by the argument's namespace; QString has none.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace radioset::test {

// A package as a list of byte values.
inline QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray out;
    for (int v : values)
        out.append(static_cast<char>(v));
    return out;
}

// A package as hexadecimal text, blanks allowed: "55 AA 03 23 00 00 26".
inline QByteArray Hex(const char* text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

// A frame the simulated module hears but never answers (its command is no
// request): sent behind other traffic, it shows once heard that all of that
// traffic has arrived.
inline const QByteArray& FenceMarker()
{
    static const QByteArray marker = Hex("55 AA 03 EE FE 01 EF");
    return marker;
}

// What carries the line between the program and the simulated module: an
// in-process virtual line, or a real pseudo-terminal.
enum class Wire { VirtualLine, Pty };

inline void PrintTo(Wire wire, std::ostream* os)
{
    *os << (wire == Wire::VirtualLine ? "virtual line" : "pty");
}

// The parameter's name in a test name: "VirtualLine" or "Pty".
inline std::string WireName(const ::testing::TestParamInfo<Wire>& info)
{
    return info.param == Wire::VirtualLine ? "VirtualLine" : "Pty";
}

// How long a wait on a condition goes on before the test gives up: far
// beyond what anything takes on a machine starved of CPU by other work. A
// test that passes never waits for it; it bounds how long a failing one
// takes to say so.
inline constexpr int PatienceMs = 30000;

// Runs the event loop until cond holds or timeoutMs passes; returns cond().
// (processEvents with a time limit never sleeps, so it would measure as CPU
// load; a real loop does.)
inline bool WaitFor(const std::function<bool()>& cond, int timeoutMs = PatienceMs)
{
    if (cond())
        return true;
    QEventLoop loop;
    QDeadlineTimer deadline(timeoutMs);
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (cond() || deadline.hasExpired())
            loop.quit();
    });
    poll.start(2);
    loop.exec();
    return cond();
}

// Runs the event loop for ms milliseconds.
inline void Spin(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

// Runs the event loop for `passes` turns, each of them handling what was
// posted before it and whatever descriptors and timers have ready by then.
// A fence for "nothing follows": what a handled event sets off in the loop
// (a notifier that keeps firing, an event that posts the next) has had its
// turns when this returns.
inline void TurnEventLoop(int passes = 3)
{
    QEventLoop loop;
    int left = passes;
    std::function<void()> turn;
    turn = [&] {
        if (--left <= 0)
            loop.quit();
        else
            QTimer::singleShot(0, &loop, turn);
    };
    QTimer::singleShot(0, &loop, turn);
    loop.exec();
}

// Counts, while it lives, the socket-notifier activations that the event
// loop of the main thread dispatches: a descriptor (a port, a connection)
// that became readable or writable. A port that keeps failing after its
// device has gone fires its notifier on every turn of the loop; a silent
// open port fires none.
class NotifierActivity : public QObject {
public:
    NotifierActivity() { QCoreApplication::instance()->installEventFilter(this); }
    ~NotifierActivity() override { QCoreApplication::instance()->removeEventFilter(this); }
    NotifierActivity(const NotifierActivity&) = delete;
    NotifierActivity& operator=(const NotifierActivity&) = delete;

    int count() const { return count_; }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::SockAct)
            ++count_;
        return false;
    }

private:
    int count_ = 0;
};

} // namespace radioset::test
