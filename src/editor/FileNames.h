// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QByteArray>
#include <QString>

// File names are bytes. Qt takes every file name as UTF-8 and turns a byte that
// is not valid there (0xE9, an "é" from a Latin-1 system) into U+FFFD, so such a
// name, or a path through a folder so named, comes back from QString as other
// bytes: it would read nothing, or another file, and save a second file beside
// the first. The editor builds paths from the bytes the system gives, takes them
// into a QString only where they come back unchanged, and refuses the others
// with a message that shows them byte for byte.
namespace FileNames {

// Whether the bytes of a file name or path come back unchanged through a QString.
bool survivesDecoding(const QByteArray& native);

// The name as a person can read it: valid UTF-8 as it is, every other byte as
// \xNN.
QString shown(const QByteArray& native);

// What the refused name was to be used for.
enum class Use { Open, Save };

// The message for a path (or a name) that cannot be worked with: its own name,
// or the name of a folder on its way, is not UTF-8.
QString refusal(const QByteArray& native, Use use = Use::Open);

// The absolute path that native (a path as given on the command line) names,
// built from the bytes of the current folder as the system has it, without "."
// and ".." parts or doubled slashes; empty (errno set) when the current folder
// cannot be found.
QByteArray absolute(const QByteArray& native);

// Whether a part of path (an absolute path Qt gave) may stand for a file or
// folder whose name's bytes do not survive decoding and decode to that part:
// then that path's bytes, else empty. A path that came from a dialog is such a
// stand-in wherever a part has such a twin, even when a file with the part's own
// bytes is there too: which one was meant cannot be told. A path built from
// bytes (exact) names what is there; only a part that is not there stands in for
// its twin (a name copied from a listing that showed U+FFFD for the byte).
QByteArray undecodableTwin(const QString& path, bool exact = false);

} // namespace FileNames
