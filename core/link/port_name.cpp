// SPDX-License-Identifier: Apache-2.0
#include "core/link/port_name.h"

namespace radioset {

namespace {

bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// Reads a decimal number the way the runtime's lenient reader does: blanks,
// one sign, then digits until the first non-digit. Saturates instead of
// overflowing so that "COM99999999999" cannot wrap into a small number.
long long leadingInteger(QStringView text)
{
    qsizetype i = 0;
    while (i < text.size() && (text[i] == u' ' || text[i] == u'\t'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    long long value = 0;
    for (; i < text.size() && isDigit(text[i]); ++i) {
        value = value * 10 + (text[i].unicode() - u'0');
        if (value > 0x7fffffffLL)
            value = 0x7fffffffLL + 1; // out of range either way
    }
    return negative ? -value : value;
}

} // namespace

int PortNo(QStringView name)
{
    if (name.size() < 3 || name.left(3).compare(u"COM", Qt::CaseInsensitive) != 0)
        return 0;
    const long long value = leadingInteger(name.mid(3));
    if (value < 1 || value > 0x7fffffffLL)
        return 0;
    return static_cast<int>(value);
}

QString PortName(int n)
{
    return QStringLiteral("COM%1").arg(n);
}

} // namespace radioset
