// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "window/controls/dialogs.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace radioset::test {

// Records every message box its sink is given instead of showing it.
class MessageRecorder {
public:
    MessageRecorder() = default;
    MessageRecorder(const MessageRecorder&) = delete;
    MessageRecorder& operator=(const MessageRecorder&) = delete;

    // Records into this recorder, which must outlive whoever holds it.
    MessageSink sink();

    const QStringList& texts() const { return texts_; }
    const QStringList& captions() const { return captions_; }
    // The text under each box's main text; empty where a box has none.
    const QStringList& informativeTexts() const { return informativeTexts_; }
    void clear()
    {
        texts_.clear();
        captions_.clear();
        informativeTexts_.clear();
    }

private:
    QStringList texts_;
    QStringList captions_;
    QStringList informativeTexts_;
};

// Dialogs for a window under test: every box goes to `boxes`, and a file
// dialog nobody put a sink in for fails the test instead of blocking it.
Dialogs RecordedDialogs(MessageRecorder& boxes);

// Dialogs under which any box or file dialog fails the test instead of
// blocking it.
Dialogs UnexpectedDialogsFail();

} // namespace radioset::test
