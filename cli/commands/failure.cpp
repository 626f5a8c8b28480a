// SPDX-License-Identifier: Apache-2.0
#include "cli/commands/failure.h"

#include "cli/commands/exit_codes.h"
#include "core/base/exceptions.h"

#include <exception>

namespace radioset::cli {

void Usage(const QString& message)
{
    throw Failure{ExitUsage, message};
}

QString Difference::text() const
{
    return QStringLiteral("%1: expected %2, found %3").arg(key, expected, found);
}

void Mismatch(const QString& headline, std::vector<Difference> differences)
{
    throw Failure{ExitMismatch, headline, std::move(differences)};
}

QString Ending::text() const
{
    if (differences.empty())
        return message;
    QString text = message + QLatin1Char(':');
    for (const Difference& d : differences)
        text += QStringLiteral("\n  ") + d.text();
    return text;
}

int ExitFor(ExchangeStatus status)
{
    switch (status) {
    case ExchangeStatus::NoAnswer:
        return ExitNoAnswer;
    case ExchangeStatus::BadAnswer:
        return ExitBadAnswer;
    case ExchangeStatus::PortLost:
        return ExitPort;
    case ExchangeStatus::Answered:
        break;
    }
    return ExitInternal;
}

QString HintFor(const SessionFailure& failure)
{
    const ExchangeResult& r = failure.result();
    const int before = failure.answeredBefore();
    switch (failure.status()) {
    case ExchangeStatus::PortLost:
        return QStringLiteral("the port closed under the run: an adapter unplugged, a module without power, or a "
                              "network port's server hanging up");
    case ExchangeStatus::NoAnswer:
        if (before > 0)
            return QStringLiteral("the module answered %1 request%2, then fell silent: it may have lost power or "
                                  "been reset")
                .arg(before)
                .arg(before == 1 ? "" : "s");
        return QStringLiteral("nothing came back: check that the module is powered and on this port, and find its "
                              "line setting with radioset-cli detect");
    case ExchangeStatus::BadAnswer:
        if (r.cutShortBytes > 0 && r.badBytes == r.cutShortBytes && r.otherFrames == 0)
            return QStringLiteral("the module fell silent in the middle of its answer: it may have lost power or "
                                  "been reset; a wrong line setting garbles answers instead");
        if (before > 0)
            return QStringLiteral("the module answered %1 request%2 well before: noise on the line or a loose "
                                  "cable rather than a wrong line setting")
                .arg(before)
                .arg(before == 1 ? "" : "s");
        return QStringLiteral("often a wrong baud rate or parity: find the module's line setting with radioset-cli "
                              "detect");
    case ExchangeStatus::Answered:
        break;
    }
    return {};
}

Ending Guard(const std::function<void()>& body)
{
    Ending ending;
    try {
        body();
        return ending;
    } catch (const Failure& f) {
        ending.code = f.code;
        ending.message = f.message;
        ending.differences = f.differences;
        ending.sent = f.sent;
        return ending;
    } catch (const SessionFailure& e) {
        ending.code = ExitFor(e.status());
        ending.message = e.message();
        ending.hint = HintFor(e);
        ending.sent = e.result().sends > 0;
        return ending;
    } catch (const Exception& e) {
        ending.message = e.message();
    } catch (const std::exception& e) {
        ending.message = QString::fromLocal8Bit(e.what());
    } catch (...) {
        ending.message = QStringLiteral("an unexpected error that carries no description");
    }
    ending.code = ExitInternal;
    return ending;
}

} // namespace radioset::cli
