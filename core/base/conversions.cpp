// SPDX-License-Identifier: Apache-2.0
#include "core/base/conversions.h"

#include "core/base/exceptions.h"

#include <array>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace radioset {

namespace {

bool IsDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

int HexValue(QChar c)
{
    // Accepts only ASCII digits and the letters a to f in either case; -1 ends the digit run.
    if (IsDigit(c))
        return c.unicode() - u'0';
    if (c >= u'a' && c <= u'f')
        return c.unicode() - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c.unicode() - u'A' + 10;
    return -1;
}

bool IsX(QChar c)
{
    return c == u'x' || c == u'X';
}

// strtod follows LC_NUMERIC, which Qt sets from the environment; the point
// must stay "." whatever the operator's locale says.
locale_t CLocale()
{
    // Made on the first call and kept for the rest of the process.
    static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return c;
}

} // namespace

QString IntegerErrorText(const QString& text)
{
    return QStringLiteral("'%1' is not a valid integer value").arg(text);
}

QString FloatErrorText(const QString& text)
{
    return QStringLiteral("'%1' is not a valid floating point value").arg(text);
}

std::optional<int> TryStrToInt(const QString& text)
{
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n && text[i] == u' ')
        ++i;

    bool hex = false;
    // "$" and "x" take one character and "0x" takes two; a lone "0" stays decimal, because the
    // two-character check needs a character after it.
    if (i < n && (text[i] == u'$' || IsX(text[i]))) {
        hex = true;
        i += 1;
    } else if (i + 1 < n && text[i] == u'0' && IsX(text[i + 1])) {
        hex = true;
        i += 2;
    }

    bool negative = false;
    // A sign is read only without a hex prefix, so "-$5" reaches the digit loop at "$" and is
    // refused for having no digits.
    if (!hex && i < n && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }

    // The magnitude stops growing once past the limit, so any number of
    // digits is read without overflow.
    const std::uint64_t limit = hex ? 0xFFFFFFFFu : (negative ? 2147483648u : 2147483647u);
    // "-2147483648" reaches its limit of 2147483648 exactly and passes, while "2147483648" exceeds
    // 2147483647 at its last digit and is refused.
    const std::uint64_t base = hex ? 16 : 10;
    std::uint64_t magnitude = 0;
    const qsizetype firstDigit = i;
    for (; i < n; ++i) {
        const int d = hex ? HexValue(text[i]) : (IsDigit(text[i]) ? text[i].unicode() - u'0' : -1);
        if (d < 0)
            break;
        magnitude = magnitude * base + static_cast<std::uint64_t>(d);
        if (magnitude > limit)
            return std::nullopt;
    }
    // Having no digits, or anything after them, refuses the text: "12 " and "0x" both give
    // nothing.
    if (i == firstDigit || i != n)
        return std::nullopt;

    if (hex)
        return static_cast<int>(static_cast<std::uint32_t>(magnitude));
    const auto value = static_cast<std::int64_t>(magnitude);
    // Negating in 64 bits lets a magnitude of 2147483648 become -2147483648 before narrowing.
    return static_cast<int>(negative ? -value : value);
}

int StrToInt(const QString& text)
{
    const std::optional<int> value = TryStrToInt(text);
    if (!value)
        throw EConvertError(IntegerErrorText(text));
    return *value;
}

std::optional<double> TryStrToFloat(const QString& text)
{
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n && text[i] == u' ')
        ++i;
    // `begin` skips the leading blanks but keeps the sign, so strtod gets it.
    const qsizetype begin = i;

    if (i < n && (text[i] == u'+' || text[i] == u'-'))
        ++i;
    qsizetype mantissaDigits = 0;
    while (i < n && IsDigit(text[i])) {
        ++i;
        ++mantissaDigits;
    }
    if (i < n && text[i] == u'.') {
        ++i;
        while (i < n && IsDigit(text[i])) {
            ++i;
            ++mantissaDigits;
        }
    }
    // Digits are counted on both sides of the point, so ".5" and "5." pass, while "." and "-" are
    // refused.
    if (mantissaDigits == 0)
        return std::nullopt;
    if (i < n && (text[i] == u'e' || text[i] == u'E')) {
        ++i;
        if (i < n && (text[i] == u'+' || text[i] == u'-'))
            ++i;
        const qsizetype exponentStart = i;
        while (i < n && IsDigit(text[i]))
            ++i;
        // "1e" and "1e+" are refused for having no exponent digits.
        if (i == exponentStart)
            return std::nullopt;
    }
    // `end` stops before the trailing blanks, which strtod never sees.
    const qsizetype end = i;
    while (i < n && text[i] == u' ')
        ++i;
    if (i != n)
        return std::nullopt;

    // The syntax is checked above, so strtod only sees the forms it shares
    // with us (it would also take "inf", "nan" and "0x1p3"). The number is
    // ASCII by now; a usual one fits the buffer on the stack.
    const auto length = static_cast<std::size_t>(end - begin);
    std::array<char, 64> local{};
    std::string heap;
    char* number = local.data();
    // The 64 bytes include the terminator, so a 64-character number needs 65 and goes to the heap.
    if (length >= local.size()) {
        heap.resize(length + 1);
        number = heap.data();
    }
    for (std::size_t k = 0; k < length; ++k)
        number[k] = static_cast<char>(text[begin + static_cast<qsizetype>(k)].unicode());
    number[length] = '\0';
    char* parsedEnd = nullptr;
    const double value = strtod_l(number, &parsedEnd, CLocale());
    // "1e400" overflows to infinity and is refused; "1e-400" becomes zero and is kept. Comparing
    // parsedEnd confirms strtod read the whole text.
    if (parsedEnd != number + length || std::isinf(value))
        return std::nullopt;
    return value;
}

double StrToFloat(const QString& text)
{
    const std::optional<double> value = TryStrToFloat(text);
    if (!value)
        throw EConvertError(FloatErrorText(text));
    return *value;
}

} // namespace radioset
