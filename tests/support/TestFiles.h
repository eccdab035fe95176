// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QByteArray>
#include <QString>

#include <sys/types.h>

// A byte string literal that may hold NUL bytes.
#define BYTES(literal) QByteArray(literal, int(sizeof(literal)) - 1)

// Test fixtures for files on disk.
namespace TestFiles {
// Writes bytes to path, replacing what was there; false if any of it failed.
bool putFile(const QString& path, const QByteArray& bytes);
// What path holds, or "<unreadable>" when it cannot be opened.
QByteArray fileBytes(const QString& path);
// The permission bits of what path leads to (following links), or 0 if it is not there.
mode_t modeOf(const QString& path);
// The permission bits of path itself (not following a link), or 0 if it is not there.
mode_t linkModeOf(const QString& path);
// Whether the tests run as root, who reads and writes whatever the permission bits say.
bool runningAsRoot();
}
