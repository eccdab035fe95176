// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QString>
#include <QStringView>

// Counting the words, lines and characters of a text, held whole or handed over
// piece by piece.
class TextCount {
public:
    // The counts, by simple separator rules: words are the pieces between single
    // spaces (none in an empty text), lines the pieces between line feeds (none in
    // an empty text), characters what a person sees as characters (grapheme
    // clusters: an emoji or a letter with its accents is one). A paragraph
    // separator (how a document stores its line breaks) counts as a line feed.
    struct Counts {
        qint64 words = 0;
        qint64 lines = 0;
        qint64 characters = 0;
    };
    static Counts count(QStringView text);

    // count() for a text handed over piece by piece, the same wherever the pieces
    // are cut (inside a CR LF, a surrogate pair or a letter with its accents). Only
    // a stretch around units that may join their neighbours is held and segmented
    // on its own, from a point where a break is certain; a stretch longer than
    // holdLimit is counted up to its last break and held on from there.
    class Counter {
    public:
        explicit Counter(qsizetype holdLimit = qsizetype(1) << 16) : m_holdLimit(holdLimit) {}
        void add(QStringView piece);
        void add(QLatin1StringView piece);
        Counts finish();

    private:
        void addUnit(char16_t c);
        void release();

        qsizetype m_holdLimit;
        qint64 m_units = 0;
        qint64 m_lineFeeds = 0;
        qint64 m_spaces = 0;
        qint64 m_characters = 0;   // of the text before m_held
        char16_t m_prev = 0;
        bool m_hasPrev = false;
        QString m_held;
    };
};
