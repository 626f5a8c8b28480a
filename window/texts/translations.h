// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QString>
#include <QTranslator>

namespace radioset {

// The texts outside the table in the window's language: our own (why a port
// could not be opened, what to do about it, network and TLS failures) and
// Qt's (standard buttons, file dialogs). Both are written in English and
// translated through the application's translators, which this object
// installs while a Chinese language is chosen and removes for English. The
// command-line program installs none, so the core's texts stay English there.
class Translations {
public:
    // Qt's own catalogues are looked for in qtFolder; one that is missing
    // leaves Qt's texts in English.
    explicit Translations(QString qtFolder = DefaultQtFolder());

    Translations(const Translations&) = delete;
    Translations& operator=(const Translations&) = delete;

    // 0 Simplified Chinese, 1 Traditional Chinese, 2 English.
    void Use(int language);

    // Where Qt's installation keeps its catalogues (qtbase_zh_CN.qm, ...).
    static QString DefaultQtFolder();

private:
    QString qtFolder_;
    QTranslator own_;
    QTranslator qt_;
};

} // namespace radioset
