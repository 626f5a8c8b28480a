// SPDX-License-Identifier: Apache-2.0
#include "core/plan/codec.h"

#include "core/base/conversions.h"
#include "core/base/exceptions.h"

#include <QStringView>

#include <algorithm>
#include <array>
#include <optional>

namespace radioset {

namespace {

// Eight decimal digits of 10 Hz hold 100.00000 up to 999.99999 MHz: the
// lower limit exactly, the upper one (1000 MHz) not at all.
constexpr int WireDigitCount = 8;
static_assert(FreqMinMHz * 100000 == 1e7 && FreqMaxMHz * 100000 == 1e8,
              "the wire's eight digits must span the accepted range");

bool IsDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

struct Judgement {
    bool number = false; // the text has the syntax of a number
    FrequencyFit fit = FrequencyFit::OutOfRange;
    QString digits; // the eight wire digits when it fits
};

// The exact decimal value of a text in the number syntax that StrToFloat
// reads: blanks, sign, digits with a point, exponent, blanks. A value of any
// size is judged, one beyond the range of a double included: "1e400" is a
// number, and far out of range.
Judgement Judge(const QString& text)
{
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n && text[i] == u' ')
        ++i;
    bool negative = false;
    if (i < n && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    QString mantissa;
    mantissa.reserve(n - i);
    qsizetype fractionDigits = 0;
    while (i < n && IsDigit(text[i]))
        mantissa += text[i++];
    if (i < n && text[i] == u'.') {
        ++i;
        while (i < n && IsDigit(text[i])) {
            mantissa += text[i++];
            ++fractionDigits;
        }
    }
    if (mantissa.isEmpty())
        return {}; // no digit on either side of the point
    // Saturating: an exponent that large only decides "out of range", and
    // the bound keeps the arithmetic below far from overflow.
    constexpr qint64 ExponentBound = 1'000'000;
    qint64 exponent = 0;
    if (i < n && (text[i] == u'e' || text[i] == u'E')) {
        ++i;
        bool negativeExponent = false;
        if (i < n && (text[i] == u'+' || text[i] == u'-')) {
            negativeExponent = text[i] == u'-';
            ++i;
        }
        const qsizetype exponentStart = i;
        while (i < n && IsDigit(text[i])) {
            exponent = std::min(exponent * 10 + (text[i].unicode() - u'0'), ExponentBound);
            ++i;
        }
        if (i == exponentStart)
            return {};
        if (negativeExponent)
            exponent = -exponent;
    }
    while (i < n && text[i] == u' ')
        ++i;
    if (i != n)
        return {};
    Judgement judgement;
    judgement.number = true;

    qsizetype lead = 0;
    while (lead < mantissa.size() && mantissa[lead] == u'0')
        ++lead;
    mantissa.remove(0, lead);
    if (mantissa.isEmpty() || negative)
        return judgement; // zero or below: out of range

    // value = mantissa * 10^scale in units of 10 Hz
    qint64 scale = exponent - fractionDigits + 5;
    qsizetype trail = 0;
    while (mantissa[mantissa.size() - 1 - trail] == u'0')
        ++trail;
    mantissa.chop(trail);
    scale += trail;

    // The integer part has this many digits (the mantissa starts non-zero).
    const qint64 integerDigits = mantissa.size() + scale;
    if (integerDigits != WireDigitCount)
        return judgement;
    if (scale < 0) {
        judgement.fit = FrequencyFit::TooFine;
        return judgement;
    }
    judgement.fit = FrequencyFit::Fits;
    judgement.digits = mantissa + QString(scale, u'0');
    return judgement;
}

} // namespace

QString FrequencyDigits(const QString& text)
{
    const QStringView t(text);
    QString digits;
    digits.reserve(std::max<qsizetype>(t.size() - 1, WireDigitCount));
    digits += t.first(std::min<qsizetype>(t.size(), 3));
    if (t.size() > 4)
        digits += t.sliced(4);
    if (digits.size() < WireDigitCount)
        digits.resize(WireDigitCount, u'0');
    return digits;
}

int TryHexTextToBytes(const QString& digits, std::span<std::uint8_t> destination, QString* badPair)
{
    QString compact = digits;
    compact.remove(u' ');
    std::size_t written = 0;
    for (qsizetype at = 0; at < compact.size() && written < destination.size(); at += 2) {
        // Read as StrToInt reads it with the prefix, which also names a bad
        // pair: "0x4G". The text lives on the stack while it is read.
        const qsizetype n = std::min<qsizetype>(compact.size() - at, 2);
        std::array<char16_t, 4> chars{u'0', u'x', compact[at].unicode(), n > 1 ? compact[at + 1].unicode() : u'0'};
        const QString pair = QString::fromRawData(reinterpret_cast<const QChar*>(chars.data()), 2 + n);
        const std::optional<int> value = TryStrToInt(pair);
        if (!value) {
            if (badPair)
                *badPair = QString(pair.constData(), pair.size()); // a copy that outlives the buffer
            return -1;
        }
        destination[written++] = static_cast<std::uint8_t>(*value);
    }
    return static_cast<int>(written);
}

int HexTextToBytes(const QString& digits, std::span<std::uint8_t> destination)
{
    // A bad pair is named with its prefix: "'0x4G' is not a valid integer
    // value", as StrToInt names it.
    QString badPair;
    const int written = TryHexTextToBytes(digits, destination, &badPair);
    if (written < 0)
        throw EConvertError(IntegerErrorText(badPair));
    return written;
}

std::optional<FrequencyFit> TryCheckFrequencyText(const QString& text)
{
    const Judgement judgement = Judge(text);
    if (!judgement.number)
        return std::nullopt;
    return judgement.fit;
}

FrequencyFit CheckFrequencyText(const QString& text)
{
    const Judgement judgement = Judge(text);
    if (!judgement.number)
        StrToFloat(text); // not a number: throws the conversion error
    return judgement.fit;
}

QString FrequencyWireDigits(const QString& text)
{
    return Judge(text).digits;
}

FrequencyBytes EncodeFrequency(const QString& text)
{
    FrequencyBytes bytes{};
    const QString digits = FrequencyWireDigits(text);
    if (digits.size() == WireDigitCount)
        HexTextToBytes(digits, bytes);
    return bytes;
}

QString FrequencyText(std::span<const std::uint8_t, 4> bytes)
{
    static constexpr char16_t Hex[] = u"0123456789ABCDEF";
    QString text(9, u'.');
    qsizetype at = 0;
    for (const std::uint8_t byte : bytes) {
        for (const int nibble : {byte >> 4, byte & 0x0F}) {
            if (at == 3)
                ++at; // the point after the third digit
            text[at++] = Hex[nibble];
        }
    }
    return text;
}

} // namespace radioset
