// SPDX-License-Identifier: Apache-2.0
#include "window/controls/dialogs.h"
#include "window/form/form1.h"

#include "radioset_version.h"

#include <QApplication>

#include <cstdio>
#include <cstring>
#include <exception>

// Both --version and --help match only as the sole argument; any other mix goes on to Qt.
int main(int argc, char* argv[])
{
    // Answered before the QApplication exists, so that they need no display.
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        // The version macro is joined to the text at compile time, so it must expand to a string
        // literal.
        std::fputs("radioset " RADIOSET_VERSION "\n", stdout);
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        std::fputs("Usage: radioset [--factory] [Qt options]\n\n"
                   "Configures a serial data radio module from one window: finds its line settings,\n"
                   "reads and writes its parameters and its 32-channel frequency plan, keeps the plan\n"
                   "in an INI file and drives its factory tests.\n\n"
                   "Options:\n"
                   "  --factory    show the factory page's tab: test modes (carrier, 01 pattern,\n"
                   "               receive with its signal-strength dump), stop and frequency trim;\n"
                   "               its tests make the module transmit, so a start without it hides\n"
                   "               the tab\n"
                   "  --help       show this text and exit\n"
                   "  --version    show the version and exit\n\n"
                   "Qt's own options, such as -platform or -style, are passed to Qt.\n",
                   stdout);
        return 0;
    }
    // This is read from argc and argv before the QApplication constructor sees them.
    const bool factory = radioset::TakeFactoryOption(argc, argv);
    QApplication application(argc, argv);
    // The user's ports, real boxes and dialogs.
    radioset::WindowEnvironment environment;
    // This is set before TForm1 is built, since the form takes the environment when it is
    // constructed.
    environment.factoryPage = factory;
    try {
        // Built inside try, so a throw from its constructor is caught; by the time a handler runs,
        // the form is already destroyed.
        radioset::TForm1 Form1(environment);
        Form1.show();
        QApplication::exec();
    } catch (const std::exception& error) {
        // Only start-up can get here: handlers guard themselves.
        environment.dialogs.ShowException(error);
        return 1;
    } catch (...) {
        // A throw that is not a std::exception is shown as an Exception with an empty message.
        environment.dialogs.ShowException(radioset::Exception(QString()));
        return 1;
    }
    // The value QApplication::exec() returns is not used; a normal end always exits with 0.
    return 0;
}
