// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QObject>

#include <functional>

class QSocketNotifier;

// Turns the signals that ask the program to end (SIGTERM; SIGHUP when its terminal
// goes; SIGINT and SIGQUIT, Ctrl+C and Ctrl+\ there) into a call on the interface
// thread: the handler only writes a byte to a socket pair, and a notifier on the
// other end runs onTerm from the event loop, where ending the program cleanly is
// safe. The default handling comes back when this object goes.
class TermSignal : public QObject {
    Q_OBJECT
public:
    explicit TermSignal(std::function<void()> onTerm, QObject* parent = nullptr);
    ~TermSignal() override;

private:
    std::function<void()> m_onTerm;
    QSocketNotifier* m_notifier = nullptr;
    int m_fds[2] = {-1, -1};
};
