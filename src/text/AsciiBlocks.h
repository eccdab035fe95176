// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QList>
#include <QtGlobal>

#include <functional>
#include <memory>

// The start of a file read in large blocks for as long as it is plain text in the
// simplest form: ASCII with "\n" line breaks alone (no CR, no NUL). Such bytes are
// their own text in UTF-8 as in Latin-1, so they are kept as read, one byte a
// character, and the text's storage can take the blocks without a copy.
//
// Blocks are read and checked on two threads, each reading whole blocks with one
// call, while the caller takes them in order; the threads run a few blocks ahead
// at most, so a file that turns out otherwise costs little memory read in vain.
namespace AsciiBlocks {

struct Prefix {
    QList<QByteArray> blocks;   // in order, each wholly plain; together the file's first bytes
    qint64 bytes = 0;           // in the blocks
    qint64 lineFeeds = 0;       // in the blocks
    int readErrno = 0;          // a read failed: the blocks stop before it
    bool stopped = false;       // progress answered false
};

// Whether size bytes at data are plain (ASCII, no CR, no NUL); *lineFeeds gets
// how many "\n" they hold when they are.
bool isPlain(const char* data, qsizetype size, qint64* lineFeeds);

// What a caller does with each plain block while the file is read.
struct Hooks {
    // Runs on the thread that read the block, while its bytes are fresh: work
    // the caller would otherwise do afterwards on its own thread (the text's
    // storage finds the block's line feeds).
    std::function<std::shared_ptr<void>(const QByteArray& block)> prepare;
    // On the caller's thread, each plain block in order as it is taken, with what
    // prepare made of it, before progress hears of it.
    std::function<void(const QByteArray& block, const std::shared_ptr<void>& prepared)> taken;
};

// Reads the file open on fd (size bytes when it was opened) from its start in
// blocks of blockBytes, and keeps every block up to the first one that is not
// plain, which it leaves to be read otherwise. progress, if given, hears the
// bytes taken so far after each block and answers false to stop.
Prefix read(int fd, qint64 size, qint64 blockBytes,
            const std::function<bool(qint64 bytes)>& progress = {}, const Hooks& hooks = {});

} // namespace AsciiBlocks
