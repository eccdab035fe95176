// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QByteArray>
#include <QList>
#include <QString>

// The generated files the bench and bench/compare.sh work on, written to a
// folder at run time so that no large file lives in the repository: text of
// 80-character lines at 10 KB, 1 MB, 10 MB and the big size (100 MB unless
// asked otherwise), and one 10 MB file that is a single line. Words come from a
// small fixed list in a fixed pseudo-random order, so every run sees the same
// bytes; one word (EndWord) stands only at the very end of each file, and the
// word ManyWord comes back about once a line. It holds no state.
class BenchInputs {
public:
    static constexpr const char* EndWord = "quokkaterminus";
    static constexpr const char* ManyWord = "lorem";
    static constexpr int LineWidth = 80;   // characters before each line feed

    struct File {
        QString name;    // file name in the folder, e.g. "lines-10MB.txt"
        QString label;   // for the table, e.g. "10 MB lines"
        qint64 bytes = 0;   // the exact size: whole lines of LineWidth + 1 bytes
        bool singleLine = false;
    };

    // The files for a big size of bigMB megabytes (10^6 bytes).
    static QList<File> files(int bigMB);
    // Writes every file of files(bigMB) into folder; false with *error on failure.
    static bool generate(const QString& folder, int bigMB, QString* error);
    // The contents of file, exactly file.bytes long.
    static QByteArray contents(const File& file);
};
