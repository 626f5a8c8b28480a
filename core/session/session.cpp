// SPDX-License-Identifier: Apache-2.0
#include "core/session/session.h"

#include "core/link/transport.h"

#include <QEventLoop>
#include <QTimer>

#include <algorithm>

namespace radioset {

// The request whose answers are still due, how many are due, and the time on clock_ after which
// they can no longer come.
struct ModuleSession::Straggler {
    Request request;
    int remaining = 0;
    qint64 untilMs = 0;
};

namespace {

// "1 request", "3 requests".
QString Counted(std::uint64_t n, const char* one, const char* many)
{
    // Only exactly 1 takes the singular, so 0 gives "0 requests".
    return QStringLiteral("%1 %2").arg(n).arg(QLatin1String(n == 1 ? one : many));
}

// What the session has seen tells a wrong line setting, which garbles or
// silences every answer from the first, from a module that stopped in the
// middle of a run.
QString HintFor(const ExchangeResult& r, int answeredBefore)
{
    switch (r.status) {
    case ExchangeStatus::PortLost:
        return QStringLiteral("the port closed under the run: an adapter unplugged, a module without power, or a "
                              "network port's server hanging up");
    case ExchangeStatus::NoAnswer:
        if (answeredBefore > 0)
            return QStringLiteral("the module answered %1, then fell silent: it may have lost power or been reset")
                .arg(Counted(static_cast<std::uint64_t>(answeredBefore), "request", "requests"));
        return QStringLiteral("nothing came back: check that the module is powered and on this port, and find its "
                              "line setting with radioset-cli detect");
    case ExchangeStatus::BadAnswer:
        // Example: a six-byte frame that began well and then stopped gives cutShortBytes 6,
        // badBytes 6 and no other frames, so the hint is a module that fell silent, not a wrong
        // line setting.
        if (r.cutShortBytes > 0 && r.badBytes == r.cutShortBytes && r.otherFrames == 0)
            return QStringLiteral("the module fell silent in the middle of its answer: it may have lost power or "
                                  "been reset; a wrong line setting garbles answers instead");
        if (answeredBefore > 0)
            return QStringLiteral("the module answered %1 well before: noise on the line or a loose cable rather "
                                  "than a wrong line setting")
                .arg(Counted(static_cast<std::uint64_t>(answeredBefore), "request", "requests"));
        return QStringLiteral("often a wrong baud rate or parity: find the module's line setting with radioset-cli "
                              "detect");
    case ExchangeStatus::Answered:
        break;
    }
    return {};
}

} // namespace

ModuleSession::ModuleSession(std::unique_ptr<SerialTransport> transport, SessionOptions options, QObject* parent)
    : QObject(parent), transport_(std::move(transport)), options_(options)
{
    // All deadlines in this class are milliseconds on this clock.
    clock_.start();
    connect(transport_.get(), &SerialTransport::readyRead, this, &ModuleSession::onReadyRead);
    connect(transport_.get(), &SerialTransport::lost, this, [this] {
        // Loss is latched here and wakes any wait, so waitUntil returns at once and isOpen reports
        // false until the next open.
        lost_ = true;
        if (wake_)
            wake_();
    });
}

ModuleSession::~ModuleSession() = default;

void ModuleSession::open(const LineSettings& settings)
{
    // A network port changes its settings within its connection.
    if (isOpen() && transport_->reconfigure(settings)) {
        straggler_.reset();
        drop();
        return;
    }
    transport_->close();
    // lost_ is cleared before the open, so if open throws, the port is left closed with no loss
    // flag set.
    lost_ = false;
    straggler_.reset();
    transport_->open(settings);
    drop();
}

void ModuleSession::close()
{
    transport_->close();
    straggler_.reset();
    // Unframed bytes are thrown away, while the byte counters keep their totals.
    extractor_.clear();
}

bool ModuleSession::isOpen() const
{
    // A latched loss wins over a transport that still reports itself open.
    return !lost_ && transport_->isOpen();
}

void ModuleSession::onReadyRead()
{
    const QByteArray bytes = transport_->readAll();
    bytesReceived_ += static_cast<std::uint64_t>(bytes.size());
    // Diverted bytes skip both the frame cutter and wake_, so a waiting request sees none of them.
    if (divert_) {
        divert_(bytes);
        return;
    }
    extractor_.push(bytes);
    if (wake_)
        wake_();
}

void ModuleSession::divert(std::function<void(const QByteArray& bytes)> sink)
{
    divert_ = std::move(sink);
    if (!divert_)
        return;
    // Bytes already taken in but not yet cut into frames go to the sink first, so none are lost in
    // the switch.
    if (const QByteArray rest = extractor_.takeRest(); !rest.isEmpty())
        divert_(rest);
}

void ModuleSession::drop()
{
    // Any bytes not yet read are taken and thrown away, but still counted as received.
    if (transport_->isOpen()) {
        const QByteArray bytes = transport_->readAll();
        bytesReceived_ += static_cast<std::uint64_t>(bytes.size());
    }
    extractor_.clear();
}

void ModuleSession::waitUntil(qint64 deadlineMs, const std::function<bool()>& done)
{
    // The wait returns at once if the condition already holds, the port is lost, or the deadline
    // has passed.
    if (done() || lost_)
        return;
    const qint64 left = deadlineMs - clock_.elapsed();
    if (left <= 0)
        return;
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    // Each arrival or loss checks the condition again. wake_ refers to the local loop by
    // reference, so it is cleared right after exec returns.
    wake_ = [&] {
        if (lost_ || done())
            loop.quit();
    };
    constexpr qint64 kLongestWaitMs = qint64{24} * 3600 * 1000;
    // QTimer takes an int number of milliseconds, so the wait is capped at a day.
    timer.start(static_cast<int>(std::min(left, kLongestWaitMs)));
    loop.exec();
    wake_ = nullptr;
}

void ModuleSession::settle()
{
    if (!straggler_)
        return;
    // The straggler is taken out before waiting, so the wait runs once. Frames that decode and
    // answer the request count off the answers due; all others are discarded.
    const Straggler s = *straggler_;
    straggler_.reset();
    int remaining = s.remaining;
    waitUntil(s.untilMs, [&] {
        while (const std::optional<QByteArray> frame = extractor_.next()) {
            const std::optional<Response> response = DecodePackage(*frame);
            if (response && Answers(s.request, *response))
                --remaining;
        }
        return remaining <= 0;
    });
}

ExchangeResult ModuleSession::exchange(const Request& request, std::optional<int> retries, std::optional<int> timeoutMs)
{
    ExchangeResult result;
    if (!isOpen()) {
        result.status = ExchangeStatus::PortLost;
        return result;
    }
    settle();
    drop();
    // With retries 2 there are 3 copies; a negative count still sends one.
    const int copies = 1 + std::max(0, retries.value_or(options_.retries));
    const int waitMs = std::max(0, timeoutMs.value_or(options_.timeoutMs));
    const QByteArray bytes = RequestBytes(request);
    const std::uint64_t discardedBefore = extractor_.discarded();
    qint64 firstSend = -1;
    qint64 lastSend = -1;
    // The first decoded frame that answers the request wins. Any other valid frame read before it
    // counts as otherFrames, and bytes that form no frame show up in the extractor's discarded
    // count.
    const auto answered = [&] {
        while (const std::optional<QByteArray> frame = extractor_.next()) {
            const std::optional<Response> response = DecodePackage(*frame);
            if (response && Answers(request, *response)) {
                result.response = response;
                return true;
            }
            ++result.otherFrames;
        }
        return false;
    };
    // Copies stop at the first answer or when the port is lost.
    for (int copy = 1; copy <= copies && !result.response && isOpen(); ++copy) {
        if (copy > 1 && onResend)
            onResend(copy, copies);
        transport_->write(bytes);
        bytesSent_ += static_cast<std::uint64_t>(bytes.size());
        lastSend = clock_.elapsed();
        if (firstSend < 0)
            firstSend = lastSend;
        ++result.sends;
        waitUntil(lastSend + waitMs, answered);
    }
    result.badBytes = extractor_.discarded() - discardedBefore;
    if (result.response) {
        ++answered_;
        result.status = ExchangeStatus::Answered;
        if (result.sends > 1) {
            // The answer may have been to the first copy; then each later
            // copy's answer comes about as long after that copy.
            const qint64 took = clock_.elapsed() - firstSend;
            // The deadline assumes the answer was to the first copy. Example: with a 1000 ms
            // time-out, copies go out at 0, 1000 and 2000, and the answer arrives at 2100. Then
            // took is 2100, and the other two answers are awaited until 2000 + 2100 + 525 = 4625.
            straggler_ = std::make_unique<Straggler>(
                Straggler{request, result.sends - 1, lastSend + took + std::max<qint64>(20, took / 4)});
        }
    } else if (!isOpen()) {
        result.status = ExchangeStatus::PortLost;
    } else {
        // Bytes still pending in the extractor are a frame that started and never ended; they are
        // added to badBytes.
        result.cutShortBytes = static_cast<std::uint64_t>(extractor_.pending());
        result.badBytes += result.cutShortBytes;
        result.status =
            result.badBytes > 0 || result.otherFrames > 0 ? ExchangeStatus::BadAnswer : ExchangeStatus::NoAnswer;
    }
    return result;
}

Response ModuleSession::request(const Request& request, const QString& what, std::optional<int> retries)
{
    const ExchangeResult r = exchange(request, retries);
    if (r.status == ExchangeStatus::Answered)
        return *r.response;
    Failure failure;
    // sent is false only when no copy went out, as when the port was already lost.
    failure.sent = r.sends > 0;
    // Requests answered before, across the whole session, decide between a wrong line setting and
    // a module that stopped.
    failure.hint = HintFor(r, answered_);
    if (r.status == ExchangeStatus::PortLost) {
        const QString cause = transport_->lossCause();
        failure.kind = FailureKind::Port;
        failure.cause = cause.isEmpty() ? QStringLiteral("%1: the port went away").arg(what)
                                        : QStringLiteral("%1: the port went away: %2").arg(what, cause);
        throw failure;
    }
    failure.kind = r.status == ExchangeStatus::BadAnswer ? FailureKind::BadAnswer : FailureKind::NoAnswer;
    failure.cause = QStringLiteral("%1: no answer after %2 of %3 ms")
                        .arg(what, Counted(static_cast<std::uint64_t>(r.sends), "attempt", "attempts"))
                        .arg(options_.timeoutMs);
    // badBytes includes the bytes of the frame that was cut short, so those are subtracted here
    // and reported in their own clause.
    if (r.badBytes > r.cutShortBytes)
        failure.cause +=
            QStringLiteral("; %1 formed no valid frame").arg(Counted(r.badBytes - r.cutShortBytes, "byte", "bytes"));
    if (r.cutShortBytes > 0)
        failure.cause += QStringLiteral("; an answer stopped after %1").arg(Counted(r.cutShortBytes, "byte", "bytes"));
    if (r.otherFrames > 0)
        failure.cause +=
            QStringLiteral("; %1").arg(Counted(static_cast<std::uint64_t>(r.otherFrames), "other reply", "other replies"));
    throw failure;
}

} // namespace radioset
