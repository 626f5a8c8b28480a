// SPDX-License-Identifier: Apache-2.0
#include "core/serial/virtual_line.h"

#include "core/base/exceptions.h"

#include <QMetaObject>

#include <map>

namespace radioset {

namespace {

// Published lines by port number, as raw pointers; each line removes its own entry when it is
// destroyed.
std::map<int, VirtualLine*>& Registry()
{
    static std::map<int, VirtualLine*> lines;
    return lines;
}

} // namespace

// There is no QObject parent: the VirtualLine holds both ends as members.
LineEnd::LineEnd(VirtualLine* line) : QObject(nullptr), line_(line) {}

void LineEnd::setOpen(bool open)
{
    // Returning on an unchanged state means the generation, the received bytes and the in-flight
    // count are reset only on a real open or close.
    if (open_ == open)
        return;
    open_ = open;
    // Bytes in flight belong to the session they were sent in.
    ++generation_;
    rx_.clear();
    inFlight_ = 0;
    emit openedChanged(open);
}

void LineEnd::write(const QByteArray& bytes)
{
    if (!open_ || bytes.isEmpty())
        return;
    LineEnd* peer = peer_;
    // Whether the bytes arrive garbled is decided when they are sent, from both ends' settings at
    // that moment.
    const bool garbled = !(settings_ == peer->settings_);
    if (peer->open_) {
        // The peer's generation is captured now, so bytes still queued when the peer closes or
        // reopens are dropped instead of reaching its next session. A closed peer gets nothing,
        // but the write still counts toward allWritten.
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
    const std::uint64_t ownGeneration = generation_;
    QMetaObject::invokeMethod(
        this,
        [this, ownGeneration] {
            // The count never goes below zero, and only the current session's last pending write
            // emits: three writes in a row raise it to 3, and only the third callback sees 0 and
            // emits.
            if (inFlight_ > 0)
                --inFlight_;
            if (open_ && generation_ == ownGeneration && inFlight_ == 0)
                emit allWritten();
        },
        Qt::QueuedConnection);
}

void LineEnd::deliver(const QByteArray& bytes, bool garbled)
{
    // A garbled delivery counts as one line error, however many bytes it holds.
    if (garbled) {
        ++lineErrors_;
        QByteArray noise = bytes;
        for (char& c : noise)
            c = static_cast<char>(VirtualLine::Garble(static_cast<std::uint8_t>(c)));
        rx_.append(noise);
    } else {
        rx_.append(bytes);
    }
    emit readyRead();
}

QByteArray LineEnd::readAll()
{
    QByteArray bytes;
    // The swap hands the buffer over and leaves rx_ empty for the next delivery.
    bytes.swap(rx_);
    return bytes;
}

// The two ends are linked as each other's peer before the device end opens.
VirtualLine::VirtualLine(QObject* parent) : QObject(parent), host_(this), device_(this)
{
    host_.peer_ = &device_;
    device_.peer_ = &host_;
    // The module side listens as long as the line exists.
    device_.setOpen(true);
}

VirtualLine::~VirtualLine()
{
    // The port number stops resolving first; then an open host side is told it has been cut off.
    unpublish();
    cut();
}

void VirtualLine::publish(int portNo)
{
    // Publishing again moves the line to the new number, and numbers below 1 leave it unpublished.
    // If another line held the number, its entry is overwritten.
    unpublish();
    if (portNo < 1)
        return;
    Registry()[portNo] = this;
    portNo_ = portNo;
}

void VirtualLine::unpublish()
{
    auto& lines = Registry();
    auto it = lines.find(portNo_);
    // An entry is erased only while it still points to this line, so a line that lost its number
    // to another leaves that other line published.
    if (it != lines.end() && it->second == this)
        lines.erase(it);
    portNo_ = 0;
}

void VirtualLine::cut()
{
    if (host_.isOpen())
        emit cutOff();
}

VirtualLine* VirtualLine::published(int portNo)
{
    auto& lines = Registry();
    auto it = lines.find(portNo);
    return it == lines.end() ? nullptr : it->second;
}

// Example: 0x41 shifts to 0x20, and the forced high bit makes it 0xA0.
std::uint8_t VirtualLine::Garble(std::uint8_t byte)
{
    // A start bit found inside the character: everything shifts and the high
    // bit reads as the idle level.
    return static_cast<std::uint8_t>((byte >> 1) | 0x80);
}

VirtualPortTransport::VirtualPortTransport(VirtualLine& line, QObject* parent) : SerialTransport(parent), line_(&line)
{
    LineEnd& host = line.host();
    // The host end's signals are passed on only while this transport has the line open.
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
        // The transport closes before lost is emitted, so handlers see it already closed.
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
    // Every check happens before the host end is touched, so a refused open leaves the line as it
    // was. The error count is noted last, as the baseline for lineErrorCount.
    if (open_)
        return;
    // One look at the weak pointer: the line cannot go away while we open.
    VirtualLine* line = line_.data();
    if (!line)
        throw OpenFailure(QStringLiteral("the port does not exist (is the adapter plugged in?)"));
    LineEnd& host = line->host();
    if (host.isOpen())
        throw OpenFailure(PortInUseCause());
    // Same rule as a Linux port.
    CheckLineSettings(settings);
    host.setSettings(settings);
    host.setOpen(true);
    open_ = true;
    errorsAtOpen_ = host.lineErrorCount();
}

void VirtualPortTransport::close()
{
    if (!open_)
        return;
    // If the line is already gone, only the flag is cleared.
    open_ = false;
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
    // Errors since this open: 4 at open and 7 now gives 3.
    return open_ && line ? line->host().lineErrorCount() - errorsAtOpen_ : 0;
}

} // namespace radioset
