// SPDX-License-Identifier: Apache-2.0
#include "support/gui_test.h"

namespace radioset::test {

MessageRecorder::MessageRecorder()
{
    previous_ = SetMessageSink([this](const MessageBoxText& box) {
        captions_ << box.caption;
        texts_ << box.text;
        informativeTexts_ << box.informativeText;
    });
}

MessageRecorder::~MessageRecorder()
{
    SetMessageSink(previous_);
}

} // namespace radioset::test
