// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QList>
#include <QString>
#include <QStringView>
#include <atomic>
#include <functional>

// Replacing every match of a regular expression (letter case ignored) in a text,
// group references in the replacement expanded: \1 to \99, $1 to $99 and ${1};
// \\ and $$ stand for a backslash and a dollar sign. The text is read a
// window at a time, so a big text is never held twice.
class RegexReplace {
public:
    // The outcome of replacing every match of pattern in a text. Either the text
    // was searched to the end (matches counts what was replaced; when there were
    // any, pieces hold the new text in order, line breaks as "\n") or the search
    // could not be done (problem says why in a sentence for the person, and
    // pieces is empty).
    struct Outcome {
        QList<QString> pieces;
        qsizetype matches = 0;
        QString problem;
        bool cancelled = false; // stopped by the person: no pieces, no problem
        QString result() const { return pieces.join(QString()); }
    };
    // Reads the text of [from, to) into `into`; false when it can no longer be
    // read (the text changed or went away), which ends the search as cancelled.
    using TextReader = std::function<bool(qint64 from, qint64 to, QString& into)>;
    // How much text the search reads at a time, and at least how much stands
    // before the search's start as context: enough for any lookbehind the engine
    // allows (65,535 characters, each at most two units).
    static constexpr qint64 DefaultWindow = qint64(1) << 22;
    static constexpr qint64 Context = 2 * 65536 + 2;
    // Replaces every match in a text of `length` read through `read` a window at
    // a time, never whole: the same outcome as one search over the whole text.
    // cancel, when given, is looked at between matches.
    //
    // With a sink, the new text goes to it piece by piece as it is made (pieces
    // is left empty), in pieces of SinkPiece units or so: the text is then never
    // held twice, and the one buffer the pieces are gathered in is used again
    // once the sink returns. What the sink was given is to be dropped unless the
    // outcome has matches and no problem and was not cancelled.
    using PieceSink = std::function<void(const QString& piece)>;
    static constexpr qint64 SinkPiece = qint64(1) << 16;
    static Outcome replaceAll(qint64 length, const TextReader& read, const QString& pattern,
                              const QString& replacement, const std::atomic<bool>* cancel = nullptr,
                              qint64 window = DefaultWindow, const PieceSink& sink = {});
    // The same, the new text told to rebuild as it is made, in order: what stays
    // of the text as it was by its place (keep), the rest as text (put). The text
    // read through `read` then only serves the search, and nothing of it is copied
    // here (but where the replacement brings line breaks of other kinds, whose
    // "\r\n" may run into the text after a match: then everything comes as text).
    // What rebuild was told is to be dropped as with a sink.
    struct Rebuilder {
        std::function<void(qint64 from, qint64 to)> keep;
        std::function<void(QStringView text)> put;
    };
    static Outcome replaceAll(qint64 length, const TextReader& read, const QString& pattern,
                              const QString& replacement, const std::atomic<bool>* cancel,
                              qint64 window, const Rebuilder& rebuild);
private:
    static Outcome replaceAll(qint64 length, const TextReader& read, const QString& pattern,
                              const QString& replacement, const std::atomic<bool>* cancel,
                              qint64 window, const PieceSink& sink, const Rebuilder* rebuild);

public:
    // The same over a text held whole; when nothing matched, pieces hold the text.
    static Outcome replaceAll(const QString& text, const QString& pattern,
                              const QString& replacement,
                              const std::atomic<bool>* cancel = nullptr);
};
