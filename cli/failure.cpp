// SPDX-License-Identifier: Apache-2.0
#include "cli/failure.h"

#include "cli/cli.h"
#include "core/base/exceptions.h"

#include <exception>

namespace radioset::cli {

// The Failure carries ExitUsage and is turned into an exit code and message by Guarded.
void Usage(const QString& message)
{
    throw Failure{ExitUsage, message};
}

// Answered is no failure, so reaching this mapping with it counts as an internal error.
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

// The first matching catch clause wins. Failure and SessionFailure supply their own code, while
// Exception and std::exception fall through to ExitInternal after setting message.
int Guarded(const std::function<void()>& body, QString& message)
{
    try {
        body();
        return ExitOk;
    } catch (const Failure& f) {
        message = f.message;
        return f.code;
    } catch (const SessionFailure& e) {
        message = e.message();
        return ExitFor(e.status());
    } catch (const Exception& e) {
        message = e.message();
    } catch (const std::exception& e) {
        message = QString::fromLocal8Bit(e.what());
    }
    return ExitInternal;
}

} // namespace radioset::cli
