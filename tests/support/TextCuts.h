// SPDX-License-Identifier: GPL-3.0-or-later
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

// Texts whose counts depend on what stands next to what: a CR LF, a surrogate
// pair, a letter and its marks, flags, emoji sequences, scripts whose letters
// join, and long stretches of units that do not stand alone.
inline QList<QString> piecewiseTexts()
{
    const QString smile = QString::fromUtf8("\xF0\x9F\x98\x80");
    const QString flags = QString::fromUtf8("\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7\xF0\x9F\x87\xA9");
    const QString family = QString::fromUtf8("\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7");
    return {
        QString(),
        QStringLiteral("one two\r\nthree\r\r\n\n four "),
        QString::fromUtf8("caf\xC3\xA9 na\xC3\xAFve \xC2\xA0\xC3\xBF"),
        QStringLiteral("e\u0301 a\u0308\u0301\r\n\u0301x"),
        QStringLiteral(" \u0301 \u0301\n\u0301"),
        smile + QStringLiteral(" ") + smile + QStringLiteral("\u0301\n") + smile,
        flags + QStringLiteral(" ") + flags + QStringLiteral("\n") + flags,
        family + QStringLiteral("x\u00a9\u200d\u00a9 \u200d") + smile,
        QStringLiteral("\u0915\u094d\u0937\u093f \u0915\u093f\u0915 \u0e01\u0e33\u0e01"),
        QStringLiteral("\u1100\u1161\u11a8\uac00\u11a8 \uac01\u1161"),
        QStringLiteral("\u0600\u0661 \u4e2d\u6587\u3099\u304b\u3099\uff76\uff9e"),
        QStringLiteral("a") + QChar(0xD800) + QStringLiteral("b") + QChar(0xDC00) + QStringLiteral("\r"),
        QStringLiteral("\u2029a\u2029\u0301"),
        QString(40, QChar(0x0301)) + QStringLiteral("a") + QString(30, QChar(0x0915)) + smile,
    };
}
