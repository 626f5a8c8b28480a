// SPDX-License-Identifier: Apache-2.0
#include "core/base/exceptions.h"
#include "support/gui_test.h"
#include "window/controls/dialogs.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace radioset {
namespace {

TEST(Dialogs, BoxesCarryTheApplicationTitle)
{
    // The recorder keeps each box's text and caption instead of showing a window, so the test can
    // compare them.
    test::MessageRecorder boxes;
    test::RecordedDialogs(boxes).ShowMessage(QStringLiteral("Beta"));
    ASSERT_EQ(boxes.texts(), QStringList{QStringLiteral("Beta")});
    EXPECT_EQ(boxes.captions().front(), ApplicationTitle());
    EXPECT_FALSE(ApplicationTitle().isEmpty());
}

TEST(Dialogs, ErrorBoxClosesTheSentence)
{
    // In these cases, a full stop is added after a letter. No full stop is added to a message that
    // already ends in one or in a bracket, and an empty message stays empty.
    const struct {
        const char* message;
        const char* shown;
    } cases[] = {
        {"'abc' is not a valid integer value", "'abc' is not a valid integer value."},
        {"Unable to write to /x/y.ini", "Unable to write to /x/y.ini."},
        {"Already closed.", "Already closed."},
        {"ends in a bracket)", "ends in a bracket)"}, // below '.', left alone
        {"", ""},
    };
    for (const auto& c : cases) {
        test::MessageRecorder boxes;
        test::RecordedDialogs(boxes).ShowException(EConvertError(QString::fromUtf8(c.message)));
        ASSERT_EQ(boxes.texts().size(), 1);
        EXPECT_EQ(boxes.texts().front(), QString::fromUtf8(c.shown));
    }
}

TEST(Dialogs, GuardedHandlerIsAbandonedAndTheProgramGoesOn)
{
    test::MessageRecorder boxes;
    const Dialogs dialogs = test::RecordedDialogs(boxes);
    int reached = 0;
    // Guard catches what the handler throws and shows it in a box. The statement after the throw
    // never runs, and the later Guard calls still run.
    dialogs.Guard([&] {
        reached = 1;
        throw EConvertError(QStringLiteral("'x' is not a valid integer value"));
        reached = 2; // never
    });
    dialogs.Guard([] { throw std::runtime_error("plain"); });
    // An int, which is no exception type at all, still gives a box, with empty text, as the last
    // expected entry shows.
    dialogs.Guard([] { throw 42; });
    EXPECT_EQ(reached, 1);
    EXPECT_EQ(boxes.texts(),
              (QStringList{QStringLiteral("'x' is not a valid integer value."), QStringLiteral("plain."), QString()}));
}

TEST(Dialogs, FilterPairsBecomeQtFilters)
{
    // Each description|pattern pair becomes "description (pattern)", and pairs are joined with
    // ";;".
    EXPECT_EQ(QtFilterFromPairs(QStringLiteral("*.ini|*.ini")), QStringLiteral("*.ini (*.ini)"));
    EXPECT_EQ(QtFilterFromPairs(QStringLiteral("*.ini|*.ini|所有文件|*.*")),
              QStringLiteral("*.ini (*.ini);;所有文件 (*.*)"));
    // Semicolons inside one pattern list become spaces.
    EXPECT_EQ(QtFilterFromPairs(QStringLiteral("Text|*.txt;*.log")), QStringLiteral("Text (*.txt *.log)"));
}

TEST(Dialogs, FileDialogSeamChoosesTheFile)
{
    FileDialogRequest seen;
    Dialogs dialogs;
    // The files member stands in for the real dialog. It records the request and returns a fixed
    // path, which ExecuteFileDialog passes back as the choice.
    dialogs.files = [&](const FileDialogRequest& request) {
        seen = request;
        return std::optional<QString>(QStringLiteral("/tmp/plan.ini"));
    };
    const auto chosen = dialogs.ExecuteFileDialog(nullptr, {FileDialogRequest::Save, QStringLiteral("*.ini|*.ini")});
    EXPECT_EQ(chosen, QStringLiteral("/tmp/plan.ini"));
    EXPECT_EQ(seen.kind, FileDialogRequest::Save);
}

} // namespace
} // namespace radioset
