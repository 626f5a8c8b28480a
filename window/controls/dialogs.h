// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "core/base/exceptions.h"

#include <QString>

#include <concepts>
#include <exception>
#include <functional>
#include <optional>
#include <utility>

class QWidget;

namespace radioset {

// The program file's name; captions of every message box.
QString ApplicationTitle();

// A plain modal box: the text, an OK button, no icon, captioned with the
// application title. Its nested event loop keeps timers and serial events
// flowing while it is open. An informative text, when given, stands under
// the main text in a smaller face: the cause behind a failure.
void ShowMessage(const QString& text, const QString& informativeText = {});

// What one box shows.
struct MessageBoxText {
    QString caption;
    QString text;
    QString informativeText;
};

// Every box of the program passes through this one seam. A sink set here is
// called instead of showing a box (tests record the texts, and may pump
// events to mimic the box's nested loop); an empty sink restores boxes.
// A sink takes the whole MessageBoxText, or just (caption, text).
class MessageSink {
public:
    MessageSink() = default;
    template <class F>
        requires std::invocable<F&, const MessageBoxText&>
    MessageSink(F sink) : sink_(std::move(sink))
    {
    }
    template <class F>
        requires(std::invocable<F&, const QString&, const QString&> && !std::invocable<F&, const MessageBoxText&>)
    MessageSink(F sink)
        : sink_([sink = std::move(sink)](const MessageBoxText& box) mutable { sink(box.caption, box.text); })
    {
    }

    explicit operator bool() const { return static_cast<bool>(sink_); }
    void operator()(const MessageBoxText& box) const { sink_(box); }

private:
    std::function<void(const MessageBoxText&)> sink_;
};
// Returns the sink it replaces.
MessageSink SetMessageSink(MessageSink sink);

// The general error box: the error's text, with a full stop added when it
// does not end in one, in a plain box.
void ShowException(const std::exception& error);

// Runs an event handler so that no exception ever reaches Qt: an error that
// escapes it abandons the handler where it arose and is shown in the general
// error box; the program goes on.
template <class Handler>
void GuardHandler(Handler&& handler) noexcept
{
    try {
        std::forward<Handler>(handler)();
    } catch (const std::exception& error) {
        ShowException(error);
    } catch (...) {
        // Not an error of ours: shown with an empty text.
        ShowException(Exception(QString()));
    }
}

// File dialogs. A filter is written as pairs, "desc|pattern|desc|...".
struct FileDialogRequest {
    enum Kind { Open, Save } kind = Open;
    QString filter;
};

// Returns the chosen file, or nothing when the operator cancels.
std::optional<QString> ExecuteFileDialog(QWidget* parent, const FileDialogRequest& request);

// The seam for file dialogs, like the one for message boxes.
using FileDialogSink = std::function<std::optional<QString>(const FileDialogRequest&)>;
FileDialogSink SetFileDialogSink(FileDialogSink sink);

// "*.ini|*.ini|All|*.*" in Qt's notation: "*.ini (*.ini);;All (*.*)".
QString QtFilterFromPairs(const QString& filter);

} // namespace radioset
