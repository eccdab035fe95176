// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "TestFiles.h"

#include "text/TextFile.h"

#include <QByteArray>
#include <QList>
#include <QString>

// Files for the file codec's tests: text in UTF-16 with or without its byte-order mark, and
// the files that must come back byte for byte through Open and Save.
namespace TextFileCases {

inline QByteArray utf16(const QString& text, bool littleEndian, bool mark = true)
{
    QByteArray bytes = !mark ? QByteArray() : littleEndian ? QByteArray("\xFF\xFE") : QByteArray("\xFE\xFF");
    for (const QChar c : text) {
        const char lo = char(c.unicode() & 0xFF), hi = char(c.unicode() >> 8);
        bytes.append(littleEndian ? lo : hi).append(littleEndian ? hi : lo);
    }
    return bytes;
}

// The files that must come back byte for byte through Open and Save: their
// bytes, and the format and text Open finds in them.
struct RoundTrip {
    const char* name;
    QByteArray bytes;
    TextFormat::Encoding encoding;
    TextFormat::LineEnding ending;
    QString text;
    bool utf16Mark = true;
};

inline QList<RoundTrip> roundTrips()
{
    const QString accents = QString::fromUtf8("caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80");
    const QString longLine(200000, QLatin1Char('x'));
    return {
        {"utf8 lf", BYTES("one\ntwo\n"),
         TextFormat::Utf8, TextFormat::LF,
         QStringLiteral("one\ntwo\n")},
        {"utf8 no final newline", BYTES("one\ntwo"),
         TextFormat::Utf8, TextFormat::LF,
         QStringLiteral("one\ntwo")},
        {"utf8 multibyte", (accents + "\n").toUtf8(),
         TextFormat::Utf8, TextFormat::LF,
         accents + "\n"},
        {"utf8 bom crlf", BYTES("\xEF\xBB\xBF" "a\r\nb\r\n"),
         TextFormat::Utf8Bom, TextFormat::CRLF,
         QStringLiteral("a\nb\n")},
        {"utf8 two boms", BYTES("\xEF\xBB\xBF\xEF\xBB\xBFx"),
         TextFormat::Utf8Bom, TextFormat::LF,
         QString(QChar(0xFEFF)) + "x"},
        {"utf8 bom only", BYTES("\xEF\xBB\xBF"),
         TextFormat::Utf8Bom, TextFormat::LF,
         QString()},
        {"utf16le crlf", utf16(accents + "\r\nz\r\n", true),
         TextFormat::Utf16LE, TextFormat::CRLF,
         accents + "\nz\n"},
        {"utf16be cr", utf16(accents + "\rz", false),
         TextFormat::Utf16BE, TextFormat::CR,
         accents + "\nz"},
        {"utf16le unpaired surrogate", utf16(QStringLiteral("a") + QChar(0xDC00), true),
         TextFormat::Utf16LE, TextFormat::LF,
         QStringLiteral("a") + QChar(0xDC00)},
        // Without a byte-order mark where the bytes make it plain, and written back without one.
        {"utf16le without mark crlf", utf16(accents + "\r\nz\r\n", true, false),
         TextFormat::Utf16LE, TextFormat::CRLF,
         accents + "\nz\n", false},
        {"utf16be without mark lf", utf16(QStringLiteral("hello\nworld\n"), false, false),
         TextFormat::Utf16BE, TextFormat::LF,
         QStringLiteral("hello\nworld\n"), false},
        {"utf16le without mark, one character", BYTES("A\0"),
         TextFormat::Utf16LE, TextFormat::LF,
         QStringLiteral("A"), false},
        {"latin1 cr", BYTES("caf\xE9\rna\xEFve\r"),
         TextFormat::Latin1, TextFormat::CR,
         QString::fromUtf8("caf\xC3\xA9\nna\xC3\xAFve\n")},
        {"latin1 c1 controls and nbsp", BYTES("\x80\x9F\xA0\xFF\n"),
         TextFormat::Latin1, TextFormat::LF,
         QString::fromUtf8("\xC2\x80\xC2\x9F\xC2\xA0\xC3\xBF\n")},
        {"latin1 odd bytes after utf16 mark", BYTES("\xFF\xFE" "A"),
         TextFormat::Latin1, TextFormat::LF,
         QString::fromUtf8("\xC3\xBF\xC3\xBE" "A")},
        {"empty", QByteArray(),
         TextFormat::Utf8, TextFormat::LF,
         QString()},
        {"lone newline", BYTES("\n"),
         TextFormat::Utf8, TextFormat::LF,
         QStringLiteral("\n")},
        {"blank crlf lines", BYTES("\r\n\r\n"),
         TextFormat::Utf8, TextFormat::CRLF,
         QStringLiteral("\n\n")},
        {"tab, form feed, vertical tab, escape", BYTES("a\tb\fc\vd\x1b\n"),
         TextFormat::Utf8, TextFormat::LF,
         QStringLiteral("a\tb\fc\vd\x1b\n")},
        // A plain-text read of the area would turn both of these into a space and a line break.
        {"nbsp and line separator", BYTES("a\xC2\xA0" "b\xE2\x80\xA8" "c\n"),
         TextFormat::Utf8, TextFormat::LF,
         QString::fromUtf8("a\xC2\xA0" "b\xE2\x80\xA8" "c\n")},
        {"long single line", longLine.toLatin1(),
         TextFormat::Utf8, TextFormat::LF,
         longLine},
    };
}

} // namespace TextFileCases
