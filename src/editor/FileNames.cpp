#include "editor/FileNames.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <dirent.h>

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

QString refusal(const QByteArray& native)
{
    return QCoreApplication::translate(
               "FileNames",
               "\"%1\" could not be opened. Its name holds bytes that are not valid UTF-8, "
               "the encoding the editor reads file names in, so it would be saved under "
               "another name. Rename the file, then open it.")
        .arg(shown(native));
}

QHash<QString, QByteArray> undecodableArguments(int argc, char** argv)
{
    QHash<QString, QByteArray> names;
    for (int i = 1; i < argc; ++i) {
        const QByteArray native(argv[i]);
        if (!survivesDecoding(native))
            names.insert(QFile::decodeName(native), native);
    }
    return names;
}

QByteArray undecodableTwin(const QString& path)
{
    const QFileInfo info(path);
    const QString name = info.fileName();
    if (!name.contains(QChar::ReplacementCharacter) || info.exists() || info.isSymLink())
        return QByteArray();
    DIR* folder = ::opendir(QFile::encodeName(info.absolutePath()).constData());
    if (!folder)
        return QByteArray();
    QByteArray twin;
    while (const dirent* entry = ::readdir(folder)) {
        const QByteArray native(entry->d_name);
        if (!survivesDecoding(native) && QFile::decodeName(native) == name) {
            twin = native;
            break;
        }
    }
    ::closedir(folder);
    return twin;
}

} // namespace FileNames
