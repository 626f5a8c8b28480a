// SPDX-License-Identifier: Apache-2.0
#include "window/controls/dialogs.h"

#include "core/base/exceptions.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

#include <utility>

namespace radioset {

// The name comes from the first command-line argument, with its path and last suffix removed, so
// "/usr/bin/a.b.exe" gives "a.b"; with no arguments it falls back to the application name.
QString ApplicationTitle()
{
    const QStringList args = QCoreApplication::arguments();
    if (!args.isEmpty())
        return QFileInfo(args.first()).completeBaseName();
    return QCoreApplication::applicationName();
}

void Dialogs::ShowMessage(const QString& text, const QString& informativeText) const
{
    // A sink, when one is set, receives the caption, the text and the informative text, and no box
    // appears.
    if (messages) {
        messages({ApplicationTitle(), text, informativeText});
        return;
    }
    QMessageBox box(QMessageBox::NoIcon, ApplicationTitle(), text, QMessageBox::Ok);
    box.setInformativeText(informativeText);
    box.exec();
}

void Dialogs::ShowException(const std::exception& error) const
{
    QString text;
    // The program's own exceptions carry their message as a QString; for any other error, what()
    // is read as UTF-8.
    if (const auto* own = dynamic_cast<const Exception*>(&error))
        text = own->message();
    else
        text = QString::fromUtf8(error.what());
    // A sentence that lacks its full stop gets one.
    if (!text.isEmpty() && text.back() > u'.')
        text += u'.';
    // The full-stop test compares character codes: an empty text, or one ending in '.', '!', ','
    // or ')', is left alone, while one ending in a letter, a digit, '?' or a full-width mark gains
    // a '.'.
    ShowMessage(text);
}

std::optional<QString> Dialogs::ExecuteFileDialog(QWidget* parent, const FileDialogRequest& request) const
{
    if (files)
        return files(request);
    // Neither dialog asks before overwriting, nor insists that an opened file
    // exists (loading a missing plan simply gives "000000" channels).
    QFileDialog dialog(parent);
    // The pair filter is turned into Qt's ";;"-joined form and then split back into the list that
    // setNameFilters takes.
    dialog.setNameFilters(QtFilterFromPairs(request.filter).split(QStringLiteral(";;")));
    // AnyFile lets the operator name a file that does not exist, when opening as well as when
    // saving.
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setAcceptMode(request.kind == FileDialogRequest::Save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    // A cancel, or an accept with no file chosen, yields nothing.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().front();
}

QString QtFilterFromPairs(const QString& filter)
{
    const QStringList parts = filter.split(u'|');
    QStringList entries;
    // Parts are taken two at a time, and an odd last part with no pattern is dropped:
    // "Plan|*.ini;*.cfg|All|*.*" gives "Plan (*.ini *.cfg);;All (*.*)".
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        patterns.replace(u';', u' ');
        entries << QStringLiteral("%1 (%2)").arg(parts[i], patterns);
    }
    return entries.join(QStringLiteral(";;"));
}

} // namespace radioset
