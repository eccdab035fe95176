// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/TermSignal.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <iterator>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr int Signals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};
// How each was handled before, to be put back; and whether it is ours now.
struct sigaction previous[std::size(Signals)];
bool taken[std::size(Signals)] = {};

volatile std::sig_atomic_t writeEnd = -1;

void onSignal(int)
{
    const int saved = errno;
    const char byte = 1;
    if (writeEnd >= 0)
        [[maybe_unused]] const ssize_t written = ::write(writeEnd, &byte, 1);
    errno = saved;
}

} // namespace

TermSignal::TermSignal(std::function<void()> onTerm, QObject* parent)
    : QObject(parent), m_onTerm(std::move(onTerm))
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, m_fds) != 0) {
        qWarning("No socket pair for the ending signals; they end the program at once");
        return;
    }
    writeEnd = m_fds[0];
    m_notifier = new QSocketNotifier(m_fds[1], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] {
        char bytes[16];
        while (::read(m_fds[1], bytes, sizeof bytes) > 0) {
        }
        if (m_onTerm)
            m_onTerm();
    });
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (size_t i = 0; i < std::size(Signals); ++i) {
        // A signal ignored from the start stays ignored: nohup, or a shell that
        // runs the program in the background, asked for that.
        taken[i] = ::sigaction(Signals[i], nullptr, &previous[i]) == 0
                   && previous[i].sa_handler != SIG_IGN
                   && ::sigaction(Signals[i], &action, nullptr) == 0;
    }
}

TermSignal::~TermSignal()
{
    for (size_t i = 0; i < std::size(Signals); ++i)
        if (taken[i]) {
            ::sigaction(Signals[i], &previous[i], nullptr);
            taken[i] = false;
        }
    writeEnd = -1;
    delete m_notifier;   // before its socket closes
    for (int fd : m_fds)
        if (fd >= 0)
            ::close(fd);
}
