// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QProcessEnvironment>
#include <QString>

#include <sys/types.h>
#include <unistd.h>
#include <vector>

// A case that needs what this process cannot give runs again, row and all, in a
// child process of the same test program that has it, and the child's result is
// the case's result:
// - as nobody: cases about what an ordinary user may not do (read a closed file,
//   write in a read-only folder) prove nothing as root, who may do all of it, and
//   CI runs as root. The child gives up root before any of its code runs.
// - with the disk-fault shim (tests/faults/IoFaults.c) loaded, which makes fsync
//   and close fail and write come short for files in one folder.
namespace ChildCase {
constexpr uid_t Nobody = 65534;
constexpr gid_t Nogroup = 65534;

// Gives up root for uid and gid with these supplementary groups; false (and the
// reason on stderr) if the process could not, or still is root.
bool becomeUser(uid_t uid, gid_t gid, const std::vector<gid_t>& groups = {});

// Runs the test function under way, with its current row, again in a child with
// these changes to the environment. True if it passed there; a skip there is no
// pass. output gets the child's report.
bool rerun(const QProcessEnvironment& changes, QString* output);

// rerun() as nobody, in a home of its own.
bool rerunAsNobody(QString* output);

// rerun() with the disk-fault shim loaded, and whether this process has it.
bool rerunWithDiskFaults(QString* output);
bool diskFaultsLoaded();
} // namespace ChildCase

// First thing in a case that needs an ordinary user: as root, the case runs as
// nobody in a child, and that is its result.
#define RUN_WITHOUT_ROOT()                                                     \
    do {                                                                       \
        if (::geteuid() == 0) {                                                \
            QString childReport_;                                              \
            QVERIFY2(ChildCase::rerunAsNobody(&childReport_),                  \
                     qPrintable(childReport_));                                \
            return;                                                            \
        }                                                                      \
    } while (false)

// First thing in a case that needs the disk-fault shim.
#define RUN_WITH_DISK_FAULTS()                                                 \
    do {                                                                       \
        if (!ChildCase::diskFaultsLoaded()) {                                  \
            QString childReport_;                                              \
            QVERIFY2(ChildCase::rerunWithDiskFaults(&childReport_),            \
                     qPrintable(childReport_));                                \
            return;                                                            \
        }                                                                      \
    } while (false)
