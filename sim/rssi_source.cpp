// SPDX-License-Identifier: Apache-2.0
#include "sim/rssi_source.h"

#include <QFile>
#include <QRegularExpression>

#include <algorithm>
#include <utility>

namespace radioset {

namespace {

std::optional<std::uint8_t> ByteValue(const QString& text)
{
    bool ok = false;
    // Base 10 only: empty text or anything toUInt cannot read gives nothing, as does a value above
    // 255, such as "256".
    const uint value = text.toUInt(&ok, 10);
    if (!ok || value > 0xFF)
        return std::nullopt;
    return static_cast<std::uint8_t>(value);
}

// A recording longer than this is no recording of signal strength.
constexpr qint64 kLargestFile = qint64{16} * 1024 * 1024;

} // namespace

RssiSource RssiSource::Constant(std::uint8_t value)
{
    RssiSource s;
    s.kind_ = Kind::Constant;
    // Both ends hold the value, so next() can return low_ for a constant.
    s.low_ = s.high_ = value;
    return s;
}

RssiSource RssiSource::Walk(std::uint8_t low, std::uint8_t high)
{
    RssiSource s;
    s.kind_ = Kind::Walk;
    s.low_ = low;
    s.high_ = high;
    // The midpoint is rounded down: 10..15 starts at 12.
    s.at_ = (low + high) / 2;
    return s;
}

RssiSource RssiSource::Sequence(std::vector<std::uint8_t> values)
{
    RssiSource s;
    s.kind_ = Kind::Sequence;
    s.values_ = std::move(values);
    return s;
}

std::optional<RssiSource> RssiSource::Parse(const QString& text, QString& why)
{
    if (text.startsWith(QLatin1String("file:"))) {
        const QString path = text.mid(5);
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            why = QStringLiteral("%1: %2").arg(path, file.errorString());
            return std::nullopt;
        }
        // The size is checked before anything is read, so a file that is too large is refused
        // without being loaded.
        if (file.size() > kLargestFile) {
            why = QStringLiteral("%1: larger than %2 bytes").arg(path).arg(kLargestFile);
            return std::nullopt;
        }
        std::vector<std::uint8_t> values;
        // Any run of white space separates values and empty parts are dropped, so blank lines and
        // leading or trailing space are accepted.
        const QStringList words =
            QString::fromLatin1(file.readAll()).split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
        for (const QString& word : words) {
            const std::optional<std::uint8_t> value = ByteValue(word);
            if (!value) {
                // The position counts from 1: in "12 x" the bad word is value 2.
                why = QStringLiteral("%1: '%2' is no value 0..255 (value %3)").arg(path, word).arg(values.size() + 1);
                return std::nullopt;
            }
            values.push_back(*value);
        }
        // Sequence must not be given an empty list, so a file that is empty or holds only white
        // space is refused here.
        if (values.empty()) {
            why = QStringLiteral("%1: holds no value").arg(path);
            return std::nullopt;
        }
        return Sequence(std::move(values));
    }
    // "10..20" gives two ends. "5" gives one part and goes to the single value. "1..2..3" and a
    // reversed "20..10" fall through to the refusal.
    const QStringList ends = text.split(QStringLiteral(".."));
    if (ends.size() == 2) {
        const std::optional<std::uint8_t> low = ByteValue(ends[0]);
        const std::optional<std::uint8_t> high = ByteValue(ends[1]);
        if (low && high && *low <= *high)
            return Walk(*low, *high);
    } else if (const std::optional<std::uint8_t> value = ByteValue(text)) {
        return Constant(*value);
    }
    why = QStringLiteral("is N, LOW..HIGH (0..255, LOW first) or file:PATH");
    return std::nullopt;
}

std::uint32_t RssiSource::random()
{
    // The state wraps modulo 2^32, and the fixed starting seed makes every walk repeat the same
    // steps on every run.
    seed_ = seed_ * 1103515245u + 12345u;
    // Only the upper bits are returned, because the low bits of such a generator repeat over short
    // periods.
    return seed_ >> 16;
}

std::uint8_t RssiSource::next()
{
    switch (kind_) {
    case Kind::Constant:
        return low_;
    case Kind::Walk: {
        // random() % 7 is 0..6, so the step is -3..+3.
        const int step = static_cast<int>(random() % (2 * kWalkStep + 1)) - kWalkStep;
        // The clamp keeps the walk inside its ends: at 14 with a high of 15, a step of +3 gives
        // 15.
        at_ = std::clamp(at_ + step, int{low_}, int{high_});
        return static_cast<std::uint8_t>(at_);
    }
    case Kind::Sequence: {
        const std::uint8_t value = values_[static_cast<std::size_t>(at_)];
        // The place wraps to 0 after the last value, so the file plays in a loop.
        at_ = (at_ + 1) % static_cast<int>(values_.size());
        return value;
    }
    }
    return 0;
}

} // namespace radioset
