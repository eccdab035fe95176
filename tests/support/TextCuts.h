#pragma once
#include <QList>
#include <QString>

// A text cut into pieces every way that matters where pieces meet, for checking
// a piecewise reader against the whole text: in two at every place, and into
// single units.
inline QList<QList<QString>> cutsOf(const QString& text)
{
    QList<QList<QString>> cuts;
    for (qsizetype at = 0; at <= text.size(); ++at)
        cuts << QList<QString> {text.left(at), text.mid(at)};
    QList<QString> units;
    for (const QChar c : text)
        units << QString(c);
    cuts << units;
    return cuts;
}
