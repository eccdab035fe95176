// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QList>
#include <QString>

// A kind of file the program reads and writes, as the save dialog offers it.
struct FileType {
    QString Name;
    QString Extensions;
    QString MacType;
    QString MacCreator;
    QString MIMEType;
    bool Imported = false;
    QString ConformsTo;

    // The filter text a save dialog takes: "text (*.txt)".
    QString filterText() const;
    operator QString() const { return filterText(); }
};

// The program's file types: just plain text.
namespace FileTypes {
const FileType& TxtType();
const QList<FileType>& All();
}
