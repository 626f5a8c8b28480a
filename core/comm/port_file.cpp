// SPDX-License-Identifier: Apache-2.0
#include "core/comm/port_file.h"

#include "core/local/ports.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>

namespace radioset {

namespace {

// A port file is a few short lines; a stray big file is not read whole.
constexpr qint64 MaxPortFile = qint64{16} * 1024;

} // namespace

std::optional<PortFile> ReadPortFile(const QString& entry)
{
    const QString address = PortFileAddress(entry);
    // An empty address means the entry is no port file.
    if (address.isEmpty())
        return std::nullopt;
    PortFile file;
    file.address = address;
    file.folder = QFileInfo(entry).absolutePath();
    QFile in(entry);
    // An unreadable file still yields its address and folder, with no settings.
    if (!in.open(QIODevice::ReadOnly))
        return file;
    const QStringList lines = QString::fromUtf8(in.read(MaxPortFile)).split(u'\n');
    // Settings start at index 1, after the address line.
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QString line = lines[i].trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        const qsizetype equals = line.indexOf(u'=');
        // No '=' (-1), or a leading one as in "=x", gives no key, so the line counts as malformed.
        if (equals <= 0) {
            file.malformed << line;
            continue;
        }
        // Split at the first '=', so "a=b=c" gives key "a" and value "b=c".
        file.settings.append({line.left(equals).trimmed(), line.mid(equals + 1).trimmed()});
    }
    return file;
}

} // namespace radioset
