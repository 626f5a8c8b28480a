// SPDX-License-Identifier: Apache-2.0
#include "window/form/language_switch.h"

#include "window/controls/widgets.h"
#include "window/form/form1.h"
#include "window/texts/texts.h"

#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>

#include <cstddef>

namespace radioset {

namespace {

// The control a caption of the table names: the window itself or one of its
// descendants, widget or not (menus, their items).
QObject* findControl(TForm1& f, const QString& name)
{
    if (f.objectName() == name)
        return &f;
    return f.findChild<QObject*>(name);
}

// A control's kind says where its caption goes; a page's caption is its tab.
void setCaption(TForm1& f, QObject* control, int item, const QString& text)
{
    if (auto* list = qobject_cast<QComboBox*>(control); list && item >= 0)
        list->setItemText(item, text);
    else if (auto* box = qobject_cast<QGroupBox*>(control))
        box->setTitle(text);
    else if (auto* label = qobject_cast<QLabel*>(control))
        SetLabelCaption(label, text);
    else if (auto* button = qobject_cast<QPushButton*>(control))
        button->setText(text);
    else if (auto* menu = qobject_cast<QMenu*>(control))
        menu->setTitle(text);
    else if (auto* action = qobject_cast<QAction*>(control))
        action->setText(text);
    else if (control == &f)
        f.setWindowTitle(text);
    else if (auto* page = qobject_cast<QWidget*>(control)) {
        // A page sits in the page control's stack, one level below it.
        QObject* stack = page->parent();
        if (auto* pages = qobject_cast<QTabWidget*>(stack ? stack->parent() : nullptr))
            pages->setTabText(pages->indexOf(page), text);
    }
}

// Writes an entry's text into every control its row names.
void writeCaptions(TForm1& f, const TextEntry& entry, const QString& text)
{
    const QStringList names = QString::fromLatin1(entry.captions).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (const QString& name : names) {
        // "ComboBox9[1]": item 1 of the list ComboBox9.
        const qsizetype bracket = name.indexOf(QLatin1Char('['));
        const int item = bracket < 0 ? -1 : QStringView(name).sliced(bracket + 1).chopped(1).toInt();
        if (QObject* control = findControl(f, bracket < 0 ? name : name.first(bracket)))
            setCaption(f, control, item, text);
    }
}

// Button1 shows whether the port is open; the switch keeps that meaning by
// recognising "Open" in any of the three languages.
bool showsOpen(const QPushButton* button)
{
    const QString caption = button->text();
    for (int language = 0; language < LanguageCount; ++language)
        if (caption == LocalizedText(StrOpen, language))
            return true;
    return false;
}

} // namespace

void ApplyLanguage(TForm1& f, int index)
{
    f.languageIndex_ = index;
    f.translations_.Use(index);
    f.Button1->setText(LocalizedText(showsOpen(f.Button1) ? StrOpen : StrClose, index));
    const auto& table = TextTable();
    for (std::size_t entry = 0; entry < table.size(); ++entry)
        writeCaptions(f, table[entry], LocalizedText(static_cast<TextId>(entry), index));
}

} // namespace radioset
