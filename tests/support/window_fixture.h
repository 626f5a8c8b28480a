// SPDX-License-Identifier: Apache-2.0
#pragma once

// A main window wired to a simulated module through the real serial layer:
// over an in-process virtual line (which carries parity and data bits and
// reports line errors when the two ends disagree), or over a real
// pseudo-terminal. The module is COM5 and the only port in the list.

#include "platform/ports.h"
#include "platform/serial/virtual_line.h"
#include "shell/form1.h"
#include "sim/simulated_module.h"
#include "support/gui_test.h"
#include "support/serial_test_support.h"
#include "texts/texts.h"

#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>

namespace radioset::test {

// The operator picks an item from a drop-down list (a change the window
// reacts to, unlike a selection made by code).
inline void pick(ComboBox* box, int index)
{
    box->setCurrentIndex(index);
    emit box->activated(index);
}

class WindowFixture {
public:
    static constexpr int Port = 5;

    explicit WindowFixture(Wire wire = Wire::VirtualLine)
    {
        SetPortLinkFolder(links.path());
        if (wire == Wire::VirtualLine) {
            line = std::make_unique<VirtualLine>();
            line->publish(Port);
            module.attach(*line);
        } else {
            module.attachPty(Port);
        }
        SetPortListSource([] { return QStringList{PortName(Port)}; });
        LanguageIndex = 0;
        form = std::make_unique<TForm1>();
        form->show();
    }

    ~WindowFixture()
    {
        form.reset();
        module.detach();
        line.reset();
        SetPortListSource({});
        SetPortLinkFolder({});
        LanguageIndex = 0;
    }

    WindowFixture(const WindowFixture&) = delete;
    WindowFixture& operator=(const WindowFixture&) = delete;

    TForm1& f() { return *form; }

    void openPort()
    {
        if (!form->ZelCommDevice1->Active())
            form->Button1->click();
        ASSERT_TRUE(form->ZelCommDevice1->Active()) << boxes.texts().join(" | ").toStdString();
    }

    // Waits until every byte the window has put on the line so far has
    // reached the module: a marker frame the module ignores goes out behind
    // them, and once it is heard, so is everything before it. The marker is
    // then taken out of the frames heard. False when it was not heard (the
    // port closed, or the line at other settings than the module's).
    bool fence(int ms = 2000)
    {
        const QByteArray& marker = FenceMarker();
        if (!form->ZelCommDevice1->Active())
            return false;
        form->ZelCommDevice1->WritePackage(reinterpret_cast<const std::uint8_t*>(marker.constData()),
                                           static_cast<int>(marker.size()));
        const bool heard = QTest::qWaitFor([&] { return module.receivedFrames().contains(marker); }, ms);
        module.forgetReceived(marker);
        return heard;
    }

    // Waits until the module has heard `count` frames in all.
    bool waitForFrames(int count, int ms = 2000)
    {
        return QTest::qWaitFor([&] { return module.receivedFrames().size() >= count; }, ms);
    }

    QTemporaryDir links;
    MessageRecorder boxes;
    std::unique_ptr<VirtualLine> line;
    SimulatedModule module;
    std::unique_ptr<TForm1> form;
};

} // namespace radioset::test
