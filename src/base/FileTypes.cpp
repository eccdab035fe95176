// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/FileTypes.h"

#include <QStringList>

QString FileType::filterText() const
{
    QStringList patterns;
    for (const QString& ext : Extensions.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        patterns << QStringLiteral("*.") + ext.trimmed();
    return QStringLiteral("%1 (%2)").arg(Name, patterns.join(QLatin1Char(' ')));
}

namespace FileTypes {

const QList<FileType>& All()
{
    static const QList<FileType> types = [] {
        FileType txt;
        txt.Name = QStringLiteral("text");
        txt.Extensions = QStringLiteral("txt");
        txt.MacType = QString();
        txt.MacCreator = QString();
        txt.MIMEType = QString();
        txt.Imported = true;
        txt.ConformsTo = QString();
        return QList<FileType>{txt};
    }();
    return types;
}

const FileType& TxtType()
{
    return All().first();
}

} // namespace FileTypes
