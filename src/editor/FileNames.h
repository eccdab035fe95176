#pragma once
#include <QByteArray>
#include <QHash>
#include <QString>

// File names whose bytes a QString cannot carry. Qt takes every file name as
// UTF-8 and turns a byte that is not valid there (0xE9, an "é" from a Latin-1
// system) into U+FFFD, so such a name comes back from QString as other bytes:
// it would read nothing and save a second file beside the first. The editor
// refuses these names with a message that says why, instead of working under
// another name.
namespace FileNames {

// Whether the bytes of a file name come back unchanged through a QString.
bool survivesDecoding(const QByteArray& native);

// The name as a person can read it: valid UTF-8 as it is, every other byte as
// \xNN.
QString shown(const QByteArray& native);

// The message for a name that cannot be worked with.
QString refusal(const QByteArray& native);

// Of the arguments argv[1..argc-1], those whose bytes do not survive decoding:
// what Qt makes of each (QCoreApplication::arguments()), with its bytes.
QHash<QString, QByteArray> undecodableArguments(int argc, char** argv);

// When nothing is at path but its folder holds a file whose name's bytes do not
// survive decoding and decode to path's file name (what a file dialog gives for
// such a file), that name's bytes; otherwise empty.
QByteArray undecodableTwin(const QString& path);

} // namespace FileNames
