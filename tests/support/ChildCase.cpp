// SPDX-License-Identifier: GPL-3.0-or-later
#include "ChildCase.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <grp.h>

namespace ChildCase {
namespace {
// Set for a child: "UID:GID" to become before main() runs.
constexpr char UserVariable[] = "VORLEN_TEST_AS_USER";

// A child started as another user gives up root while the program loads, so
// nothing of the test (its application object, its fixtures) ever runs as root.
[[maybe_unused]] const bool droppedAtStart = [] {
    const char* user = std::getenv(UserVariable);
    if (!user)
        return false;
    unsigned uid = 0, gid = 0;
    if (std::sscanf(user, "%u:%u", &uid, &gid) != 2 || !becomeUser(uid_t(uid), gid_t(gid)))
        std::_Exit(3);
    ::unsetenv(UserVariable);   // the child's own children stay as they are
    if (const char* home = std::getenv("HOME"))
        (void)!::chdir(home);
    return true;
}();
} // namespace

bool becomeUser(uid_t uid, gid_t gid, const std::vector<gid_t>& groups)
{
    if (::setgroups(groups.size(), groups.data()) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0
        || ::geteuid() == 0) {
        std::perror("giving up root");
        return false;
    }
    return true;
}

bool rerun(const QProcessEnvironment& changes, QString* output)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString& name : changes.keys())
        env.insert(name, changes.value(name));
    const QString function = QString::fromLatin1(QTest::currentTestFunction());
    QString which = function;
    if (const char* tag = QTest::currentDataTag())
        which += QLatin1Char(':') + QString::fromUtf8(tag);
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {which});
    const bool finished = child.waitForFinished(300000);
    *output = QStringLiteral("in a child, %1:\n%2").arg(which, QString::fromLocal8Bit(child.readAll()));
    // The case ran there (besides the set-up and clean-up functions), and passed.
    const QRegularExpression passed(
        QStringLiteral("^PASS   : \\S+::%1\\(").arg(QRegularExpression::escape(function)),
        QRegularExpression::MultilineOption);
    return finished && child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0
        && output->contains(QLatin1String(" 0 failed, 0 skipped")) && output->contains(passed);
}

bool rerunAsNobody(QString* output)
{
    QTemporaryDir home;
    if (!home.isValid() || ::chown(QFile::encodeName(home.path()).constData(), Nobody, Nogroup) != 0) {
        *output = QStringLiteral("no home for nobody");
        return false;
    }
    QProcessEnvironment changes;
    changes.insert(QLatin1String(UserVariable), QStringLiteral("%1:%2").arg(Nobody).arg(Nogroup));
    // Everything the child keeps goes below its own home, which it may write.
    for (const char* variable : {"HOME", "XDG_RUNTIME_DIR", "TMPDIR"})
        changes.insert(QLatin1String(variable), home.path());
    for (const char* variable : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"})
        changes.insert(QLatin1String(variable), QString());   // empty: the default below HOME
    return rerun(changes, output);
}

bool diskFaultsLoaded()
{
    return ::dlsym(RTLD_DEFAULT, "vorlen_disk_faults") != nullptr;
}

bool rerunWithDiskFaults(QString* output)
{
    QProcessEnvironment changes;
    const QString preload = qEnvironmentVariable("LD_PRELOAD");
    changes.insert(QStringLiteral("LD_PRELOAD"), preload.isEmpty()
                       ? QStringLiteral(VORLEN_DISK_FAULTS)
                       : preload + QLatin1Char(':') + QStringLiteral(VORLEN_DISK_FAULTS));
    // The address sanitizer wants its runtime first among the libraries loaded;
    // the shim only passes calls on, so the order does not matter here.
    const QString asan = qEnvironmentVariable("ASAN_OPTIONS");
    changes.insert(QStringLiteral("ASAN_OPTIONS"),
                   asan + (asan.isEmpty() ? "" : ":") + QStringLiteral("verify_asan_link_order=0"));
    return rerun(changes, output);
}

} // namespace ChildCase
