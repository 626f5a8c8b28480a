// SPDX-License-Identifier: Apache-2.0
#include "core/base/gbk.h"

#include <QSysInfo>
#include <QtCore/qstringalgorithms.h>

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace radioset {

namespace {

// iconv_open reports failure with the handle (iconv_t)-1.
const iconv_t kNoConverter = reinterpret_cast<iconv_t>(-1); // NOLINT(performance-no-int-to-ptr): iconv's own sentinel

// UTF-16 in the machine's own order, without a byte order mark: QString's
// storage, so a conversion reads or writes it in place.
constexpr const char* kUtf16 = QSysInfo::ByteOrder == QSysInfo::LittleEndian ? "UTF-16LE" : "UTF-16BE";

class Converter {
public:
    Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~Converter()
    {
        if (cd_ != kNoConverter)
            iconv_close(cd_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    // Converts all of `in` into `out` (a QByteArray or a QString, sized by
    // the caller for the whole result, grown here should it not be) and
    // cuts `out` to what was written. A sequence that is invalid or has no
    // form in the target is replaced by `replacement` (one unit of `out`)
    // and makes `ok` false; `badInputBytes(at, left)` says how long it is.
    template <typename Buffer, typename Unit, typename BadLength>
    void run(const char* in, std::size_t size, BadLength badInputBytes, Unit replacement, Buffer& out, bool& ok)
    {
        ok = cd_ != kNoConverter;
        if (!ok) {
            out.clear();
            return;
        }
        // GBK and UTF-16 in a stated byte order carry no shift state, so a
        // converter is left clean by every run and needs neither a reset
        // first nor a flush at the end: each iconv() call costs as much as
        // converting a short line.
        qsizetype used = 0; // units of `out` written
        auto grow = [&] { out.resize(out.size() * 2 + 16); };
        auto convert = [&](char** src, std::size_t* left) {
            char* dst = reinterpret_cast<char*>(out.data() + used);
            std::size_t room = static_cast<std::size_t>(out.size() - used) * sizeof(Unit);
            const std::size_t r = iconv(cd_, src, left, &dst, &room);
            used = static_cast<qsizetype>((dst - reinterpret_cast<char*>(out.data())) / static_cast<std::ptrdiff_t>(sizeof(Unit)));
            return r != static_cast<std::size_t>(-1);
        };
        char* src = const_cast<char*>(in);
        std::size_t left = size;
        while (left > 0) {
            if (convert(&src, &left))
                continue;
            if (errno == E2BIG) {
                grow();
                continue;
            }
            // EILSEQ, or EINVAL (a sequence cut off at the end): skip and mark.
            ok = false;
            if (used == out.size())
                grow();
            out.data()[used++] = replacement;
            const std::size_t skip = std::min(left, badInputBytes(src, left));
            src += skip;
            left -= skip;
        }
        out.resize(used);
    }

private:
    iconv_t cd_;
};

} // namespace

// GBK keeps ASCII as it is, one byte a character, so ASCII text needs no
// converter; opening one costs more than converting a whole plan file. A
// converter carries state and serves one thread at a time: each thread
// keeps its own.

QByteArray ToGbk(const QString& text, bool* ok)
{
    if (QtPrivate::isAscii(QStringView(text))) {
        if (ok)
            *ok = true;
        return text.toLatin1();
    }
    thread_local Converter conv("GBK", kUtf16);
    // A character takes at most two GBK bytes, and "?" one.
    QByteArray out(text.size() * 2, Qt::Uninitialized);
    // What cannot be converted is a character: a surrogate pair, or one
    // unit (an unpaired surrogate included).
    auto characterBytes = [](const char* at, std::size_t left) -> std::size_t {
        char16_t units[2] = {};
        std::memcpy(units, at, std::min(left, sizeof units));
        const bool pair = left >= sizeof units && QChar::isHighSurrogate(units[0]) && QChar::isLowSurrogate(units[1]);
        return pair ? sizeof units : sizeof(char16_t);
    };
    bool good = true;
    conv.run(reinterpret_cast<const char*>(text.constData()), static_cast<std::size_t>(text.size()) * sizeof(QChar),
             characterBytes, '?', out, good);
    if (ok)
        *ok = good;
    return out;
}

QString FromGbk(QByteArrayView bytes, bool* ok)
{
    if (QtPrivate::isAscii(QLatin1StringView(bytes))) {
        if (ok)
            *ok = true;
        return QString::fromLatin1(bytes);
    }
    thread_local Converter conv(kUtf16, "GBK");
    // One or two GBK bytes make one UTF-16 unit, and a bad byte one U+FFFD.
    QString out(bytes.size(), Qt::Uninitialized);
    bool good = true;
    conv.run(bytes.data(), static_cast<std::size_t>(bytes.size()), [](const char*, std::size_t) { return std::size_t{1}; },
             QChar(QChar::ReplacementCharacter), out, good);
    if (ok)
        *ok = good;
    return out;
}

} // namespace radioset
