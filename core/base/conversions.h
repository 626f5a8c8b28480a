// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QString>

#include <optional>

namespace radioset {

// Text-to-number conversions. Both raise EConvertError carrying the text as
// given ("'<text>' is not a valid integer value", "'<text>' is not a valid
// floating point value"); the general error box adds the full stop.
//
// A blank is the space character only; tabs and other white space are not
// skipped. Only the ASCII digits count as digits.

// Leading blanks, then either an optional sign and decimal digits that fit a
// signed 32-bit integer, or a hexadecimal prefix ("$", "x" or "0x", x in
// either case) and hexadecimal digits that fit 32 bits ("$FFFFFFFF" is -1).
// Nothing may follow the digits, not even a blank; a sign never goes with a
// hexadecimal prefix. Leading zeros do not count against the limits.
//
// The hexadecimal pairs of a frequency's digit text are read by passing
// "0x" + pair here: the error then names the text with its prefix.
int StrToInt(const QString& text);

// Optional blanks, an optional sign, digits with an optional point (".",
// whatever the locale), an optional exponent ("E" or "e", an optional sign,
// digits), optional blanks. The mantissa needs a digit on at least one side
// of the point, so ".5" and "5." are numbers and "." is not. No "inf", "nan"
// or hexadecimal forms. A value beyond the range of double is refused rather
// than returned as an infinity; one too small to represent becomes zero.
// (A caller that only needs to compare a text against limits can judge its
// decimal value instead, as the frequency check does, and so never refuse a
// number for its size.)
//
// Double precision is enough: callers compare against double limits, and
// the result can differ from an extended-precision reading only for texts
// with more than 17 significant digits, which are never valid frequency
// texts anyway.
double StrToFloat(const QString& text);

// The same readings without the exception: nothing where StrToInt or
// StrToFloat would raise EConvertError. For callers that meet refusals as
// a matter of course, where an exception apiece would cost more than the
// reading itself.
[[nodiscard]] std::optional<int> TryStrToInt(const QString& text);
[[nodiscard]] std::optional<double> TryStrToFloat(const QString& text);

// The texts of the errors StrToInt and StrToFloat raise for `text`.
QString IntegerErrorText(const QString& text);
QString FloatErrorText(const QString& text);

} // namespace radioset
