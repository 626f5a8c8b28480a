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

// The header's names joined by commas. HeaderFaultColumn splits it at the commas, and
// ExportPlanCsv swaps each comma for the chosen separator, so no name may hold a comma, a
// semicolon or a tab.
const QString CsvHeader = QStringLiteral("channel,tx_mhz,rx_mhz");
// The number of cells in every row. It must equal the number of names in CsvHeader, since IsHeader
// compares the two counts.
constexpr qsizetype CsvCells = 3;
// In the order tried on the header: a header that splits into the three
// names at one of them gives the file's separator.
constexpr char16_t CsvSeparators[] = {u',', u';', u'\t'};
// A file of thousands of bad rows is one mistake, not thousands: the first
// ones say what it is.
constexpr qsizetype ShownCsvProblems = 20;

// Never returns, so a caller's next Fail or statement runs only when the condition before it was
// false. Each problem goes on its own line under the headline.
[[noreturn]] void Fail(PlanFileError kind, const QString& message, const QStringList& problems = {})
{
    throw PlanFileFailure(kind, message, problems);
}

QString CellName(bool transmit)
{
    return transmit ? QStringLiteral("tx_mhz") : QStringLiteral("rx_mhz");
}

// A tab that separates cells is no blank around them.
bool IsBlank(QChar c, QChar separator)
{
    // A space is always a blank. With a tab separator, "1\t433.9" splits at the tab rather than
    // trimming it.
    return c == u' ' || (c == u'\t' && separator != u'\t');
}

QStringView TrimBlanks(QStringView text, QChar separator)
{
    // Trims both ends only; blanks inside a cell, as in "433 .9", stay in the cell.
    while (!text.isEmpty() && IsBlank(text.front(), separator))
        text = text.mid(1);
    while (!text.isEmpty() && IsBlank(text.back(), separator))
        text.chop(1);
    return text;
}

// Why a line cannot be split, and in which of its cells (from 1).
struct RowFault {
    // The cell being read when the fault was found, counted from 1: the cells already split, plus
    // one.
    qsizetype column = 0;
    QString what;
};

// The cells of one CSV line, or nothing with `fault` set.
std::optional<QStringList> SplitRow(QStringView line, QChar separator, RowFault& fault)
{
    // Reads one cell per round. A cell whose first non-blank character is a quote runs to its
    // closing quote; any other cell runs to the next separator. With commas, ` 1 , "43""3" ,`
    // gives "1", `43"3` and "". The final empty cell comes from the trailing separator.
    QStringList cells;
    qsizetype at = 0;
    for (;;) {
        qsizetype start = at;
        while (start < line.size() && IsBlank(line[start], separator))
            ++start;
        // A quote later in an unquoted cell, as in 4"3, is ordinary text.
        if (start < line.size() && line[start] == u'"') {
            QString cell;
            qsizetype i = start + 1;
            for (;;) {
                if (i >= line.size()) {
                    fault = {cells.size() + 1, QStringLiteral("a quote is not closed (a quoted cell cannot span lines)")};
                    return std::nullopt;
                }
                if (line[i] == u'"') {
                    // Two quotes in a row inside a quoted cell stand for one quote and do not
                    // close it.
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
            // Only blanks may follow the closing quote before the separator or the line's end.
            while (i < line.size() && IsBlank(line[i], separator))
                ++i;
            if (i < line.size() && line[i] != separator) {
                fault = {cells.size() + 1, QStringLiteral("text after the closing quote")};
                return std::nullopt;
            }
            cells << cell;
            at = i;
        } else {
            // The unquoted cell starts at `at`, not `start`, so its leading blanks are included
            // here and removed by TrimBlanks.
            qsizetype end = line.indexOf(separator, at);
            if (end < 0)
                end = line.size();
            cells << TrimBlanks(line.sliced(at, end - at), separator).toString();
            at = end;
        }
        if (at >= line.size())
            return cells;
        // Steps past the separator. When the separator was the last character, the next round
        // finds at equal to the size and adds an empty final cell.
        ++at; // the separator
    }
}

bool AllEmpty(const QStringList& cells)
{
    // An empty line splits into one empty cell, so it counts as all empty too.
    return std::all_of(cells.begin(), cells.end(), [](const QString& c) { return c.isEmpty(); });
}

// The separator a line that is not a header most likely meant: the one it
// holds most of, a comma when it holds none.
QChar LikelySeparator(QStringView line)
{
    // Ties keep the earlier separator in CsvSeparators, since only a larger count replaces it:
    // "a;b\tc" gives ';'.
    QChar likely = CsvSeparators[0];
    qsizetype most = 0;
    for (const char16_t separator : CsvSeparators)
        if (const qsizetype n = line.count(QChar(separator)); n > most) {
            most = n;
            likely = separator;
        }
    return likely;
}

// The first cell of `cells` that is not the header's: where a wrong header
// goes wrong.
qsizetype HeaderFaultColumn(const QStringList& cells)
{
    // Names are compared without regard to case, on cells that SplitRow already trimmed.
    // "Channel,tx,rx_mhz" gives 2; three matching names give 4 whatever follows them.
    const QStringList names = CsvHeader.split(u',');
    for (qsizetype i = 0; i < names.size(); ++i)
        if (i >= cells.size() || cells[i].compare(names[i], Qt::CaseInsensitive) != 0)
            return i + 1;
    return names.size() + 1;
}

bool IsHeader(const QStringList& cells)
{
    // A row that starts with the three names but has a fourth cell is not a header.
    return cells.size() == CsvCells && HeaderFaultColumn(cells) > CsvCells;
}

// A spreadsheet whose decimal sign is the comma writes 433,92500; the plan
// holds the point, so that such a file gives the plan its comma twin gives.
// A cell with a point already, or more commas than one, is left for the
// frequency check to refuse as it stands.
QString WithDecimalPoint(const QString& cell)
{
    // "433,92500" becomes "433.92500", while "1,433,9" and "433.9,1" stay as they are.
    if (cell.count(u',') != 1 || cell.contains(u'.'))
        return cell;
    QString text = cell;
    text.replace(u',', u'.');
    return text;
}

QChar SeparatorChar(CsvSeparator separator)
{
    // Comma, and any value outside the enum, gives ','.
    switch (separator) {
    case CsvSeparator::Semicolon:
        return u';';
    case CsvSeparator::Tab:
        return u'\t';
    case CsvSeparator::Comma:
        break;
    }
    return u',';
}

QString DecodeCsv(QByteArrayView bytes)
{
    // Decodes the whole view at once. Any invalid UTF-8 sequence sets the error, and then every
    // byte is read as GBK rather than mixing the two decodings.
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString text = utf8.decode(bytes);
    return utf8.hasError() ? FromGbk(bytes) : text;
}

QString Quoted(const QString& text, QChar separator)
{
    // Quotes only where reading would change the cell. A separator or a quote would split the cell
    // or open a quote, and leading or trailing blanks would be trimmed. IsBlank with ',' counts
    // tabs as blanks whatever the separator. Example: a"b is written "a""b".
    const bool needed = text.contains(separator) || text.contains(u'"') ||
                        (!text.isEmpty() && (IsBlank(text.front(), u',') || IsBlank(text.back(), u',')));
    if (!needed)
        return text;
    QString quoted = text;
    quoted.replace(QStringLiteral("\""), QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}

// A frequency's point as a German spreadsheet expects it. Only a text with
// one point and no comma is changed, which the reading changes back.
QString WithDecimalComma(const QString& text)
{
    // "433.92500" becomes "433,92500", which WithDecimalPoint turns back when a semicolon file is
    // read. An empty text or any other text stays as it is.
    if (text.count(u'.') != 1 || text.contains(u','))
        return text;
    QString written = text;
    written.replace(u'.', u',');
    return written;
}

} // namespace

QByteArray ReadPlanFileBytes(const QString& fileName)
{
    // Each check fails with its own kind, and all of them run before the file is opened.
    if (fileName.isEmpty())
        Fail(PlanFileError::Missing, QStringLiteral("the plan file's name is empty"));
    const QFileInfo info(fileName);
    // exists() follows links, so a link whose target is gone counts as absent. isSymLink still
    // sees the link itself, which lets the message name its target.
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
    // The limit is given in whole MiB, by integer division, for the message.
    const QString tooLarge =
        QStringLiteral("%1 is larger than %2 MiB").arg(fileName).arg(IniFile::MaxFileBytes / (qsizetype{1024} * 1024));
    if (info.size() > IniFile::MaxFileBytes)
        Fail(PlanFileError::TooLarge, tooLarge);
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        Fail(PlanFileError::Unreadable, unreadable.arg(fileName, file.errorString()));
    // Reads one byte more than allowed. A file that grew past the limit after it was measured is
    // then refused rather than cut short.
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
    // The name alone decides: every name not ending in ".csv", whatever its extension, is parsed
    // as INI.
    return IsCsvFileName(fileName) ? ParseCsvPlan(fileName, bytes) : ParseIniPlan(fileName, std::move(bytes));
}

PlanFile ParseIniPlan(const QString& fileName, QByteArray bytes)
{
    const QString notIni = QStringLiteral("%1 is not an INI file: %2");
    // Notepad's "Unicode" is UTF-16: its every other byte is NUL.
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF"))
        Fail(PlanFileError::NotIni, notIni.arg(fileName, QStringLiteral("it is UTF-16 text; save it as UTF-8 or GBK")));
    // The UTF-16 check comes first, so such a file gets its own message rather than the general
    // NUL one.
    if (bytes.contains('\0'))
        Fail(PlanFileError::NotIni, notIni.arg(fileName, QStringLiteral("it holds NUL bytes, as binary files do")));
    // Measured before the bytes move into the document; whitespace alone counts as empty.
    const bool empty = bytes.trimmed().isEmpty();
    IniDocument document(std::move(bytes));
    if (document.Sections().isEmpty())
        Fail(PlanFileError::NotIni,
             notIni.arg(fileName, empty ? QStringLiteral("it is empty") : QStringLiteral("it has no [section] line")));
    return PlanOfIni(std::move(document));
}

PlanFile PlanOfIni(IniDocument document)
{
    // The plan is read first. Each of the texts then gets a reason only when it is missing,
    // checked in the order section, key, value. A value that is present but not a frequency keeps
    // an empty reason, and EncodePlan judges it as a text.
    PlanFile file{std::move(document), {}, {}};
    file.plan = ReadPlan(file.document);
    const QStringList sections = file.document.Sections();
    for (const bool transmit : {true, false}) {
        const QString section = PlanSectionName(transmit);
        // Section and key names are matched without regard to case.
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
    // A UTF-8 byte-order mark is dropped before the NUL check and the decoding.
    QByteArrayView view(bytes);
    if (view.startsWith("\xEF\xBB\xBF"))
        view = view.sliced(3);
    const QString bad = QStringLiteral("%1: bad CSV").arg(fileName);
    if (view.contains('\0'))
        Fail(PlanFileError::BadCsv, bad, {QStringLiteral("it holds NUL bytes (UTF-16 text? save it as UTF-8)")});
    const QString text = DecodeCsv(view);

    FrequencyPlan texts;
    std::map<int, int> rowOf; // channel -> line
    QStringList problems;
    qsizetype unshown = 0;
    // Keeps the first ShownCsvProblems messages and only counts the rest, for the closing "and N
    // more".
    auto problem = [&](int line, qsizetype column, const QString& what) {
        if (problems.size() < ShownCsvProblems)
            problems << QStringLiteral("line %1, column %2: %3").arg(line).arg(column).arg(what);
        else
            ++unshown;
    };
    std::optional<QChar> separator; // known from the header
    // Counts every line, blank ones included, so the numbers match an editor's.
    int lineNo = 0;
    // An LF at the very end of the text ends the loop without an extra empty line; a CR before an
    // LF is dropped below.
    for (qsizetype at = 0; at < text.size();) {
        qsizetype lf = text.indexOf(u'\n', at);
        if (lf < 0)
            lf = text.size();
        QStringView line = QStringView(text).sliced(at, lf - at);
        at = lf + 1;
        ++lineNo;
        if (line.endsWith(u'\r'))
            line.chop(1);
        RowFault fault;
        if (!separator) {
            // Tries each candidate in order. The first one that splits this line into exactly the
            // header names becomes the separator for every later line, and the header line itself
            // is skipped.
            for (const char16_t candidate : CsvSeparators) {
                const std::optional<QStringList> cells = SplitRow(line, candidate, fault);
                if (cells && IsHeader(*cells)) {
                    separator = candidate;
                    break;
                }
            }
            if (separator)
                continue;
            // Not a header: the line is split by the separator it most likely meant, so that a
            // blank line is skipped and a wrong header can name its faulty column.
            const std::optional<QStringList> cells = SplitRow(line, LikelySeparator(line), fault);
            if (!cells) {
                problem(lineNo, fault.column, fault.what);
                // Without a header no later line can be split, so reading stops at the first line
                // that is neither blank nor a header.
                break;
            }
            if (AllEmpty(*cells))
                continue;
            problem(lineNo, HeaderFaultColumn(*cells),
                    QStringLiteral("the first row must be the header %1").arg(CsvHeader));
            break;
        }
        const std::optional<QStringList> cells = SplitRow(line, *separator, fault);
        if (!cells) {
            problem(lineNo, fault.column, fault.what);
            // After the header, a bad row is reported and the next one is read, so one pass lists
            // every row at fault.
            continue;
        }
        if (AllEmpty(*cells))
            continue;
        // Two cells give column 3, the one missing; five give column 4, the first one too many.
        if (cells->size() != CsvCells) {
            // The first cell too many, or the first one missing.
            problem(lineNo, std::min(cells->size(), CsvCells) + 1,
                    QStringLiteral("%1 cells, where a row has %2 (%3)").arg(cells->size()).arg(CsvCells).arg(CsvHeader));
            continue;
        }
        const QString& number = cells->at(0);
        // Only ASCII digits pass: "+3" and "3.0" are refused, and "03" is read as 3.
        const bool digits = !number.isEmpty() &&
                            std::all_of(number.begin(), number.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
        if (!digits) {
            problem(lineNo, 1, QStringLiteral("channel '%1' is not a whole number").arg(number));
            continue;
        }
        bool fits = false;
        // toInt reports no fit on overflow, so "99999999999" gets the range message rather than a
        // wrong channel.
        const int channel = number.toInt(&fits);
        if (!fits || channel < 1 || channel > PlanChannelCount) {
            problem(lineNo, 1, QStringLiteral("channel %1 is outside 1 to %2").arg(number).arg(PlanChannelCount));
            continue;
        }
        // The first row of a channel is kept. A repeat is reported with the first row's line, and
        // its frequencies are not judged.
        if (const auto [earlier, fresh] = rowOf.try_emplace(channel, lineNo); !fresh) {
            problem(lineNo, 1, QStringLiteral("channel %1 again (first on line %2)").arg(channel).arg(earlier->second));
            continue;
        }
        for (const bool transmit : {true, false}) {
            const qsizetype column = transmit ? 2 : 3;
            const QString& cell = cells->at(column - 1);
            // An empty cell leaves the text empty, which becomes a reason in `absent` rather than
            // a problem.
            if (cell.isEmpty())
                continue;
            // With comma separators, a decimal comma would already have split the cell, so only
            // other separators convert it. The message quotes the cell as written, while the plan
            // keeps the converted text.
            const QString frequency = *separator == u',' ? cell : WithDecimalPoint(cell);
            if (const QString why = FrequencyTextProblem(frequency); !why.isEmpty())
                problem(lineNo, column,
                        QStringLiteral("channel %1 %2 frequency '%3' %4").arg(channel).arg(PlanDirection(transmit), cell, why));
            else
                texts.text(transmit, channel) = frequency;
        }
    }
    const bool header = separator.has_value();
    // Without a header and without problems, the text held only blank lines or nothing at all.
    if (!header && problems.isEmpty())
        problems << QStringLiteral("no header row %1").arg(CsvHeader);
    if (!problems.isEmpty()) {
        if (unshown > 0)
            problems << QStringLiteral("and %1 more").arg(unshown);
        Fail(PlanFileError::BadCsv, bad, problems);
    }

    PlanFile file;
    // The texts pass through an INI document as the window would save it, and the plan is read
    // back from that document. A CSV file therefore gives the plan, defaults included, of its INI
    // twin; empty texts write no key.
    WritePlan(file.document, texts);
    file.plan = ReadPlan(file.document);
    for (int channel = 1; channel <= PlanChannelCount; ++channel) {
        const auto row = rowOf.find(channel);
        for (const bool transmit : {true, false}) {
            // A channel without a row is named by its number; one with a row is named by the line
            // and column of its empty cell.
            if (row == rowOf.end())
                file.absent.text(transmit, channel) = QStringLiteral("channel %1 has no row").arg(channel);
            else if (texts.text(transmit, channel).isEmpty())
                file.absent.text(transmit, channel) = QStringLiteral("line %1, column %2: channel %3 %4 is empty")
                                                          .arg(row->second)
                                                          .arg(transmit ? 2 : 3)
                                                          .arg(channel)
                                                          .arg(CellName(transmit));
        }
    }
    return file;
}

PlanEncoding EncodePlanFile(const PlanFile& file)
{
    // The lambda holds `file` by reference, and EncodePlan calls it only during this call.
    PlanEncoding encoding =
        EncodePlan(file.plan, [&file](bool transmit, int channel) { return file.absent.text(transmit, channel); });
    // A section or a row that is missing is one problem, not one per text.
    encoding.problems.removeDuplicates();
    return encoding;
}

QByteArray ExportPlanCsv(const IniDocument& ini, CsvSeparator separator)
{
    const QChar between = SeparatorChar(separator);
    // The header comes first, its commas replaced by the chosen separator.
    QString text = QString(CsvHeader).replace(u',', between) + QStringLiteral("\r\n");
    for (int channel = 1; channel <= PlanChannelCount; ++channel) {
        text += QString::number(channel);
        for (const bool transmit : {true, false}) {
            const QString key = PlanSectionName(transmit) + QString::number(channel);
            // A missing key reads as an empty string, giving an empty cell rather than the
            // window's default text.
            QString cell = ini.ReadString(PlanSectionName(transmit), key, QString());
            if (separator == CsvSeparator::Semicolon)
                cell = WithDecimalComma(cell);
            // The channel number is never quoted; each frequency cell is quoted only when reading
            // would otherwise change it.
            text += between + Quoted(cell, between);
        }
        text += QStringLiteral("\r\n");
    }
    // toUtf8 writes no byte-order mark.
    return text.toUtf8();
}

} // namespace radioset
