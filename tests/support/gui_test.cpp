// SPDX-License-Identifier: Apache-2.0
#include "support/gui_test.h"

#include <gtest/gtest.h>

namespace radioset::test {

MessageSink MessageRecorder::sink()
{
    // The lambda captures this, so the recorder must outlive the sink; each box appends to all
    // three lists, so the same index always refers to one box.
    return [this](const MessageBoxText& box) {
        captions_ << box.caption;
        texts_ << box.text;
        informativeTexts_ << box.informativeText;
    };
}

namespace {

// Marks the current test as failed without stopping it, and returns no file name.
std::optional<QString> unexpectedFileDialog(const FileDialogRequest& request)
{
    ADD_FAILURE() << "unexpected file dialog: " << request.filter.toStdString();
    return std::nullopt;
}

} // namespace

Dialogs RecordedDialogs(MessageRecorder& boxes)
{
    return {boxes.sink(), unexpectedFileDialog};
}

Dialogs UnexpectedDialogsFail()
{
    // Reports every box as a test failure instead of recording it.
    return {[](const QString&, const QString& text) { ADD_FAILURE() << "unexpected message box: " << text.toStdString(); },
            unexpectedFileDialog};
}

} // namespace radioset::test
