// SPDX-License-Identifier: Apache-2.0
#pragma once

// A plan file as a program that sends it reads it: the INI file the window
// saves, or a CSV table from a spreadsheet, each failure of its own kind.
// The window reads INI files on its own, leniently (a missing key is
// "000000", an unreadable file reads as empty); this reader says what is
// wrong instead, so that nothing is sent from a file that was misread.
//
// The CSV form, one row per channel under a header row:
//
//     channel,tx_mhz,rx_mhz
//     1,433.92500,434.00000
//     2,,434.10000
//
//  - the header is those three names, in any case, blanks around each
//    allowed; it is the first line that is not blank. Its separator, a
//    comma, a semicolon or a tab, is the file's: a spreadsheet where the
//    comma is the decimal sign saves channel;tx_mhz;rx_mhz;
//  - lines end in LF or CR LF; a line of blanks and separators only is
//    skipped;
//  - a cell may stand in double quotes ("433.92500"), with "" for a quote
//    inside; such a cell is taken as it stands, a cell without quotes
//    loses the blanks around it (spaces, and tabs where they do not
//    separate);
//  - every row has three cells; the channel is a whole number 1 to 32,
//    each at most once, rows in any order; a frequency cell is empty or a
//    frequency the module can take. Where the separator is not a comma, a
//    decimal comma (433,92500) is read as the point; with commas between
//    cells the point is the only decimal sign. An empty cell, and a
//    channel without a row, give no frequency: no key in the INI form;
//  - UTF-8, with or without a byte-order mark; text that is not UTF-8 is
//    read as GBK, as a spreadsheet saves "ANSI" text on a Chinese system;
//    a quoted cell cannot span lines.
// A fault is named by its line and column, both counted from 1, the
// column being the cell's place in its row as a spreadsheet counts them.
// Written (ExportPlanCsv): the header and channels 1 to 32 in order, in
// UTF-8 without a mark, lines ending in CR LF.

#include "core/base/exceptions.h"
#include "core/base/inifile.h"
#include "core/plan/plan_format.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <utility>

namespace radioset {

enum class PlanFileError : std::uint8_t {
    Missing,    // no file by that name
    TooLarge,   // more than IniFile::MaxFileBytes
    Unreadable, // a folder, a device, or a read that failed
    NotIni,     // NUL bytes (binary or UTF-16), or no [section] line at all
    BadCsv,     // a CSV file whose rows break the rules above
};

// The message names the file as it was given, then the cause:
// "plan.ini: no such file", "plan.ini is larger than 4 MiB", "plan.ini
// cannot be read: it is a folder", "plan.ini is not an INI file: it has no
// [section] line", "plan.csv: bad CSV" with one line
// "  line N, column M: ..." for each row at fault.
class PlanFileFailure : public Exception {
public:
    PlanFileFailure(PlanFileError kind, QString headline, QStringList problems = {})
        : Exception(problems.isEmpty() ? headline
                                       : headline + QStringLiteral("\n  ") + problems.join(QStringLiteral("\n  "))),
          kind_(kind), headline_(std::move(headline)), problems_(std::move(problems))
    {
    }

    PlanFileError kind() const noexcept { return kind_; }
    // The message's first line, and the rows at fault under it, apart.
    const QString& headline() const noexcept { return headline_; }
    const QStringList& problems() const noexcept { return problems_; }

private:
    PlanFileError kind_;
    QString headline_;
    QStringList problems_;
};

struct PlanFile {
    // The INI file, or for a CSV file the INI file its import writes.
    IniDocument document;
    // The texts as the window loads them from `document`: "000000" where
    // it holds none.
    FrequencyPlan plan;
    // For each text the file does not give, why, naming it as the file
    // does ("TX3 missing in [TX]", "RX3 in [RX] is empty", "channel 3 has
    // no row", "line 4, column 3: channel 3 rx_mhz is empty"); empty for the
    // others.
    FrequencyPlan absent;
};

// The whole file, refused by kind when it is missing, too large or cannot
// be read. Never blocks on a FIFO or a device.
QByteArray ReadPlanFileBytes(const QString& fileName);

// Whether a name is taken for CSV: it ends in ".csv", in any case.
bool IsCsvFileName(const QString& fileName);

// The plan of a file, as CSV or INI by its name. An empty file, or one
// whose text has no section, is not an INI file: a plan given to be sent
// that holds nothing is a mistaken name far more often than a plan.
PlanFile ReadPlanFile(const QString& fileName);
// The same on bytes in memory; `fileName` only names the file in messages.
PlanFile ParseIniPlan(const QString& fileName, QByteArray bytes);
PlanFile ParseCsvPlan(const QString& fileName, const QByteArray& bytes);

// The plan of an INI document and what it lacks, the document itself not
// judged: for a file that may hold other things than a plan.
PlanFile PlanOfIni(IniDocument document);

// Every text judged, those the file does not give named as missing.
[[nodiscard]] PlanEncoding EncodePlanFile(const PlanFile& file);

// The separators a CSV file is read with, and written with.
enum class CsvSeparator : std::uint8_t {
    Comma,     // numbers with a decimal point
    Semicolon, // numbers with a decimal comma, as a German or French spreadsheet saves them
    Tab,       // numbers with a decimal point
};

// The plan texts of an INI document as CSV, each as it stands in the file
// (with Semicolon, a frequency's point written as a comma); a key it does
// not hold gives an empty cell. A plan file radioset saved into a new file,
// its texts all frequencies or empty, comes back byte for byte from
// ExportPlanCsv and ParseCsvPlan, whichever the separator.
QByteArray ExportPlanCsv(const IniDocument& ini, CsvSeparator separator = CsvSeparator::Comma);

} // namespace radioset
