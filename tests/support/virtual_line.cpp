// SPDX-License-Identifier: Apache-2.0
#include "support/virtual_line.h"

#include "core/base/exceptions.h"
#include "ends/device_end.h"

#include <QMetaObject>

#include <atomic>
#include <map>
#include <memory>

namespace radioset {

namespace {

// Every living line by its address: what the transports a test's port
// environment makes look up.
std::map<QString, VirtualLine*>& Lines()
{
    // The registry is a function-local static, so it exists before the first line registers
    // itself. Entries are raw pointers that each line's destructor erases, so a lookup finds only
    // lines still alive.
    static std::map<QString, VirtualLine*> lines;
    return lines;
}

std::atomic<int> nextLineNumber{1};

} // namespace

LineEnd::LineEnd(VirtualLine* line) : QObject(nullptr), line_(line) {}

void LineEnd::setOpen(bool open)
{
    // Opening an open end, or closing a closed one, changes nothing and emits nothing. The
    // generation stays put, so deliveries already queued still arrive.
    if (open_ == open)
        return;
    open_ = open;
    // Bytes in flight belong to the session they were sent in.
    ++generation_;
    // The new session starts with an empty buffer and no writes pending. Queued deliveries and
    // notices from the old session fail their generation checks and are dropped.
    rx_.clear();
    inFlight_ = 0;
    emit openedChanged(open);
}

void LineEnd::write(const QByteArray& bytes)
{
    // A closed end sends nothing, and an empty write queues neither a delivery nor an allWritten
    // notice.
    if (!open_ || bytes.isEmpty())
        return;
    LineEnd* peer = peer_;
    // Garbling is decided once, when the bytes are written. If the host end holds 9600 and the
    // device end 19200, this write arrives garbled even if the settings match by the time it is
    // delivered.
    const bool garbled = !(settings_ == peer->settings_);
    if (peer->open_) {
        // This ties the delivery to the peer's current session. If the peer closes and reopens
        // before the event loop runs the call, the generations differ and the bytes are dropped.
        const std::uint64_t generation = peer->generation_;
        QMetaObject::invokeMethod(
            peer,
            [peer, bytes, garbled, generation] {
                if (peer->open_ && peer->generation_ == generation)
                    peer->deliver(bytes, garbled);
            },
            Qt::QueuedConnection);
    }
    // One notice when the last of a burst of writes has gone, as a port
    // reports its transmit queue running empty.
    ++inFlight_;
    // Each write queues its own completion, and only the one that brings inFlight_ back to zero
    // emits. Three writes in a row yield one allWritten, after the third.
    const std::uint64_t ownGeneration = generation_;
    QMetaObject::invokeMethod(
        this,
        [this, ownGeneration] {
            // setOpen may have reset the count to zero while completions from the old session were
            // still queued; this keeps it from going negative.
            if (inFlight_ > 0)
                --inFlight_;
            if (open_ && generation_ == ownGeneration && inFlight_ == 0)
                emit allWritten();
        },
        Qt::QueuedConnection);
}

void LineEnd::deliver(const QByteArray& bytes, bool garbled)
{
    // Each byte is mapped through GarbledByte, so the length stays as sent. A garbled write counts
    // as one line error, however many bytes it carried.
    if (garbled) {
        ++lineErrors_;
        QByteArray noise = bytes;
        for (char& c : noise)
            c = static_cast<char>(GarbledByte(static_cast<std::uint8_t>(c)));
        rx_.append(noise);
    } else {
        rx_.append(bytes);
    }
    emit readyRead();
}

QByteArray LineEnd::readAll()
{
    QByteArray bytes;
    // The whole buffer is handed over and rx_ is left empty, so each received byte is returned by
    // exactly one readAll.
    bytes.swap(rx_);
    return bytes;
}

VirtualLine::VirtualLine(QObject* parent)
    : QObject(parent), host_(this), device_(this), address_(QStringLiteral("virtual://line%1").arg(nextLineNumber++))
{
    Lines()[address_] = this;
    // write uses peer_ directly, so both ends are wired here before anything can write.
    host_.peer_ = &device_;
    device_.peer_ = &host_;
    // The module side listens as long as the line exists.
    device_.setOpen(true);
}

VirtualLine::~VirtualLine()
{
    // By the time cutOff handlers run, the line is already unreachable at its address and at its
    // published port.
    unpublish();
    Lines().erase(address_);
    cut();
}

void VirtualLine::publish(const QString& linkFolder, int portNo)
{
    // Any earlier publication is withdrawn first, so a line holds at most one port. A portNo below
    // 1 leaves it unpublished, and portNo() returns 0.
    unpublish();
    if (portNo < 1)
        return;
    published_ = PublishedPort::Address(linkFolder, portNo, address_);
    portNo_ = portNo;
}

void VirtualLine::unpublish()
{
    published_.withdraw();
    portNo_ = 0;
}

void VirtualLine::cut()
{
    // Only an open host end raises cutOff; cutting a line nobody has opened does nothing.
    if (host_.isOpen())
        emit cutOff();
}

VirtualLine* VirtualLine::at(const QString& address)
{
    const auto& lines = Lines();
    // The address is trimmed first, so one read from a port file with a trailing newline still
    // matches. An unknown address gives nullptr.
    const auto it = lines.find(address.trimmed());
    return it == lines.end() ? nullptr : it->second;
}

VirtualPortTransport::VirtualPortTransport(VirtualLine& line, QObject* parent) : SerialTransport(parent), line_(&line)
{
    LineEnd& host = line.host();
    // Signals are forwarded only while this transport holds the port. A second transport on the
    // same line, whose open failed, stays silent.
    connect(&host, &LineEnd::readyRead, this, [this] {
        if (open_)
            emit readyRead();
    });
    connect(&host, &LineEnd::allWritten, this, [this] {
        if (open_)
            emit allWritten();
    });
    connect(&line, &VirtualLine::cutOff, this, [this] {
        if (!open_)
            return;
        // The transport closes before emitting lost, so listeners already see isOpen() as false.
        close();
        emit lost();
    });
}

VirtualPortTransport::~VirtualPortTransport()
{
    close();
}

void VirtualPortTransport::open(const LineSettings& settings)
{
    if (open_)
        return;
    // One look at the weak pointer: the line cannot go away while we open.
    VirtualLine* line = line_.data();
    if (!line)
        throw OpenFailure(QStringLiteral("the port does not exist (is the adapter plugged in?)"));
    LineEnd& host = line->host();
    // The host end is exclusive: a second open while another transport holds it fails with the
    // port-in-use cause.
    if (host.isOpen())
        throw OpenFailure(PortInUseCause());
    // Same rule as a Linux port.
    CheckLineSettings(settings);
    // The settings are stored before the end opens, so the first write is already judged against
    // them.
    host.setSettings(settings);
    host.setOpen(true);
    open_ = true;
    // Later counts are relative to this baseline: 4 errors before opening and 6 now make
    // lineErrorCount() return 2.
    errorsAtOpen_ = host.lineErrorCount();
}

void VirtualPortTransport::close()
{
    if (!open_)
        return;
    open_ = false;
    // If the line is already gone, only the local flag is cleared.
    if (line_)
        line_->host().setOpen(false);
}

bool VirtualPortTransport::isOpen() const
{
    return open_;
}

void VirtualPortTransport::write(const QByteArray& bytes)
{
    if (open_ && line_)
        line_->host().write(bytes);
}

QByteArray VirtualPortTransport::readAll()
{
    VirtualLine* line = line_.data();
    return open_ && line ? line->host().readAll() : QByteArray();
}

std::uint64_t VirtualPortTransport::lineErrorCount()
{
    VirtualLine* line = line_.data();
    return open_ && line ? line->host().lineErrorCount() - errorsAtOpen_ : 0;
}

void AddVirtualLines(TransportRegistry& registry)
{
    registry.add({QStringLiteral("virtual"), QString(), {}, [](const QString& address) {
                      VirtualLine* line = VirtualLine::at(address);
                      // An address with no living line yields nullptr rather than a transport.
                      return line ? std::make_unique<VirtualPortTransport>(*line) : nullptr;
                  }});
}

namespace test {

PortEnvironment PortsIn(const QString& linkFolder)
{
    PortEnvironment ports(linkFolder);
    AddVirtualLines(ports.transports);
    return ports;
}

} // namespace test

} // namespace radioset
