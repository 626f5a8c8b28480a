// SPDX-License-Identifier: Apache-2.0
// The module's ends of a line: what the host sends arrives flagged by
// whether it came at the module's settings, the host's settings are
// reported as far as the medium tells, and the module's bytes reach the host.

#include "ends/pty_device_end.h"
#include "support/serial_test_support.h"
#include "support/virtual_device_end.h"
#include "support/virtual_line.h"

#include <gtest/gtest.h>

#include <QFileInfo>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <vector>

namespace radioset {
namespace {

using test::WaitFor;

// One chunk the end reported, with its settings flag.
struct Heard {
    QByteArray bytes;
    bool atModuleSettings;
};

// Everything an end reports.
struct Listener {
    explicit Listener(DeviceEnd& end)
    {
        QObject::connect(&end, &DeviceEnd::received, &end,
                         [this](const QByteArray& bytes, bool at) { heard.push_back({bytes, at}); });
        QObject::connect(&end, &DeviceEnd::hostSettingsChanged, &end,
                         [this](const LineSettings& s) { hostBauds.push_back(s.baud); });
    }
    std::vector<Heard> heard;
    std::vector<int> hostBauds;
};

// Only the baud is set; the rest keeps LineSettings' defaults.
LineSettings At(int baud)
{
    LineSettings s;
    s.baud = baud;
    return s;
}

TEST(VirtualDeviceEnd, FlagsBytesAtOtherSettingsAndCarriesRepliesToTheHost)
{
    VirtualLine line;
    VirtualDeviceEnd end(line);
    Listener listener(end);
    // The module listens at 9600 while the host opens at 19200, so the first bytes are flagged as
    // arriving at other settings. The host's baud is reported once.
    end.setModuleSettings(At(9600));
    VirtualPortTransport host(line);
    host.open(At(19200));

    host.write("abc");
    ASSERT_TRUE(WaitFor([&] { return listener.heard.size() == 1; }));
    EXPECT_FALSE(listener.heard[0].atModuleSettings);
    EXPECT_EQ(listener.hostBauds, std::vector<int>{19200});

    end.setModuleSettings(At(19200));
    host.write("xyz");
    ASSERT_TRUE(WaitFor([&] { return listener.heard.size() == 2; }));
    EXPECT_TRUE(listener.heard[1].atModuleSettings);
    EXPECT_EQ(listener.heard[1].bytes, QByteArray("xyz"));

    // Bytes may reach the host in several pieces, so reads are accumulated until the whole reply
    // is there.
    end.write("ok");
    QByteArray got;
    EXPECT_TRUE(WaitFor([&] {
        got += host.readAll();
        return got == QByteArray("ok");
    }));
}

TEST(PtyDeviceEnd, JudgesTheHostsBaudRateAndVanishesOnClose)
{
    PtyDeviceEnd end;
    Listener listener(end);
    end.setModuleSettings(At(9600));
    end.open();
    ASSERT_TRUE(end.isOpen());
    // The end opens a pseudo-terminal and names itself by its slave path.
    EXPECT_EQ(end.describe(), end.slavePath());

    const QByteArray path = end.slavePath().toLocal8Bit();
    // O_NOCTTY keeps the test from taking the terminal as its controlling one. O_NONBLOCK lets the
    // read inside WaitFor return at once when nothing has arrived yet.
    const int slave = ::open(path.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(slave, 0);
    // Raw mode stops the line discipline from altering bytes. The end reads the baud the host set
    // on the slave side to judge whether it matches the module.
    termios tio{};
    ::tcgetattr(slave, &tio);
    ::cfmakeraw(&tio);
    ::cfsetospeed(&tio, B9600);
    ::cfsetispeed(&tio, B9600);
    ::tcsetattr(slave, TCSANOW, &tio);
    ASSERT_EQ(::write(slave, "ab", 2), 2);
    ASSERT_TRUE(WaitFor([&] { return !listener.heard.empty(); }));
    EXPECT_TRUE(listener.heard.back().atModuleSettings);
    EXPECT_EQ(listener.hostBauds.back(), 9600);

    ::cfsetospeed(&tio, B19200);
    ::cfsetispeed(&tio, B19200);
    ::tcsetattr(slave, TCSANOW, &tio);
    // Earlier writes may have been reported in several chunks, so the check waits for growth past
    // this count.
    const std::size_t before = listener.heard.size();
    ASSERT_EQ(::write(slave, "cd", 2), 2);
    ASSERT_TRUE(WaitFor([&] { return listener.heard.size() > before; }));
    EXPECT_FALSE(listener.heard.back().atModuleSettings);
    EXPECT_EQ(listener.hostBauds.back(), 19200);

    end.write("ok");
    QByteArray got;
    EXPECT_TRUE(WaitFor([&] {
        char buffer[16];
        const ssize_t n = ::read(slave, buffer, sizeof buffer);
        if (n > 0)
            got.append(buffer, static_cast<qsizetype>(n));
        return got == QByteArray("ok");
    }));

    // Closing the end removes the slave device node, even while the test still holds its
    // descriptor.
    end.close();
    EXPECT_FALSE(end.isOpen());
    ::close(slave);
    EXPECT_FALSE(QFileInfo::exists(end.slavePath()));
}

} // namespace
} // namespace radioset
