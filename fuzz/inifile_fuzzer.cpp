// SPDX-License-Identifier: Apache-2.0
// INI parse and serialise in memory on arbitrary text and names.
//
// Input: the text's bytes, then section, key and value (UTF-8), the four
// parts separated by the byte 0x01 (parts missing at the end are empty).
//
// Beyond "no crash": text that is only read serialises back byte for byte
// (UTF-8 behind a byte-order mark as GBK); a name given twice is told by
// lines in their order;
// a write must never disturb another entry, in memory or after a round
// through its serialised text; and a write of names and a value that the
// layout can carry must read back exactly.

#include "core/base/gbk.h"
#include "core/base/inifile.h"

#include <QByteArray>
#include <QByteArrayView>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace radioset;

namespace {

bool SameName(const QString& a, const QString& b)
{
    return a.trimmed().toCaseFolded() == b.trimmed().toCaseFolded();
}

bool SurvivesGbk(const QString& text)
{
    bool ok = true;
    const QByteArray bytes = ToGbk(text, &ok);
    return ok && FromGbk(bytes) == text;
}

bool HasControl(const QString& text, bool tabAllowed)
{
    for (const QChar c : text) {
        if ((c.unicode() < 0x20 && !(tabAllowed && c == u'\t')) || c.unicode() == 0x7F)
            return true;
    }
    return false;
}

// Names the layout can hold at all. The writer puts names into the file as
// they are: a key with "=" in it, or one that starts like a section line or
// a comment, reads back as something else (and can even stand for another
// entry). The program's own names are constants that never do; such names
// are left out of every check but "no crash".
bool StructurallySafe(const QString& section, const QString& key)
{
    const QString k = key.trimmed();
    return !section.contains(u']') && !section.contains(u'[') && !key.contains(u'=') && !k.startsWith(u';') &&
           !k.startsWith(u'#') && !k.startsWith(u'[');
}

// Names and values the layout can carry without change: one line, names
// that are not empty, and text that has a GBK form.
bool Representable(const QString& section, const QString& key, const QString& value)
{
    if (!StructurallySafe(section, key) || section.trimmed().isEmpty() || key.trimmed().isEmpty())
        return false;
    if (HasControl(section, false) || HasControl(key, false) || HasControl(value, true))
        return false;
    if (value.size() > IniDocument::MaxValueLength)
        return false;
    return SurvivesGbk(section) && SurvivesGbk(key) && SurvivesGbk(value);
}

[[noreturn]] void Fail(const char* what)
{
    std::fprintf(stderr, "inifile invariant broken: %s\n", what);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Cut into views: the parts are only copied where they are used.
    std::array<QByteArrayView, 4> parts{};
    QByteArrayView rest(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    for (QByteArrayView& part : parts) {
        const qsizetype cut = rest.indexOf('\x01');
        part = cut < 0 ? rest : rest.first(cut);
        if (cut < 0)
            break;
        rest = rest.sliced(cut + 1);
    }
    const QByteArray file = parts[0].toByteArray();
    const QString section = QString::fromUtf8(parts[1]);
    const QString key = QString::fromUtf8(parts[2]);
    const QString value = QString::fromUtf8(parts[3]);

    // One entry the write must leave alone, and one more spelled like it.
    const QString otherSection = QStringLiteral("Tx");
    const QString otherKey = QStringLiteral("Tx1");
    const QString missing = QStringLiteral("\x02missing");
    const bool sameEntry = SameName(section, otherSection) && SameName(key, otherKey);
    const bool safe = StructurallySafe(section, key);
    IniDocument doc(file);
    const QString otherBefore = doc.ReadString(otherSection, otherKey, missing);
    (void)doc.ReadString(section, key, missing);
    // UTF-8 behind a byte-order mark is the one text that is converted,
    // once, on reading.
    const QByteArray read = file.startsWith("\xEF\xBB\xBF") ? ToGbk(QString::fromUtf8(file.sliced(3))) : file;
    if (doc.Serialize() != read)
        Fail("reading changed the text");
    // A name given again comes after the line where it came first.
    for (const QString& name : {section, otherSection})
        for (const IniDocument::Repeat& r : doc.Repeats(name))
            if (r.firstLine < 1 || r.line <= r.firstLine)
                Fail("a repeat does not follow the line it repeats");
    doc.WriteString(section, key, value);
    // Reads see the write at once.
    if (safe && !sameEntry && doc.ReadString(otherSection, otherKey, missing) != otherBefore)
        Fail("a write changed another entry in memory");

    // Names the layout cannot hold promise nothing about the text written,
    // beyond writing it.
    if (!safe) {
        (void)doc.Serialize();
        return 0;
    }
    const IniDocument reread(doc.Serialize());
    if (!sameEntry && reread.ReadString(otherSection, otherKey, missing) != otherBefore)
        Fail("a serialised write changed another entry");
    if (Representable(section, key, value)) {
        const QString back = reread.ReadString(section, key, missing);
        if (back != value) {
            std::fprintf(stderr, "wrote [%s] %s=%s, read back %s\n", qPrintable(section), qPrintable(key),
                         qPrintable(value), qPrintable(back));
            Fail("a value did not read back as written");
        }
    }
    return 0;
}
