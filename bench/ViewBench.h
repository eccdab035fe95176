// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "BenchTable.h"

#include <QString>
#include <QStringList>

// The text engine's view (TextView over a TextDocument) alone, offscreen, before
// it stands under the text area: the big file streamed into a document and shown
// against reading and decoding it, and a keystroke (a character typed and taken
// back with Backspace, each followed by the repaint it causes) at the end and in
// the middle of the big file and of the one-line file against the same at 10 KB.
// Every figure is a ratio to a reference taken in the same run.
//
// States: set up, measured (figures gathered, problems listed), reported.
class ViewBench {
public:
    ViewBench(const QString& bigPath, const QString& bigLabel, const QString& singlePath,
              const QString& singleLabel, const QString& smallPath);

    bool run();
    void addRows(BenchTable& table) const;
    const QStringList& problems() const { return m_problems; }

private:
    struct Figure {
        double ms = 0;
        int runs = 0;
    };

    void showing();
    void typing();
    void fail(const QString& what);

    QString m_bigPath, m_bigLabel, m_singlePath, m_singleLabel, m_smallPath;
    Figure m_readDecode;   // QFile::readAll + QString::fromUtf8
    Figure m_show;         // scan, stream into a TextDocument, show and paint
    Figure m_keySmall, m_keyBigEnd, m_keyBigMiddle, m_keySingleEnd, m_keySingleMiddle;
    qint64 m_unitsPerKeySingle = 0;   // laid out per keystroke on the one-line file
    QStringList m_problems;
};
