// SPDX-License-Identifier: Apache-2.0
#include "core/base/inifile.h"

#include "core/base/file_save.h"

#include "core/base/exceptions.h"
#include "core/base/gbk.h"

#include <QByteArrayView>
#include <QFile>
#include <QFileInfo>
#include <QStringView>

#include <algorithm>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

namespace radioset {

namespace {

enum class Eol : std::uint8_t { None, Lf, CrLf };

QByteArrayView EolBytes(Eol eol)
{
    switch (eol) {
    case Eol::Lf:
        return "\n";
    case Eol::CrLf:
        return "\r\n";
    case Eol::None:
        break;
    }
    return {};
}

bool IsBlank(QChar c)
{
    return c == u' ' || c == u'\t';
}

bool IsQuote(QChar c)
{
    return c == u'"' || c == u'\'';
}

QString Fold(QStringView name)
{
    return name.trimmed().toString().toCaseFolded();
}

// A line break inside a name or value would split its line in two.
QString OneLine(QString text)
{
    text.replace(u'\r', u' ');
    text.replace(u'\n', u' ');
    return text;
}

QString EncodeValue(const QString& value)
{
    const QString v = OneLine(value);
    const bool blankEdge = !v.isEmpty() && (IsBlank(v.front()) || IsBlank(v.back()));
    const bool quoted = v.size() >= 2 && IsQuote(v.front()) && v.back() == v.front();
    return blankEdge || quoted ? u'"' + v + u'"' : v;
}

QString DecodeValue(QStringView v)
{
    while (!v.isEmpty() && IsBlank(v.front()))
        v = v.mid(1);
    while (!v.isEmpty() && IsBlank(v.back()))
        v.chop(1);
    if (v.size() >= 2 && IsQuote(v.front()) && v.back() == v.front())
        v = v.mid(1, v.size() - 2);
    if (v.size() > IniDocument::MaxValueLength) {
        qsizetype keep = IniDocument::MaxValueLength;
        if (v[keep - 1].isHighSurrogate())
            --keep;
        v = v.left(keep);
    }
    return v.toString();
}

} // namespace

struct IniDocument::Content {
    struct Line {
        qsizetype begin;
        qsizetype length;
        Eol eol;
        int replacement = -1; // into replacements, once a write changed the line
    };
    struct KeyRef {
        int index;  // into lines, or into the section's added lines
        bool added;
        int order = 0; // into the section's keyOrder
    };
    struct Section {
        int header = -1;        // -1: the lines before the first section, or a new section
        int insertAfter = -1;   // where added keys go: the last entry, or the header
        QByteArray newHeader;   // only for a new section
        QString name;           // as spelled, without the blanks around it
        std::vector<QByteArray> added;
        std::map<QString, KeyRef> keys;
        std::vector<QString> keyOrder; // as spelled, the first of twins only
    };

    // Ordered maps rather than hash tables: a document holds a handful of
    // sections with a few dozen keys, and a map costs an allocation per
    // entry where a hash table starts with a block for dozens; files are
    // parsed far more often (every load, every check) than they are large.
    QByteArray raw;
    std::vector<Line> lines;
    std::vector<QByteArray> replacements;
    std::vector<Section> sections;   // [0] holds the lines before any section
    std::size_t fileSections = 0;    // the sections that came from the file
    std::map<QString, int> sectionIndex;
    // Line indexes; `section` is the one the name reads from. Only a text
    // that repeats itself pays for this.
    struct Repeat {
        int section;
        int first;
        int line;
        QString key; // a copy of its spelling in keyOrder; empty for a header
    };
    std::vector<Repeat> repeats;
    Eol newline = Eol::CrLf;

    int SectionAt(const QString& name) const
    {
        const auto it = sectionIndex.find(name);
        return it == sectionIndex.end() ? -1 : it->second;
    }

    // Valid until the line is replaced.
    QByteArrayView LineBytes(int i) const
    {
        const Line& line = lines[static_cast<std::size_t>(i)];
        if (line.replacement >= 0)
            return replacements[static_cast<std::size_t>(line.replacement)];
        return QByteArrayView(raw).sliced(line.begin, line.length);
    }

    void Parse();
    QByteArray Serialize() const;
};

void IniDocument::Content::Parse()
{
    lines.reserve(static_cast<std::size_t>(raw.count('\n')) + 1);
    for (qsizetype pos = 0; pos < raw.size();) {
        qsizetype lf = raw.indexOf('\n', pos);
        Line line{pos, 0, Eol::None};
        if (lf < 0) {
            line.length = raw.size() - pos;
            pos = raw.size();
        } else {
            line.length = lf - pos;
            line.eol = Eol::Lf;
            if (line.length > 0 && raw.at(lf - 1) == '\r') {
                --line.length;
                line.eol = Eol::CrLf;
            }
            pos = lf + 1;
        }
        lines.push_back(line);
    }
    if (!lines.empty() && lines.front().eol != Eol::None)
        newline = lines.front().eol;

    // One decode for the whole file. LF never occurs inside a GBK character
    // and a bad byte decodes on its own, so the decoded lines match the byte
    // lines; should they ever not, each line is decoded by itself.
    const QString text = FromGbk(raw);
    const qsizetype decodedLines = text.count(u'\n') + (raw.endsWith('\n') ? 0 : 1);
    const bool matched = decodedLines == static_cast<qsizetype>(lines.size());
    qsizetype decodedAt = 0; // where the next decoded line starts

    // Every section line holds a "[" byte: room for all of them at once in
    // a usual file, without trusting a hostile one's count.
    sections.reserve(std::min({static_cast<std::size_t>(raw.count('[')), lines.size(), std::size_t{64}}) + 1);
    sections.emplace_back();
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const int index = static_cast<int>(i);
        QString own;
        QStringView lineText;
        if (matched) {
            qsizetype lf = text.indexOf(u'\n', decodedAt);
            if (lf < 0)
                lf = text.size();
            lineText = QStringView(text).sliced(decodedAt, lf - decodedAt);
            decodedAt = lf + 1;
        } else {
            own = FromGbk(QByteArrayView(raw).sliced(lines[i].begin, lines[i].length));
            lineText = own;
        }
        if (lineText.endsWith(u'\r'))
            lineText.chop(1);
        const QStringView t = lineText.trimmed();
        if (t.startsWith(u'[')) {
            const qsizetype close = t.indexOf(u']');
            if (close > 0) {
                Section section;
                section.header = index;
                section.insertAfter = index;
                section.name = t.mid(1, close - 1).trimmed().toString();
                sections.push_back(std::move(section));
                const QString name = Fold(sections.back().name);
                const auto [first, fresh] = sectionIndex.try_emplace(name, static_cast<int>(sections.size() - 1));
                if (!fresh) // the first one wins
                    repeats.push_back({first->second, sections[static_cast<std::size_t>(first->second)].header, index, {}});
                continue;
            }
        }
        if (t.startsWith(u';') || t.startsWith(u'#'))
            continue;
        const qsizetype eq = t.indexOf(u'=');
        if (eq < 0)
            continue;
        const QStringView spelled = t.left(eq).trimmed();
        const QString key = Fold(spelled);
        if (key.isEmpty())
            continue;
        Section& current = sections.back();
        const auto [first, fresh] =
            current.keys.try_emplace(key, KeyRef{index, false, static_cast<int>(current.keyOrder.size())});
        if (fresh) {
            current.keyOrder.push_back(spelled.toString());
        } else if (sections.size() > 1) { // the first one wins
            // In a section given again, the name reads from its first
            // header; the lines before any section belong to none.
            repeats.push_back({sectionIndex.at(Fold(current.name)), first->second.index, index,
                               current.keyOrder[static_cast<std::size_t>(first->second.order)]});
        }
        current.insertAfter = index;
    }
    fileSections = sections.size();
}

QByteArray IniDocument::Content::Serialize() const
{
    // Room for every line, changed or added, with its end, and for the one
    // line end a last line without its own may need: one allocation.
    qsizetype room = raw.size() + 2;
    for (const QByteArray& line : replacements)
        room += line.size();
    for (const Section& section : sections) {
        room += section.newHeader.size() + 2;
        for (const QByteArray& line : section.added)
            room += line.size() + 2;
    }
    QByteArray out;
    out.reserve(room);
    bool open = false; // the last line written has no line end yet
    auto put = [&](QByteArrayView bytes, QByteArrayView eol) {
        // A last line without its end that ends in CR reads that CR as its
        // end; a bare LF after it would turn the two into one CR LF and
        // take a further CR from the line's value.
        if (open)
            out += out.endsWith('\r') ? QByteArrayView("\r\n") : EolBytes(newline);
        out += bytes;
        out += eol;
        open = eol.isEmpty();
    };
    auto putAdded = [&](const Section& section) {
        for (const QByteArray& line : section.added)
            put(line, EolBytes(newline));
    };

    for (std::size_t s = 0; s < fileSections; ++s) {
        const Section& section = sections[s];
        const int begin = s == 0 ? 0 : section.header;
        const int end = s + 1 < fileSections ? sections[s + 1].header : static_cast<int>(lines.size());
        for (int i = begin; i < end; ++i) {
            put(LineBytes(i), EolBytes(lines[static_cast<std::size_t>(i)].eol));
            if (i == section.insertAfter)
                putAdded(section);
        }
    }
    for (std::size_t s = fileSections; s < sections.size(); ++s) {
        put(sections[s].newHeader, EolBytes(newline));
        putAdded(sections[s]);
    }
    return out;
}

IniDocument::IniDocument() : IniDocument(QByteArray()) {}

IniDocument::IniDocument(QByteArray bytes) : content_(std::make_unique<Content>())
{
    // Converted once, so that everything past this point, the save
    // included, sees GBK only.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes = ToGbk(QString::fromUtf8(QByteArrayView(bytes).sliced(3)));
    content_->raw = std::move(bytes);
    content_->Parse();
}

IniDocument::~IniDocument() = default;
IniDocument::IniDocument(IniDocument&&) noexcept = default;
IniDocument& IniDocument::operator=(IniDocument&&) noexcept = default;

QString IniDocument::ReadString(const QString& section, const QString& key, const QString& defaultValue) const
{
    const Content& c = *content_;
    const int s = c.SectionAt(Fold(section));
    if (s < 0)
        return defaultValue;
    const Content::Section& sec = c.sections[static_cast<std::size_t>(s)];
    const auto it = sec.keys.find(Fold(key));
    if (it == sec.keys.end())
        return defaultValue;
    const Content::KeyRef& ref = it->second;
    const QByteArrayView line = ref.added ? QByteArrayView(sec.added[static_cast<std::size_t>(ref.index)]) : c.LineBytes(ref.index);
    QString text = FromGbk(line);
    if (text.endsWith(u'\r'))
        text.chop(1);
    return DecodeValue(QStringView(text).mid(text.indexOf(u'=') + 1));
}

QStringList IniDocument::Sections() const
{
    const Content& c = *content_;
    QStringList names;
    for (std::size_t s = 1; s < c.sections.size(); ++s)
        if (c.SectionAt(Fold(c.sections[s].name)) == static_cast<int>(s))
            names << c.sections[s].name;
    return names;
}

QStringList IniDocument::Keys(const QString& section) const
{
    const Content& c = *content_;
    const int s = c.SectionAt(Fold(section));
    if (s < 0)
        return {};
    const std::vector<QString>& order = c.sections[static_cast<std::size_t>(s)].keyOrder;
    return {order.begin(), order.end()};
}

QList<IniDocument::Repeat> IniDocument::Repeats(const QString& section) const
{
    const Content& c = *content_;
    const int s = c.SectionAt(Fold(section));
    QList<Repeat> found;
    for (const Content::Repeat& r : c.repeats)
        if (r.section == s)
            found.push_back({r.key, r.first + 1, r.line + 1});
    return found;
}

void IniDocument::WriteString(const QString& section, const QString& key, const QString& value)
{
    Content& c = *content_;
    const QString sectionName = Fold(section);
    int s = c.SectionAt(sectionName);
    if (s < 0) {
        Content::Section fresh;
        fresh.name = OneLine(section).trimmed();
        fresh.newHeader = ToGbk(u'[' + OneLine(section) + u']');
        c.sections.push_back(std::move(fresh));
        s = static_cast<int>(c.sections.size() - 1);
        c.sectionIndex.emplace(sectionName, s);
    }
    Content::Section& sec = c.sections[static_cast<std::size_t>(s)];
    const QByteArray encoded = ToGbk(EncodeValue(value));
    const QString keyName = Fold(key);
    const auto it = sec.keys.find(keyName);
    if (it == sec.keys.end()) {
        sec.added.push_back(ToGbk(OneLine(key)) + '=' + encoded);
        sec.keyOrder.push_back(OneLine(key).trimmed());
        sec.keys.emplace(keyName, Content::KeyRef{static_cast<int>(sec.added.size() - 1), true,
                                                  static_cast<int>(sec.keyOrder.size() - 1)});
    } else {
        // The key keeps its spelling; "=" is a single byte that no GBK
        // character contains, so the bytes up to it are the key.
        const Content::KeyRef& ref = it->second;
        const QByteArrayView old = ref.added ? QByteArrayView(sec.added[static_cast<std::size_t>(ref.index)]) : c.LineBytes(ref.index);
        const qsizetype eq = old.indexOf('=');
        // Built before the old line is replaced: `old` may point into it.
        QByteArray line = (eq < 0 ? ToGbk(OneLine(key)) + '=' : old.first(eq + 1).toByteArray()) + encoded;
        if (ref.added) {
            sec.added[static_cast<std::size_t>(ref.index)] = std::move(line);
        } else {
            Content::Line& target = c.lines[static_cast<std::size_t>(ref.index)];
            if (target.replacement < 0) {
                target.replacement = static_cast<int>(c.replacements.size());
                c.replacements.push_back(std::move(line));
            } else {
                c.replacements[static_cast<std::size_t>(target.replacement)] = std::move(line);
            }
        }
    }
    modified_ = true;
}

QByteArray IniDocument::Serialize() const
{
    return content_->Serialize();
}

IniFile::IniFile(QString fileName) : fileName_(std::move(fileName)) {}

IniFile::~IniFile() = default;

void IniFile::Load() const
{
    if (loaded_)
        return;
    loaded_ = true;
    const QFileInfo info(fileName_);
    if (!info.exists())
        return;
    QFile file(fileName_);
    // Only a regular file: a FIFO or a device could block or never end.
    if (!info.isFile() || !file.open(QIODevice::ReadOnly)) {
        readable_ = false;
        return;
    }
    QByteArray raw = file.read(MaxFileBytes + 1);
    if (raw.size() > MaxFileBytes || file.error() != QFileDevice::NoError) {
        readable_ = false;
        return;
    }
    document_ = IniDocument(std::move(raw));
}

bool IniFile::Readable() const
{
    Load();
    return readable_;
}

bool IniFile::LooksSaveable() const
{
    if (!Readable())
        return false;
    const QFileInfo info(fileName_);
    if (info.exists() && (!info.isFile() || !info.isWritable()))
        return false;
    const QFileInfo folder(info.absolutePath());
    return folder.isDir() && (folder.isWritable() || info.exists());
}

IniDocument& IniFile::Document()
{
    Load();
    return document_;
}

const IniDocument& IniFile::Document() const
{
    Load();
    return document_;
}

QString IniFile::ReadString(const QString& section, const QString& key, const QString& defaultValue) const
{
    return Document().ReadString(section, key, defaultValue);
}

void IniFile::WriteString(const QString& section, const QString& key, const QString& value)
{
    Document().WriteString(section, key, value);
}

void IniFile::UpdateFile()
{
    Load();
    if (!document_.Modified())
        return;
    // Replacing a file we could not read would lose every line of it.
    if (!readable_ || !WriteWholeFile(fileName_, document_.Serialize()))
        throw EInOutError(QStringLiteral("Unable to write to %1").arg(fileName_));
    document_.MarkSaved();
}

} // namespace radioset
