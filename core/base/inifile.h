// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

namespace radioset {

// INI text in code page 936 (GBK), edited in place: every line we do not
// change is serialised back byte for byte, invalid GBK and comments
// included. IniDocument works on bytes in memory; IniFile reads it from a
// file and saves it back.
//
// Layout read:
//  - lines end in LF or CR LF; the last line may lack its end;
//  - "[name]" starts a section (blanks around it and text after "]" are
//    ignored); "key=value" is an entry; lines starting with ";" or "#", and
//    any other line, are kept but mean nothing;
//  - section and key names are compared without regard to case and without
//    the blanks around them; the first of two equal sections or keys wins;
//  - a value loses the blanks (space, tab) around it, then one pair of
//    matching quotes (" or ') around it, then anything past 2047 characters:
//    a value longer than 2047 characters is cut.
//
// Layout written: a changed entry keeps its key as spelled in the text; a
// new key goes after the last entry of its section, a new section after all
// others. A value that the reading rules would alter (blanks at either end,
// or quotes around it) is written in double quotes, so it reads back as it
// was written. Line breaks cannot live in a value and are written as
// blanks; characters without a GBK form are written as "?".
// New lines end in CR LF, unless the file already uses LF, in which case
// they follow the file.
//
// Text that starts with the UTF-8 byte-order mark (EF BB BF), as editors and
// spreadsheet programs save it, is read as UTF-8: it is converted to GBK
// once, on construction, the mark dropped, and from then on it is a GBK
// document like any other. Read as GBK, the mark and the UTF-8 bytes after
// it would run into the brackets and line structure and lose whole
// sections. So such a document serialises as plain GBK without the mark,
// every line converted whether changed or not; characters without a GBK
// form become "?" and bytes that are not UTF-8 become "?" too. What
// radioset writes stays GBK.
class IniDocument {
public:
    static constexpr int MaxValueLength = 2047;

    IniDocument();
    explicit IniDocument(QByteArray bytes);
    ~IniDocument();
    IniDocument(IniDocument&&) noexcept;
    IniDocument& operator=(IniDocument&&) noexcept;
    IniDocument(const IniDocument&) = delete;
    IniDocument& operator=(const IniDocument&) = delete;

    // The value, or `defaultValue` when the section or the key is missing.
    QString ReadString(const QString& section, const QString& key, const QString& defaultValue) const;

    // The names of the sections, in file order and as spelled, then those
    // added; the first of two equal names stands for both.
    QStringList Sections() const;

    // The keys of a section, in file order and as spelled, then those
    // added; the first of two equal keys stands for both. Empty when the
    // section is missing.
    QStringList Keys(const QString& section) const;

    // A line every reader passes over because an earlier line of its
    // section gave the same name: a key given again in its section, or a
    // section header given again, whose keys are then never read. Reading
    // takes no notice of them; a program that must not act on a file that
    // says two things asks for them. Lines count from 1, as an editor
    // shows them.
    struct Repeat {
        QString key;   // as first spelled; empty for a section header
        int firstLine; // where the name came first in its section
        int line;      // the line passed over
    };
    // The repeats of a section in the text as constructed, in file order;
    // all the repeats of one name share its first line.
    QList<Repeat> Repeats(const QString& section) const;

    // Replaces the value of the key, or adds the key (and its section).
    void WriteString(const QString& section, const QString& key, const QString& value);

    // The text with every change applied.
    QByteArray Serialize() const;

    // Whether WriteString was called since construction or MarkSaved().
    bool Modified() const { return modified_; }
    void MarkSaved() { modified_ = false; }

private:
    struct Content;
    std::unique_ptr<Content> content_;
    bool modified_ = false;
};

// An IniDocument kept in a file.
//
// Constructing opens nothing. The file is read once, on the first access;
// writes edit that copy, and UpdateFile() saves them in one step. A plan
// save writes some 65 values: saving once keeps the file whole if anything
// fails part-way (it is either the old file or the new one, never a mix),
// and a single save is one error to report. Nothing is saved by the
// destructor: a save that can fail must be asked for.
//
// A file that cannot be read (a folder, a device, more than 4 MiB) reads as
// empty, and UpdateFile() then refuses to replace it, since its lines could
// not be kept.
class IniFile {
public:
    static constexpr int MaxValueLength = IniDocument::MaxValueLength;
    // Far beyond any plan file; keeps a wrong choice in the open dialog (a
    // disk image, a log) from filling memory.
    static constexpr qsizetype MaxFileBytes = qsizetype{4} * 1024 * 1024;

    explicit IniFile(QString fileName);
    ~IniFile();
    IniFile(const IniFile&) = delete;
    IniFile& operator=(const IniFile&) = delete;

    const QString& FileName() const { return fileName_; }

    // False when the file exists but could not be read whole; a file that
    // does not exist reads as empty and is readable.
    [[nodiscard]] bool Readable() const;
    // Whether UpdateFile() can be expected to succeed: the file is readable
    // and either it or its folder can be written. Checked up front by
    // callers that must not start work whose result they cannot keep.
    [[nodiscard]] bool LooksSaveable() const;

    IniDocument& Document();
    const IniDocument& Document() const;

    // The value, or `defaultValue` when the file, the section or the key is
    // missing. Never fails.
    QString ReadString(const QString& section, const QString& key, const QString& defaultValue) const;
    // Only the copy in memory changes.
    void WriteString(const QString& section, const QString& key, const QString& value);

    // Saves the changes made since the last save, if any, by
    // WriteWholeFile: in one step wherever the folder allows it. Throws
    // EInOutError("Unable to write to <file name>") and leaves the file as it
    // was when that is impossible.
    void UpdateFile();

private:
    void Load() const;

    QString fileName_;
    mutable bool loaded_ = false;
    mutable bool readable_ = true;
    mutable IniDocument document_;
};

} // namespace radioset
