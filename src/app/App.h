// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "base/Version.h"
#include "commands/MenuReceiver.h"

#include <QApplication>

class mainwin;

// The application object: version data, the shared menu bar, the New Window
// command and the last net for exceptions that reach the event loop.
class App : public QApplication, public MenuReceiver {
    Q_OBJECT
public:
    App(int& argc, char** argv);

    // Version data (base/Version.h): 1.0.0, stage 0 (development), non-release 0.
    static constexpr int MajorVersion = Version::Major;
    static constexpr int MinorVersion = Version::Minor;
    static constexpr int BugVersion = Version::Bug;
    static constexpr int StageCode = Version::StageCode;
    static constexpr int NonReleaseVersion = Version::NonRelease;
    static constexpr const char* ProductLine = Version::ProductLine; // "Vorlen Text Editor 1.0"

    // The implicit main window, created and shown when none is open.
    static ::mainwin* mainwin();

    // File > New Window: a separate new main window, shown; returns false.
    virtual bool FileNew();

    bool notify(QObject* receiver, QEvent* event) override;
};
