// SPDX-License-Identifier: Apache-2.0
#include "cli/commands/failure.h"

#include "cli/commands/exit_codes.h"
#include "core/base/exceptions.h"

#include <QStringList>

#include <exception>

namespace radioset::cli {

// A failure's kind is the exit status scripts read.
static_assert(static_cast<int>(FailureKind::Internal) == ExitInternal);
static_assert(static_cast<int>(FailureKind::Usage) == ExitUsage);
static_assert(static_cast<int>(FailureKind::Port) == ExitPort);
static_assert(static_cast<int>(FailureKind::NoAnswer) == ExitNoAnswer);
static_assert(static_cast<int>(FailureKind::BadAnswer) == ExitBadAnswer);
static_assert(static_cast<int>(FailureKind::Mismatch) == ExitMismatch);
static_assert(static_cast<int>(FailureKind::File) == ExitFile);
static_assert(static_cast<int>(FailureKind::Stopped) == ExitStopped);

// A usage failure exits with status 2, which scripts read as "nothing was sent". Callers throw it
// before any request.
void Usage(const QString& message)
{
    throw Failure{FailureKind::Usage, message};
}

void Mismatch(const QString& headline, std::vector<Difference> differences)
{
    // The differences are moved into the failure. FailureText and FailureLine list them after the
    // cause, following any details.
    Failure failure{FailureKind::Mismatch, headline};
    failure.differences = std::move(differences);
    throw failure;
}

namespace {

// The details, then the differences, each one item.
QStringList Items(const Failure& failure)
{
    QStringList items = failure.details;
    for (const Difference& d : failure.differences)
        items << d.text();
    return items;
}

} // namespace

QString FailureText(const Failure& failure)
{
    const QStringList items = Items(failure);
    // A failure with neither details nor differences is just its cause, with no trailing colon or
    // indented lines.
    if (items.isEmpty())
        return failure.cause;
    // Differences are what the cause announces ("verify failed:"); details
    // go on from it.
    const QString colon = failure.differences.empty() ? QString() : QStringLiteral(":");
    return failure.cause + colon + QStringLiteral("\n  ") + items.join(QStringLiteral("\n  "));
}

QString FailureLine(const Failure& failure)
{
    const QStringList items = Items(failure);
    if (items.isEmpty())
        return failure.cause;
    // Differences follow ": " because the cause announces them. Details follow "; " because they
    // continue the cause, for example "plan.ini: nothing sent; channel 3: …".
    return failure.cause + (failure.differences.empty() ? QStringLiteral("; ") : QStringLiteral(": ")) +
           items.join(QStringLiteral("; "));
}

std::optional<Failure> Guard(const std::function<void()>& body)
{
    QString cause;
    try {
        body();
        return std::nullopt;
    } catch (const Failure& f) {
        return f;
    } catch (const Exception& e) {
        cause = e.message();
    } catch (const std::exception& e) {
        cause = QString::fromLocal8Bit(e.what());
    } catch (...) {
        cause = QStringLiteral("an unexpected error that carries no description");
    }
    return Failure{FailureKind::Internal, cause};
}

} // namespace radioset::cli
