// SPDX-License-Identifier: Apache-2.0
#pragma once

// Request and answer over any byte transport (a serial port, the virtual
// line, a network port): send a request, take the first frame that answers
// it as soon as that frame is complete, resend after a time-out.
//
// Each call runs a local event loop until its answer, its time-out or the
// loss of the port; one session per transport, on the thread that owns the
// transport. Several ports work at once with one session each on its own
// thread.
//
// A plain acknowledgement answers many requests and names none. After a
// request was resent, answers to the earlier copies may still be on their
// way; the next request waits until they have come or can no longer come
// (the time its answer took, counted from the last copy), and drops them,
// so they are never taken for its own answer.

#include "core/base/exceptions.h"
#include "core/session/failure.h"
#include "core/protocol/decoder.h"
#include "core/protocol/line_settings.h"
#include "core/protocol/requests.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace radioset {

class SerialTransport;

enum class ExchangeStatus {
    Answered,
    NoAnswer,  // nothing came but silence
    BadAnswer, // bytes came, but no valid frame that answers the request
    PortLost,  // the port went away or is not open
};

struct ExchangeResult {
    ExchangeStatus status = ExchangeStatus::NoAnswer;
    std::optional<Response> response;
    int sends = 0;              // copies of the request sent
    std::uint64_t badBytes = 0; // bytes that formed no valid frame
    int otherFrames = 0;        // valid frames that were not the answer
    // Of badBytes, those of a frame that began well and never ended: the
    // module fell silent in the middle of its answer.
    std::uint64_t cutShortBytes = 0;
};

struct SessionOptions {
    int timeoutMs = 1000;
    int retries = 2;
};

class ModuleSession : public QObject {
    Q_OBJECT
public:
    ModuleSession(std::unique_ptr<SerialTransport> transport, SessionOptions options = {}, QObject* parent = nullptr);
    ~ModuleSession() override;

    const SessionOptions& options() const { return options_; }
    SerialTransport& transport() { return *transport_; }

    // Opens, or reopens at new settings; throws ECommError and leaves the
    // port closed when that fails. Whatever was received before is dropped.
    void open(const LineSettings& settings);
    void close();
    bool isOpen() const;

    // Sends `request` and waits for its answer, sending it again after each
    // time-out, `retries` more times at most (the session's by default).
    ExchangeResult exchange(const Request& request, std::optional<int> retries = {}, std::optional<int> timeoutMs = {});

    // The same, but anything other than an answer throws a Failure whose
    // cause names `what` and whose hint tells a wrong line setting from a
    // module that stopped in the middle of a run. Returns the answer.
    Response request(const Request& request, const QString& what, std::optional<int> retries = {});

    // From now on the bytes that arrive go to `sink` as they come, past the
    // frame cutter, starting with those that came after the last answer:
    // for what the module streams beside its frames (the receive test's
    // signal strength). Meanwhile no request can see its answer. An empty
    // sink gives the bytes back to requests.
    void divert(std::function<void(const QByteArray& bytes)> sink);

    // Called before each resend with the number of the copy about to go out
    // (2 for the first resend) and the number that may go out in all.
    std::function<void(int copy, int copies)> onResend;

    // Bytes put on the line and taken from it since construction.
    std::uint64_t bytesSent() const { return bytesSent_; }
    std::uint64_t bytesReceived() const { return bytesReceived_; }
    // Requests answered since construction.
    int answered() const { return answered_; }

private:
    struct Straggler; // answers still expected to copies already answered

    void onReadyRead();
    void drop();
    void settle();
    // Runs the event loop until done() holds, `deadlineMs` on clock_ passes,
    // or the port is lost.
    void waitUntil(qint64 deadlineMs, const std::function<bool()>& done);

    std::unique_ptr<SerialTransport> transport_;
    SessionOptions options_;
    FrameExtractor extractor_;
    QElapsedTimer clock_;
    bool lost_ = false;
    std::function<void()> wake_;
    std::function<void(const QByteArray&)> divert_;
    std::unique_ptr<Straggler> straggler_;
    std::uint64_t bytesSent_ = 0;
    std::uint64_t bytesReceived_ = 0;
    int answered_ = 0;
};

} // namespace radioset
