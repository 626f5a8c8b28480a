// SPDX-License-Identifier: Apache-2.0
#include "window/controls/widgets.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QInputMethodEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>
#include <QSignalBlocker>
#include <QTabBar>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QToolButton>

#include <algorithm>
#include <climits>
#include <memory>
#include <utility>

namespace radioset {

// ---------------------------------------------------------------- ComboBox

ComboBox::ComboBox(QWidget* parent) : QComboBox(parent)
{
    // The list is editable so the operator can type into it, and typed text never becomes a new
    // item.
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    setCompleter(nullptr); // completion is ours, so that it selects as it completes
    // textEdited fires only for the operator's edits and activated only for the operator's picks,
    // which is how Change stays silent for changes made by code.
    connect(lineEdit(), &QLineEdit::textEdited, this, &ComboBox::onTextEdited);
    connect(this, &QComboBox::activated, this, &ComboBox::Change);
    // The filter sees each key press on the edit before the edit acts on it, so onTextEdited knows
    // whether a deletion caused the edit.
    lineEdit()->installEventFilter(this);
}

bool ComboBox::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == lineEdit() && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Any other key clears the flag, so it describes only the latest key press.
        deleting_ = key == Qt::Key_Backspace || key == Qt::Key_Delete;
    }
    return QComboBox::eventFilter(watched, event);
}

void ComboBox::onTextEdited(const QString& text)
{
    // Deleting must not complete again what the operator just removed.
    const bool deleting = std::exchange(deleting_, false);

    // When deleting, the search looks for an item equal to the text; when typing, it looks for the
    // first item that starts with it; both ignore case. With items "COM1" and "COM10", typing "co"
    // picks COM1.
    int match = -1;
    if (!text.isEmpty()) {
        for (int i = 0; i < count(); ++i) {
            const QString item = itemText(i);
            if (deleting ? item.compare(text, Qt::CaseInsensitive) == 0 : item.startsWith(text, Qt::CaseInsensitive)) {
                match = i;
                break;
            }
        }
    }
    {
        // The combo box's signals are blocked while code moves the index, so only the single
        // Change at the end reports the edit.
        const QSignalBlocker block(this);
        setCurrentIndex(match);
        // Selecting an index replaces the edit's text. The typed text is put back when nothing
        // matched or when deleting, so the operator's own text and case stay.
        if (match < 0 || deleting)
            setEditText(text);
    }
    if (match >= 0 && !deleting) {
        // The completed tail is selected so the next key overwrites it: typing "co" shows "COM1"
        // with "M1" selected from position 2.
        lineEdit()->setSelection(static_cast<int>(text.size()), static_cast<int>(itemText(match).size() - text.size()));
    }
    // Change is emitted for every operator edit, whether or not an item matched.
    emit Change();
}

// ------------------------------------------------------------------ UpDown

UpDown::UpDown(QWidget* parent, QLineEdit* associate, int min, int max, int position)
    : QWidget(parent), associate_(associate), up_(new QToolButton(this)), down_(new QToolButton(this)), min_(min),
      max_(max), position_(position)
{
    up_->setArrowType(Qt::UpArrow);
    down_->setArrowType(Qt::DownArrow);
    // Held buttons repeat, and taking no focus leaves the caret in the edit.
    for (QToolButton* button : {up_, down_}) {
        button->setAutoRepeat(true);
        button->setFocusPolicy(Qt::NoFocus);
    }
    connect(up_, &QToolButton::clicked, this, [this] { StepBy(+1); });
    connect(down_, &QToolButton::clicked, this, [this] { StepBy(-1); });
    if (associate_)
        associate_->installEventFilter(this);
}

void UpDown::StepBy(int delta)
{
    int base = position_;
    if (associate_) {
        bool ok = false;
        // A step starts from the edit's trimmed number, clamped into range, when it parses. With a
        // range of 1 to 32, an edit reading "40" steps up to 32, and one reading "abc" steps from
        // the stored position.
        const int typed = associate_->text().trimmed().toInt(&ok);
        if (ok)
            base = std::clamp(typed, min_, max_);
    }
    // The result is clamped rather than wrapped, then written back so the edit and the position
    // agree.
    position_ = std::clamp(base + delta, min_, max_);
    if (associate_)
        associate_->setText(QString::number(position_));
}

bool UpDown::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == associate_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Up || key == Qt::Key_Down) {
            StepBy(key == Qt::Key_Up ? +1 : -1);
            // The arrow key is consumed, so the edit does not act on it as well.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void UpDown::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // An odd height gives the spare pixel to the lower arrow: a height of 21 splits into 10 and
    // 11.
    const int half = height() / 2;
    up_->setGeometry(0, 0, width(), half);
    down_->setGeometry(0, half, width(), height() - half);
}

// -------------------------------------------------------------- LimitedEdit

LimitedEdit::LimitedEdit(QWidget* parent, int typingLimit) : QLineEdit(parent), typingLimit_(typingLimit)
{
}

bool LimitedEdit::insertWithinLimit(const QString& text)
{
    // Room is the limit less the text that stays once the selection goes. With a limit of 8, eight
    // characters present and two of them selected, room is 2, so "abc" puts in "ab". Text set by
    // code beyond the limit gives zero room, never negative room.
    const qsizetype room = std::max<qsizetype>(0, typingLimit_ - (this->text().size() - selectedText().size()));
    // Everything fits, so returning false hands the insertion back to the toolkit unchanged.
    if (text.size() <= room)
        return false;
    // When nothing fits, the keystroke changes nothing, the selection
    // included.
    if (room > 0)
        insert(text.left(room));
    return true;
}

void LimitedEdit::pasteWithinLimit()
{
    const QString clip = QGuiApplication::clipboard()->text();
    // A clipboard text that fits goes through the ordinary paste.
    if (!insertWithinLimit(clip))
        paste();
}

void LimitedEdit::keyPressEvent(QKeyEvent* event)
{
    if (!isReadOnly()) {
        // The paste shortcut is caught before the base edit can paste the whole clipboard.
        if (event->matches(QKeySequence::Paste)) {
            pasteWithinLimit();
            event->accept();
            return;
        }
        // What the toolkit's edit inserts for a key: printable text typed
        // without ctrl, alt or meta.
        const QString typed = event->text();
        const bool inserts = !typed.isEmpty() && typed.front().isPrint() &&
                             !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
        // Keys that insert nothing, or whose text fits, follow the base edit's usual path.
        if (inserts && insertWithinLimit(typed)) {
            event->accept();
            return;
        }
    }
    QLineEdit::keyPressEvent(event);
}

void LimitedEdit::inputMethodEvent(QInputMethodEvent* event)
{
    // Only a plain commit is limited; composition text and commits that replace characters go to
    // the base edit.
    if (!isReadOnly() && !event->commitString().isEmpty() && event->replacementLength() == 0 &&
        insertWithinLimit(event->commitString())) {
        event->accept();
        return;
    }
    QLineEdit::inputMethodEvent(event);
}

void LimitedEdit::dropEvent(QDropEvent* event)
{
    // A move inside the edit keeps its length; text from elsewhere is taken
    // only when all of it fits.
    if (event->source() != this && event->mimeData()->hasText() &&
        text().size() + event->mimeData()->text().size() > typingLimit_) {
        // Unlike typing, this check counts the whole current text, any selection included, and
        // refuses the drop outright rather than cutting it.
        event->ignore();
        return;
    }
    QLineEdit::dropEvent(event);
}

void LimitedEdit::mouseReleaseEvent(QMouseEvent* event)
{
    // The middle button pastes the selection clipboard at the cursor.
    if (event->button() == Qt::MiddleButton && !isReadOnly() && QGuiApplication::clipboard()->supportsSelection()) {
        const QString clip = QGuiApplication::clipboard()->text(QClipboard::Selection);
        // Deselecting first makes the inserted text go in at the cursor instead of replacing the
        // selection.
        deselect();
        if (insertWithinLimit(clip)) {
            event->accept();
            return;
        }
    }
    QLineEdit::mouseReleaseEvent(event);
}

void LimitedEdit::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu* menu = createStandardContextMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // When the standard menu has an action named "edit-paste", its link to this edit is cut and it
    // is wired to the limited paste instead.
    if (QAction* paste = menu->findChild<QAction*>(QStringLiteral("edit-paste"))) {
        paste->disconnect(this);
        connect(paste, &QAction::triggered, this, &LimitedEdit::pasteWithinLimit);
    }
    // popup does not block, and WA_DeleteOnClose frees the menu once it closes.
    menu->popup(event->globalPos());
}

// ---------------------------------------------------------------- pages

void HidePageForGood(QTabWidget* pages, QWidget* page)
{
    // The property marks a page already handled, so a repeated call returns before it adds a
    // second handler; a page not among the tabs is ignored.
    static constexpr char kHidden[] = "radioset_hiddenForGood";
    const int index = pages->indexOf(page);
    if (index < 0 || page->property(kHidden).toBool())
        return;
    page->setProperty(kHidden, true);
    pages->setTabVisible(index, false);
    // Disabled on the tab bar only: keys, the wheel and the tab's mnemonic
    // skip a disabled tab, while the page and its controls stay enabled.
    pages->tabBar()->setTabEnabled(index, false);

    // Whatever still selects the page (a call of the page control) is undone
    // at once, back to the page that was current before.
    auto previous = std::make_shared<QPointer<QWidget>>();
    // Finds the first visible tab other than the hidden page, or null when there is none.
    auto firstOther = [pages, page]() -> QWidget* {
        for (int i = 0; i < pages->count(); ++i)
            if (pages->widget(i) != page && pages->isTabVisible(i))
                return pages->widget(i);
        return nullptr;
    };
    // When the page is current as it is hidden, the view moves to another page first; with no
    // other visible page, it stays.
    if (pages->currentWidget() == page) {
        if (QWidget* other = firstOther())
            pages->setCurrentWidget(other);
    }
    *previous = pages->currentWidget();
    // The handler is bound to the page, so it goes when the page goes. It records each other page
    // that becomes current in the shared QPointer, which every copy of the handler sees and which
    // turns null if that page is deleted.
    QObject::connect(pages, &QTabWidget::currentChanged, page, [pages, page, previous, firstOther] {
        if (pages->currentWidget() != page) {
            *previous = pages->currentWidget();
            return;
        }
        // Going back emits currentChanged again, this time for the other page, and the first
        // branch records that page as previous.
        QWidget* back = *previous && *previous != page ? previous->data() : firstOther();
        if (back)
            pages->setCurrentWidget(back);
    });
}

// -------------------------------------------------------------------- Memo

Memo::Memo(QWidget* parent, int maxLength) : QPlainTextEdit(parent), maxLength_(maxLength)
{
}

// characterCount includes one closing separator besides the text, so "ab" and "cd" on two lines
// count 6 and give 5, and an empty memo gives 0.
int Memo::Length() const
{
    // Characters of the text, one per line break.
    return std::max(0, document()->characterCount() - 1);
}

int Memo::room() const
{
    // A limit of zero or below means no limit, reported as INT_MAX room.
    return maxLength_ > 0 ? std::max(0, maxLength_ - Length()) : INT_MAX;
}

void Memo::AppendLine(const QString& line, Overflow overflow)
{
    // Lines the program adds are not the operator's edits. Kept in the undo
    // history, every line added and dropped would stay there for good, and a
    // receive test left running would grow it without end.
    struct WithoutUndo {
        QTextDocument* document;
        bool was;
        // Undo is turned off for the call and the earlier setting is restored in the destructor,
        // so it holds on every return path, the recursive one included.
        explicit WithoutUndo(QTextDocument* d) : document(d), was(d->isUndoRedoEnabled()) { d->setUndoRedoEnabled(false); }
        ~WithoutUndo() { document->setUndoRedoEnabled(was); }
        WithoutUndo(const WithoutUndo&) = delete;
        WithoutUndo& operator=(const WithoutUndo&) = delete;
    } withoutUndo(document());
    if (overflow == Overflow::DropOldest && maxLength_ > 0) {
        // The excess counts the line break that joins the new line. With a limit of 10, "abc" and
        // "def" (length 7) and the line "ghij", the excess is 7+1+4-10 = 2.
        const int excess = Length() + 1 + static_cast<int>(line.size()) - maxLength_;
        if (excess > 0) {
            QTextCursor cursor(document());
            // The block holding the last excess character ends the cut, so whole lines go. Here
            // that is "abc" with its line break, leaving "def", which becomes "def" and "ghij" at
            // length 8.
            const QTextBlock last = document()->findBlock(std::min(excess, Length()) - 1);
            cursor.setPosition(std::min(last.position() + last.length(), Length()), QTextCursor::KeepAnchor);
            cursor.removeSelectedText();
            if (Length() > 0 && Length() + 1 + line.size() > maxLength_)
                clear(); // what is left still does not make room
        }
        // A line longer than the limit keeps only its last MaxLength characters, added through a
        // plain Cut call.
        if (line.size() > maxLength_) {
            AppendLine(line.right(maxLength_));
            return;
        }
    }
    // A line break joins the line to any existing text, and in Cut mode the whole addition is cut
    // to the room left. With a limit of 10 and a length of 8, the line "xyz" adds only a break and
    // "x".
    QString text = Length() > 0 ? QStringLiteral("\n") + line : line;
    const int space = room();
    if (space <= 0)
        return;
    if (text.size() > space)
        text.truncate(space);
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(text);
    // The view follows the newest line.
    moveCursor(QTextCursor::End);
    ensureCursorVisible();
}

void Memo::keyPressEvent(QKeyEvent* event)
{
    const QString typed = event->text();
    // Return and Enter insert a line break, which also takes one character.
    const bool inserts = !typed.isEmpty() && (typed.front().isPrint() || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter);
    // Shortcuts with ctrl pass unchecked; a paste among them is limited in insertFromMimeData.
    if (inserts && !(event->modifiers() & Qt::ControlModifier) && maxLength_ > 0) {
        const int selected = static_cast<int>(textCursor().selectedText().size());
        // Selected characters would be replaced, so they count toward the room a key needs.
        if (room() + selected < 1)
            return; // full: the key is refused like any edit box refuses it
    }
    QPlainTextEdit::keyPressEvent(event);
}

void Memo::insertFromMimeData(const QMimeData* source)
{
    if (maxLength_ <= 0 || !source->hasText()) {
        QPlainTextEdit::insertFromMimeData(source);
        return;
    }
    // The room counts the selection that the insertion replaces, and text beyond it is cut rather
    // than refused.
    const int space = room() + static_cast<int>(textCursor().selectedText().size());
    QString text = source->text();
    if (text.size() > space)
        text.truncate(std::max(0, space));
    textCursor().insertText(text);
}

void SetLabelCaption(QLabel* label, const QString& caption)
{
    label->setText(caption);
    // Only the width changes, to the caption's size hint; the position and height stay.
    label->resize(label->sizeHint().width(), label->height());
}

// --------------------------------------------------------------- StatusBar

StatusBar::StatusBar(QWidget* parent, std::initializer_list<int> panelWidths) : QWidget(parent)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 2, 0, 0);
    layout->setSpacing(2);
    int index = 0;
    for (int width : panelWidths) {
        auto* panel = new QLabel(this);
        // Panels are named Panel0, Panel1 and so on from the left.
        panel->setObjectName(QStringLiteral("Panel%1").arg(index++));
        panel->setFrameShape(QFrame::Panel);
        panel->setFrameShadow(QFrame::Sunken);
        // Each panel is two pixels narrower than its given width, matching the spacing of 2, so
        // each panel starts at the sum of the widths before it.
        panel->setFixedWidth(width - 2);
        // Plain text keeps a status text from being read as markup.
        panel->setTextFormat(Qt::PlainText);
        layout->addWidget(panel);
        panels_.append(panel);
    }
    // The stretch takes the spare width, so the panels keep their fixed widths at the left.
    layout->addStretch(1);
}

QString StatusBar::PanelText(int panel) const
{
    // at() expects a panel number from 0 to PanelCount()-1.
    return panels_.at(panel)->text();
}

void StatusBar::SetPanelText(int panel, const QString& text)
{
    panels_.at(panel)->setText(text);
}

} // namespace radioset
