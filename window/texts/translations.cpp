// SPDX-License-Identifier: Apache-2.0
#include "window/texts/translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>

#include <utility>

namespace radioset {

namespace {

// The catalogue suffix of a language; English is the texts' own language.
QString LocaleOf(int language)
{
    switch (language) {
    case 0: return QStringLiteral("zh_CN");
    case 1: return QStringLiteral("zh_TW");
    default: return {};
    }
}

} // namespace

Translations::Translations(QString qtFolder) : qtFolder_(std::move(qtFolder)) {}

QString Translations::DefaultQtFolder()
{
    return QLibraryInfo::path(QLibraryInfo::TranslationsPath);
}

void Translations::Use(int language)
{
    QCoreApplication::removeTranslator(&own_);
    QCoreApplication::removeTranslator(&qt_);
    const QString locale = LocaleOf(language);
    if (locale.isEmpty())
        return;
    // Ours are built into the program; Qt's come with Debian's
    // qt6-translations-l10n, and without them Qt's texts stay English.
    if (own_.load(QStringLiteral(":/i18n/radioset_") + locale))
        QCoreApplication::installTranslator(&own_);
    if (qt_.load(QStringLiteral("qtbase_") + locale, qtFolder_))
        QCoreApplication::installTranslator(&qt_);
}

} // namespace radioset
