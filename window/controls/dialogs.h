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

// What one box shows.
struct MessageBoxText {
    QString caption;
    QString text;
    QString informativeText;
};

// Takes a box instead of showing it. It takes the whole MessageBoxText, or
// just (caption, text).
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

// File dialogs. A filter is written as pairs, "desc|pattern|desc|...".
struct FileDialogRequest {
    enum Kind { Open, Save } kind = Open;
    QString filter;
};

// Takes a file dialog instead of showing it: the chosen file, or nothing
// for a cancel.
using FileDialogSink = std::function<std::optional<QString>(const FileDialogRequest&)>;

// The one seam every message box and file dialog of a window passes
// through; the window owns it. Empty sinks show real boxes and dialogs.
// Tests put sinks here to see what would be shown without blocking, and may
// pump events in one to mimic a box's nested loop.
class Dialogs {
public:
    MessageSink messages;
    FileDialogSink files;

    // A plain modal box: the text, an OK button, no icon, captioned with
    // the application title. Its nested event loop keeps timers and serial
    // events flowing while it is open. An informative text, when given,
    // stands under the main text in a smaller face: the cause behind a
    // failure.
    void ShowMessage(const QString& text, const QString& informativeText = {}) const;

    // The general error box: the error's text, with a full stop added when
    // it does not end in one, in a plain box.
    void ShowException(const std::exception& error) const;

    // Runs an event handler so that no exception ever reaches Qt: an error
    // that escapes it abandons the handler where it arose and is shown in
    // the general error box; the program goes on.
    template <class Handler>
    void Guard(Handler&& handler) const noexcept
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

    // Returns the chosen file, or nothing when the operator cancels.
    std::optional<QString> ExecuteFileDialog(QWidget* parent, const FileDialogRequest& request) const;
};

// "*.ini|*.ini|All|*.*" in Qt's notation: "*.ini (*.ini);;All (*.*)".
QString QtFilterFromPairs(const QString& filter);

} // namespace radioset
