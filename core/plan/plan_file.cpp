// SPDX-License-Identifier: Apache-2.0
#include "core/plan/plan_file.h"

#include "core/base/gbk.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QStringView>

#include <algorithm>
#include <map>
#include <optional>
#include <utility>

namespace radioset {

namespace {

const QString CsvHeader = QStringLiteral("channel,tx_mhz,rx_mhz");
constexpr qsizetype CsvCells = 3;
// A file of thousands of bad rows is one mistake, not thousands: the first
// ones say what it is.
constexpr qsizetype ShownCsvProblems = 20;

[[noreturn]] void Fail(PlanFileError kind, const QString& message)
{
    throw PlanFileFailure(kind, message);
}

QString CellName(bool transmit)
{
    return transmit ? QStringLiteral("tx_mhz") : QStringLiteral("rx_mhz");
}

bool IsBlank(QChar c)
{
    return c == u' ' || c == u'\t';
}

QStringView TrimBlanks(QStringView text)
{
    while (!text.isEmpty() && IsBlank(text.front()))
        text = text.mid(1);
    while (!text.isEmpty() && IsBlank(text.back()))
        text.chop(1);
    return text;
}

// The cells of one CSV line, or nothing with `error` set.
std::optional<QStringList> SplitRow(QStringView line, QString& error)
{
    QStringList cells;
    qsizetype at = 0;
    for (;;) {
        qsizetype start = at;
        while (start < line.size() && IsBlank(line[start]))
            ++start;
        if (start < line.size() && line[start] == u'"') {
            QString cell;
            qsizetype i = start + 1;
            for (;;) {
                if (i >= line.size()) {
                    error = QStringLiteral("a quote is not closed (a quoted cell cannot span lines)");
                    return std::nullopt;
                }
                if (line[i] == u'"') {
                    if (i + 1 < line.size() && line[i + 1] == u'"') {
                        cell += u'"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                cell += line[i++];
            }
            while (i < line.size() && IsBlank(line[i]))
                ++i;
            if (i < line.size() && line[i] != u',') {
                error = QStringLiteral("text after the closing quote of cell %1").arg(cells.size() + 1);
                return std::nullopt;
            }
            cells << cell;
            at = i;
        } else {
            qsizetype comma = line.indexOf(u',', at);
            if (comma < 0)
                comma = line.size();
            cells << TrimBlanks(line.sliced(at, comma - at)).toString();
            at = comma;
        }
        if (at >= line.size())
            return cells;
        ++at; // the comma
    }
}

QString DecodeCsv(QByteArrayView bytes)
{
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString text = utf8.decode(bytes);
    return utf8.hasError() ? FromGbk(bytes) : text;
}

QString Quoted(const QString& text)
{
    const bool needed = text.contains(u',') || text.contains(u'"') ||
                        (!text.isEmpty() && (IsBlank(text.front()) || IsBlank(text.back())));
    if (!needed)
        return text;
    QString quoted = text;
    quoted.replace(QStringLiteral("\""), QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}

} // namespace

QByteArray ReadPlanFileBytes(const QString& fileName)
{
    if (fileName.isEmpty())
        Fail(PlanFileError::Missing, QStringLiteral("the plan file's name is empty"));
    const QFileInfo info(fileName);
    if (!info.exists()) {
        if (info.isSymLink())
            Fail(PlanFileError::Missing,
                 QStringLiteral("%1: no such file (a link to %2, which does not exist)").arg(fileName, info.symLinkTarget()));
        Fail(PlanFileError::Missing, QStringLiteral("%1: no such file").arg(fileName));
    }
    const QString unreadable = QStringLiteral("%1 cannot be read: %2");
    if (info.isDir())
        Fail(PlanFileError::Unreadable, unreadable.arg(fileName, QStringLiteral("it is a folder")));
    // A FIFO or a device could block or never end.
    if (!info.isFile())
        Fail(PlanFileError::Unreadable, unreadable.arg(fileName, QStringLiteral("it is not a regular file")));
    const QString tooLarge =
        QStringLiteral("%1 is larger than %2 MiB").arg(fileName).arg(IniFile::MaxFileBytes / (qsizetype{1024} * 1024));
    if (info.size() > IniFile::MaxFileBytes)
        Fail(PlanFileError::TooLarge, tooLarge);
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        Fail(PlanFileError::Unreadable, unreadable.arg(fileName, file.errorString()));
    QByteArray bytes = file.read(IniFile::MaxFileBytes + 1);
    if (file.error() != QFileDevice::NoError)
        Fail(PlanFileError::Unreadable, unreadable.arg(fileName, file.errorString()));
    if (bytes.size() > IniFile::MaxFileBytes) // it grew since it was measured
        Fail(PlanFileError::TooLarge, tooLarge);
    return bytes;
}

bool IsCsvFileName(const QString& fileName)
{
    return fileName.endsWith(QLatin1String(".csv"), Qt::CaseInsensitive);
}

PlanFile ReadPlanFile(const QString& fileName)
{
    QByteArray bytes = ReadPlanFileBytes(fileName);
    return IsCsvFileName(fileName) ? ParseCsvPlan(fileName, bytes) : ParseIniPlan(fileName, std::move(bytes));
}

PlanFile ParseIniPlan(const QString& fileName, QByteArray bytes)
{
    const QString notIni = QStringLiteral("%1 is not an INI file: %2");
    // Notepad's "Unicode" is UTF-16: its every other byte is NUL.
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF"))
        Fail(PlanFileError::NotIni, notIni.arg(fileName, QStringLiteral("it is UTF-16 text; save it as UTF-8 or GBK")));
    if (bytes.contains('\0'))
        Fail(PlanFileError::NotIni, notIni.arg(fileName, QStringLiteral("it holds NUL bytes, as binary files do")));
    const bool empty = bytes.trimmed().isEmpty();
    IniDocument document(std::move(bytes));
    if (document.Sections().isEmpty())
        Fail(PlanFileError::NotIni,
             notIni.arg(fileName, empty ? QStringLiteral("it is empty") : QStringLiteral("it has no [section] line")));
    return PlanOfIni(std::move(document));
}

PlanFile PlanOfIni(IniDocument document)
{
    PlanFile file{std::move(document), {}, {}};
    file.plan = ReadPlan(file.document);
    const QStringList sections = file.document.Sections();
    for (const bool transmit : {true, false}) {
        const QString section = PlanSectionName(transmit);
        const bool there = sections.contains(section, Qt::CaseInsensitive);
        const QStringList keys = file.document.Keys(section);
        for (int channel = 1; channel <= PlanChannelCount; ++channel) {
            const QString key = section + QString::number(channel);
            QString& why = file.absent.text(transmit, channel);
            if (!there)
                why = QStringLiteral("no [%1] section").arg(section);
            else if (!keys.contains(key, Qt::CaseInsensitive))
                why = QStringLiteral("%1 missing in [%2]").arg(key, section);
            else if (file.document.ReadString(section, key, QString()).isEmpty())
                why = QStringLiteral("%1 in [%2] is empty").arg(key, section);
        }
    }
    return file;
}

PlanFile ParseCsvPlan(const QString& fileName, const QByteArray& bytes)
{
    QByteArrayView view(bytes);
    if (view.startsWith("\xEF\xBB\xBF"))
        view = view.sliced(3);
    const QString bad = QStringLiteral("%1: bad CSV\n  %2");
    if (view.contains('\0'))
        Fail(PlanFileError::BadCsv, bad.arg(fileName, QStringLiteral("it holds NUL bytes (UTF-16 text? save it as UTF-8)")));
    const QString text = DecodeCsv(view);

    FrequencyPlan texts;
    std::map<int, int> rowOf; // channel -> line
    QStringList problems;
    qsizetype unshown = 0;
    auto problem = [&](int line, const QString& what) {
        if (problems.size() < ShownCsvProblems)
            problems << QStringLiteral("line %1: %2").arg(line).arg(what);
        else
            ++unshown;
    };
    bool header = false;
    int lineNo = 0;
    for (qsizetype at = 0; at < text.size();) {
        qsizetype lf = text.indexOf(u'\n', at);
        if (lf < 0)
            lf = text.size();
        QStringView line = QStringView(text).sliced(at, lf - at);
        at = lf + 1;
        ++lineNo;
        if (line.endsWith(u'\r'))
            line.chop(1);
        QString error;
        const std::optional<QStringList> cells = SplitRow(line, error);
        if (!cells) {
            problem(lineNo, error);
            if (!header)
                break;
            continue;
        }
        if (std::all_of(cells->begin(), cells->end(), [](const QString& c) { return c.isEmpty(); }))
            continue;
        if (!header) {
            if (cells->size() != CsvCells || cells->join(u',').compare(CsvHeader, Qt::CaseInsensitive) != 0) {
                problem(lineNo, QStringLiteral("the first row must be the header %1").arg(CsvHeader));
                break;
            }
            header = true;
            continue;
        }
        if (cells->size() != CsvCells) {
            problem(lineNo, QStringLiteral("%1 cells, where a row has %2 (%3)").arg(cells->size()).arg(CsvCells).arg(CsvHeader));
            continue;
        }
        const QString& number = cells->at(0);
        const bool digits = !number.isEmpty() &&
                            std::all_of(number.begin(), number.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
        if (!digits) {
            problem(lineNo, QStringLiteral("channel '%1' is not a whole number").arg(number));
            continue;
        }
        bool fits = false;
        const int channel = number.toInt(&fits);
        if (!fits || channel < 1 || channel > PlanChannelCount) {
            problem(lineNo, QStringLiteral("channel %1 is outside 1 to %2").arg(number).arg(PlanChannelCount));
            continue;
        }
        if (const auto [earlier, fresh] = rowOf.try_emplace(channel, lineNo); !fresh) {
            problem(lineNo, QStringLiteral("channel %1 again (first on line %2)").arg(channel).arg(earlier->second));
            continue;
        }
        for (const bool transmit : {true, false}) {
            const QString& cell = cells->at(transmit ? 1 : 2);
            if (cell.isEmpty())
                continue;
            if (const QString why = FrequencyTextProblem(cell); !why.isEmpty())
                problem(lineNo, QStringLiteral("channel %1 %2 frequency '%3' %4").arg(channel).arg(PlanDirection(transmit), cell, why));
            else
                texts.text(transmit, channel) = cell;
        }
    }
    if (!header && problems.isEmpty())
        problems << QStringLiteral("no header row %1").arg(CsvHeader);
    if (!problems.isEmpty()) {
        if (unshown > 0)
            problems << QStringLiteral("and %1 more").arg(unshown);
        Fail(PlanFileError::BadCsv, bad.arg(fileName, problems.join(QStringLiteral("\n  "))));
    }

    PlanFile file;
    WritePlan(file.document, texts);
    file.plan = ReadPlan(file.document);
    for (int channel = 1; channel <= PlanChannelCount; ++channel) {
        const auto row = rowOf.find(channel);
        for (const bool transmit : {true, false}) {
            if (row == rowOf.end())
                file.absent.text(transmit, channel) = QStringLiteral("channel %1 has no row").arg(channel);
            else if (texts.text(transmit, channel).isEmpty())
                file.absent.text(transmit, channel) =
                    QStringLiteral("line %1: channel %2 %3 is empty").arg(row->second).arg(channel).arg(CellName(transmit));
        }
    }
    return file;
}

PlanEncoding EncodePlanFile(const PlanFile& file)
{
    PlanEncoding encoding =
        EncodePlan(file.plan, [&file](bool transmit, int channel) { return file.absent.text(transmit, channel); });
    // A section or a row that is missing is one problem, not one per text.
    encoding.problems.removeDuplicates();
    return encoding;
}

QByteArray ExportPlanCsv(const IniDocument& ini)
{
    QString text = CsvHeader + QStringLiteral("\r\n");
    for (int channel = 1; channel <= PlanChannelCount; ++channel) {
        text += QString::number(channel);
        for (const bool transmit : {true, false}) {
            const QString key = PlanSectionName(transmit) + QString::number(channel);
            text += u',' + Quoted(ini.ReadString(PlanSectionName(transmit), key, QString()));
        }
        text += QStringLiteral("\r\n");
    }
    return text.toUtf8();
}

} // namespace radioset
