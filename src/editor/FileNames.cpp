// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/FileNames.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <climits>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace FileNames {

bool survivesDecoding(const QByteArray& native)
{
    return QFile::encodeName(QFile::decodeName(native)) == native;
}

QString shown(const QByteArray& native)
{
    QString name;
    const auto* p = reinterpret_cast<const uchar*>(native.constData());
    const qsizetype size = native.size();
    qsizetype i = 0;
    while (i < size) {
        // The length of a valid UTF-8 sequence at i, or 0.
        qsizetype length = 0;
        const uchar lead = p[i];
        if (lead < 0x80)
            length = 1;
        else if (lead >= 0xC2 && lead <= 0xDF)
            length = 2;
        else if (lead >= 0xE0 && lead <= 0xEF)
            length = 3;
        else if (lead >= 0xF0 && lead <= 0xF4)
            length = 4;
        if (length > 1) {
            if (i + length > size) {
                length = 0;
            } else {
                for (qsizetype k = 1; k < length; ++k) {
                    if ((p[i + k] & 0xC0) != 0x80)
                        length = 0;
                }
            }
            // What QString would not give back: overlong forms, surrogates, beyond U+10FFFF.
            if (length > 1 && !survivesDecoding(QByteArray(native.constData() + i, length)))
                length = 0;
        }
        if (length == 0) {
            name += QString::asprintf("\\x%02X", uint(lead));
            ++i;
        } else {
            name += QString::fromUtf8(native.constData() + i, length);
            i += length;
        }
    }
    return name;
}

QString refusal(const QByteArray& native, Use use)
{
    const QByteArray name = native.mid(native.lastIndexOf('/') + 1);
    if (!survivesDecoding(name)) {
        if (use == Use::Save)
            return QCoreApplication::translate(
                       "FileNames",
                       "\"%1\" was not saved. Its name holds bytes that are not valid UTF-8, the "
                       "encoding the editor reads file names in, so it would be saved under "
                       "another name. Choose another name.")
                .arg(shown(native));
        return QCoreApplication::translate(
                   "FileNames",
                   "\"%1\" could not be opened. Its name holds bytes that are not valid UTF-8, "
                   "the encoding the editor reads file names in, so it would be saved under "
                   "another name. Rename the file, then open it.")
            .arg(shown(native));
    }
    if (use == Use::Save)
        return QCoreApplication::translate(
                   "FileNames",
                   "\"%1\" was not saved. The name of a folder on its path holds bytes that are "
                   "not valid UTF-8, the encoding the editor reads file names in, so it would be "
                   "saved in another place. Choose another folder, or rename that one.")
            .arg(shown(native));
    return QCoreApplication::translate(
               "FileNames",
               "\"%1\" could not be opened. The name of a folder on its path holds bytes that "
               "are not valid UTF-8, the encoding the editor reads file names in, so it would be "
               "read from and saved in another place. Rename the folder, then open it.")
        .arg(shown(native));
}

QByteArray absolute(const QByteArray& native)
{
    QByteArray path = native;
    if (!path.startsWith('/')) {
        // The current folder's own bytes: QDir::currentPath() has been through a QString.
        QByteArray current(PATH_MAX, Qt::Uninitialized);
        while (!::getcwd(current.data(), size_t(current.size()))) {
            if (errno != ERANGE)
                return QByteArray();
            current.resize(current.size() * 2);
        }
        current.truncate(qstrlen(current.constData()));
        path = current + '/' + path;
    }
    // Slashes and dots are single bytes in every name: Latin-1 carries the bytes
    // through the cleaning unchanged.
    return QDir::cleanPath(QString::fromLatin1(path)).toLatin1();
}

QByteArray undecodableTwin(const QString& path, bool exact)
{
    if (!path.contains(QChar::ReplacementCharacter))
        return QByteArray();
    const QStringList parts = QFileInfo(path).absoluteFilePath().split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QByteArray native;   // the way so far, as the system names it
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const QString& part = parts.at(i);
        const QByteArray own = native + '/' + QFile::encodeName(part);
        struct stat st;
        if (part.contains(QChar::ReplacementCharacter)
            && !(exact && ::lstat(own.constData(), &st) == 0)) {
            QByteArray twin;
            if (DIR* folder = ::opendir(native.isEmpty() ? "/" : native.constData())) {
                while (const dirent* entry = ::readdir(folder)) {
                    const QByteArray name(entry->d_name);
                    if (!survivesDecoding(name) && QFile::decodeName(name) == part) {
                        twin = native + '/' + name;
                        break;
                    }
                }
                ::closedir(folder);
            }
            if (!twin.isEmpty()) {
                for (qsizetype k = i + 1; k < parts.size(); ++k)
                    twin += '/' + QFile::encodeName(parts.at(k));
                return twin;
            }
        }
        native = own;
    }
    return QByteArray();
}

} // namespace FileNames
