// SPDX-License-Identifier: GPL-3.0-or-later
#include "ChildCase.h"
#include "TestFiles.h"
#include "TextCuts.h"
#include "TextFileCases.h"

#include "engine/PieceTree.h"
#include "text/TextFile.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

Q_DECLARE_METATYPE(TextFormat::Encoding)
Q_DECLARE_METATYPE(TextFormat::LineEnding)

namespace {

using TextFileCases::RoundTrip;
using TextFileCases::roundTrips;
using TextFileCases::utf16;

using TestFiles::fileBytes;
using TestFiles::modeOf;
using TestFiles::putFile;

} // namespace

class tst_TextFile : public QObject
{
    Q_OBJECT

private slots:
    void readingInPiecesGivesWhatReadGives_data();
    void readingInPiecesGivesWhatReadGives();
    void secondPassNoticesAChangedFile_data();
    void secondPassNoticesAChangedFile();
    void mixedLineEndingsBecomeOne_data();
    void mixedLineEndingsBecomeOne();
    void refusesTextTheAreaWouldChange_data();
    void refusesTextTheAreaWouldChange();
    void refusesWhatCannotBeRead_data();
    void refusesWhatCannotBeRead();
    void writesEachFormat_data();
    void writesEachFormat();
    void latin1FileTakesUtf8WhenItMust();
    void saveKeepsPermissionsAndLinks();
    void failedWriteKeepsOldFile_data();
    void failedWriteKeepsOldFile();
    void piecewiseEncodingMatchesWhole_data();
    void piecewiseEncodingMatchesWhole();
    void stampOfAWriteMatchesTheFile();
    void refusesWhatMemoryCannotHold_data();
    void refusesWhatMemoryCannotHold();
    void opensATextOverOneGibibyte();
    void keepsAPlainStartReadOnTwoThreads();
    void handsEachPlainBlockOverAsItIsRead_data();
    void handsEachPlainBlockOverAsItIsRead();
    void stopsWhenAskedTo_data();
    void stopsWhenAskedTo();

private:
    QTemporaryDir m_dir;
};

void tst_TextFile::readingInPiecesGivesWhatReadGives_data()
{
    QTest::addColumn<QByteArray>("bytes");

    // The round-trip fixtures, then what is hard about pieces: line endings,
    // characters and marks split between pieces, and encodings that fail late.
    for (const RoundTrip& file : roundTrips())
        QTest::newRow(file.name) << file.bytes;
    const QString accents = QString::fromUtf8("caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80");
    QTest::newRow("crlf and cr in a row") << BYTES("ab\r\ncd\r\n\r\n\r\re\r");
    QTest::newRow("multibyte utf8 crlf")
        << (accents + "\r\n" + accents + "\r\n" + accents).toUtf8();
    QTest::newRow("utf16le pairs crlf") << utf16(accents + "\r\n" + accents + "\r", true);
    QTest::newRow("utf16be pairs") << utf16(accents + "\n" + accents, false);
    QTest::newRow("utf16 mark, odd length is latin1") << BYTES("\xFF\xFE" "ab\r\ncd\r");
    QTest::newRow("late invalid utf8 is latin1")
        << QByteArray("twenty bytes of text\r\n").repeated(3) + "\xE9\r\n";
    QTest::newRow("utf8 cut short at the end") << BYTES("abc\r\n\xE2\x82");
    QTest::newRow("bom then invalid") << BYTES("\xEF\xBB\xBF" "ok\r\n\xFF");
    QTest::newRow("four continuation bytes") << BYTES("ab\x80\x80\x80\x80" "cd");
    QTest::newRow("overlong and surrogate") << BYTES("a\xC0\xAF" "b\xED\xA0\x80");
    // A separator counts only if the file really is UTF-8; a NUL counts either way.
    QTest::newRow("separator, then invalid") << BYTES("a\xE2\x80\xA9" "b\xFF\n");
    QTest::newRow("separator, then nul") << BYTES("a\xE2\x80\xA9" "b\0c");
    QTest::newRow("separator, nul, then invalid") << BYTES("a\xE2\x80\xA9" "b\0\xFF");
    QTest::newRow("nul, then invalid") << BYTES("a\0b\xFF");
    QTest::newRow("utf16 separator") << utf16(QStringLiteral("a\nb") + QChar(0x2029), true);
    QTest::newRow("utf16 nul, odd length") << BYTES("\xFF\xFE" "a\0\0\0b");
    QTest::newRow("mixed endings") << BYTES("a\nb\r\nc\r\nd\r");
    // A plain ASCII start (kept as read) followed by what the second pass must read.
    const QByteArray plain = QByteArray("plain line\n").repeated(3);
    QTest::newRow("plain throughout") << plain;
    QTest::newRow("plain, then crlf") << plain + "crlf\r\nend";
    QTest::newRow("plain, then a lone cr at the end") << plain + "x\r";
    QTest::newRow("plain, then utf8") << plain + accents.toUtf8() + "\n";
    QTest::newRow("plain, then invalid utf8 is latin1") << plain + "caf\xE9\n" + plain;
    QTest::newRow("plain, then a nul") << plain + BYTES("a\0b\n");
    QTest::newRow("plain, then a separator") << plain + "a\xE2\x80\xA9" "b\n";
    QTest::newRow("plain, then a utf8 mark") << plain + "\xEF\xBB\xBF" "x\n";
    QTest::newRow("plain without line breaks") << QByteArray(40, 'x');
}

// Every verdict of read(), and its text, comes out the same when the file is read
// in pieces, down to pieces of one byte, so every boundary falls everywhere once;
// the same for the blocks of a plain start kept as read, which then go into a
// piece tree as they are, the rest beside them.
void tst_TextFile::readingInPiecesGivesWhatReadGives()
{
    QFETCH(QByteArray, bytes);

    const QString path = m_dir.filePath("pieces.txt");
    QVERIFY(putFile(path, bytes));
    const TextFileResult whole = TextFile::read(path);

    for (const qint64 pieceBytes : {qint64(1), qint64(2), qint64(3), qint64(4), qint64(5),
                                    qint64(7), qint64(64), TextFile::PieceBytes}) {
        const QByteArray context = "piece size " + QByteArray::number(pieceBytes);
        const TextFileScan scan = TextFile::scan(path, pieceBytes, pieceBytes);
        QVERIFY2(scan.result.ok == whole.ok, context);
        QVERIFY2(scan.result.error == whole.error, context + ": " + scan.result.error.toUtf8());
        QVERIFY2(scan.result.text.isEmpty(), context);
        if (!whole.ok)
            continue;
        QVERIFY2(scan.result.format.encoding == whole.format.encoding, context);
        QVERIFY2(scan.result.format.lineEnding == whole.format.lineEnding, context);
        QVERIFY2(scan.result.mixedLineEndings == whole.mixedLineEndings, context);
        QVERIFY2(scan.textLength == whole.text.size(), context);
        QVERIFY2(scan.bytes == bytes.size(), context);

        QString text;
        int pieces = 0;
        QString error;
        const bool streamed = TextFile::stream(
            scan, [&](const QString& piece) { text += piece, ++pieces; }, &error, pieceBytes);
        QVERIFY2(streamed, context + ": " + error.toUtf8());
        QVERIFY2(text == whole.text, context);
        if (pieceBytes <= 4 && whole.text.size() > 8)
            QVERIFY2(pieces > 1, context);

        // The kept blocks are the file's first bytes, whole blocks of plain text,
        // up to the first block that is not; none in a file whose bytes say UTF-16
        // without a mark, whose "plain" bytes are half of a character each.
        qint64 kept = 0;
        for (const QByteArray& block : scan.prefix) {
            QVERIFY2(block == bytes.mid(kept, block.size()), context);
            kept += block.size();
        }
        QCOMPARE(kept, scan.prefixBytes);
        const bool unmarkedUtf16 = !whole.format.utf16Mark
                                   && (whole.format.encoding == TextFormat::Utf16LE
                                       || whole.format.encoding == TextFormat::Utf16BE);
        qint64 plainBlocks = 0;
        while (!unmarkedUtf16 && plainBlocks * pieceBytes < bytes.size()) {
            const QByteArray block = bytes.mid(plainBlocks * pieceBytes, pieceBytes);
            if (block.contains('\r') || block.contains('\0')
                || std::any_of(block.begin(), block.end(), [](char c) { return uchar(c) >= 0x80; }))
                break;
            ++plainBlocks;
        }
        QVERIFY2(scan.prefixBytes == qMin<qint64>(bytes.size(), plainBlocks * pieceBytes), context);

        class Tree : public TextLoadSink
        {
        public:
            PieceTree tree;
            bool takeLatin1(const QByteArray& block) override
            {
                tree.appendOriginalLatin1(block);
                return true;
            }
            bool take(const QString& piece) override
            {
                tree.appendOriginal(piece);
                return true;
            }
        } built;
        QVERIFY2(TextFile::stream(scan, built, &error, pieceBytes), context + ": " + error.toUtf8());
        QVERIFY2(built.tree.text() == whole.text, context);
        QVERIFY2(built.tree.lineCount() == whole.text.count(u'\n') + 1, context);
        QString problem;
        QVERIFY2(built.tree.checkConsistency(&problem), context + ": " + problem.toUtf8());
    }
}

enum class Change { Grew, Removed, Replaced, EndingsAtSameTime, NulAtSameTime };
Q_DECLARE_METATYPE(Change)

void tst_TextFile::secondPassNoticesAChangedFile_data()
{
    QTest::addColumn<Change>("change");
    QTest::newRow("grew") << Change::Grew;
    QTest::newRow("removed") << Change::Removed;
    QTest::newRow("replaced by another file") << Change::Replaced;
    // Same size and time stamp (a write within one clock tick): the pieces tell.
    QTest::newRow("other line endings, same instant") << Change::EndingsAtSameTime;
    QTest::newRow("a nul, same instant") << Change::NulAtSameTime;
}

void tst_TextFile::secondPassNoticesAChangedFile()
{
    QFETCH(Change, change);

    const QString path = m_dir.filePath("changing.txt");
    QFile::remove(path);
    QVERIFY(putFile(path, "one\ntwo\n"));
    const TextFileScan scan = TextFile::scan(path, 3);
    QVERIFY2(scan.result.ok, qPrintable(scan.result.error));

    struct stat before;
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &before), 0);
    switch (change) {
    case Change::Grew:
        QVERIFY(putFile(path, "one\ntwo\nthree\n"));
        break;
    case Change::Removed:
        QVERIFY(QFile::remove(path));
        break;
    case Change::Replaced: {
        const QString other = m_dir.filePath("other.txt");
        QVERIFY(putFile(other, "one\ntwo\n"));
        QVERIFY(::rename(QFile::encodeName(other).constData(), QFile::encodeName(path).constData())
                == 0);
        break;
    }
    case Change::EndingsAtSameTime:
    case Change::NulAtSameTime: {
        QVERIFY(putFile(path, change == Change::NulAtSameTime ? BYTES("one\n\0wo\n")
                                                              : BYTES("one\r\ntwo")));
        const struct timespec times[2] = {before.st_atim, before.st_mtim};
        QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
        break;
    }
    }

    QString text, error;
    QVERIFY(!TextFile::stream(scan, [&](const QString& piece) { text += piece; }, &error, 3));
    if (change == Change::Removed)
        QVERIFY(!error.isEmpty());
    else
        QCOMPARE(error, QStringLiteral("The file changed while it was being opened."));
    QVERIFY(!text.contains(QChar(0)));
}

void tst_TextFile::mixedLineEndingsBecomeOne_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<TextFormat::LineEnding>("ending");
    QTest::addColumn<QByteArray>("saved");

    QTest::newRow("most used wins") << BYTES("a\nb\r\nc\r\n") << TextFormat::CRLF
                                    << BYTES("a\r\nb\r\nc\r\n");
    QTest::newRow("tie goes to the first") << BYTES("a\nb\r\n") << TextFormat::LF
                                           << BYTES("a\nb\n");
    QTest::newRow("tie behind a rarer first kind goes to the first met of the tied")
        << BYTES("a\rb\r\nc\r\nd\ne\n") << TextFormat::CRLF
        << BYTES("a\r\nb\r\nc\r\nd\r\ne\r\n");
    QTest::newRow("cr before crlf is two breaks") << BYTES("a\r\r\nb") << TextFormat::CR
                                                  << BYTES("a\r\rb");
}

void tst_TextFile::mixedLineEndingsBecomeOne()
{
    QFETCH(QByteArray, bytes);
    QFETCH(TextFormat::LineEnding, ending);
    QFETCH(QByteArray, saved);

    const QString path = m_dir.filePath("mixed.txt");
    QVERIFY(putFile(path, bytes));
    const TextFileResult read = TextFile::read(path);
    QVERIFY2(read.ok, qPrintable(read.error));
    QVERIFY(read.mixedLineEndings);
    QCOMPARE(read.format.lineEnding, ending);

    TextFormat format = read.format;
    QString error;
    QVERIFY2(TextFile::write(path, read.text, format, &error), qPrintable(error));
    QCOMPARE(fileBytes(path), saved);
}

void tst_TextFile::refusesTextTheAreaWouldChange_data()
{
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("nul in utf8") << BYTES("abc\0def\n");
    QTest::newRow("nul alone") << BYTES("\0");
    // Zero bytes that do not make UTF-16 plain are binary data still.
    QTest::newRow("utf16 without mark, odd length") << BYTES("a\0b\0c");
    QTest::newRow("utf16 without mark, a zero unit") << BYTES("a\0\0\0b\0");
    QTest::newRow("utf16 without mark, a zero unit after the start")
        << QByteArray(TextFile::Utf16SampleBytes, 'a').replace("aa", QByteArray("a\0", 2)) + BYTES("\0\0");
    QTest::newRow("zeros on both sides") << BYTES("a\0b\0\0c\0d");
    QTest::newRow("executable header") << BYTES("\x7F" "ELF\x02\x01\x01\0\0\0\0\0\0\0\0\0\x03\0>\0\x01\0\0\0");
    QTest::newRow("nul in utf16") << BYTES("\xFF\xFE" "a\0\0\0");
    QTest::newRow("paragraph separator") << BYTES("a\xE2\x80\xA9" "b");
    QTest::newRow("noncharacter U+FDD0") << BYTES("a\xEF\xB7\x90" "b");
}

void tst_TextFile::refusesTextTheAreaWouldChange()
{
    QFETCH(QByteArray, bytes);

    const QString path = m_dir.filePath("refused.txt");
    QVERIFY(putFile(path, bytes));
    const TextFileResult read = TextFile::read(path);
    QVERIFY(!read.ok);
    QVERIFY(!read.error.isEmpty());
    QVERIFY(read.text.isEmpty());
}

enum class Unreadable { Folder, Missing, Fifo, Device, TooLarge, NoPermission };
Q_DECLARE_METATYPE(Unreadable)

void tst_TextFile::refusesWhatCannotBeRead_data()
{
    QTest::addColumn<Unreadable>("kind");
    QTest::newRow("folder") << Unreadable::Folder;
    QTest::newRow("missing") << Unreadable::Missing;
    QTest::newRow("fifo") << Unreadable::Fifo;
    QTest::newRow("device") << Unreadable::Device;
    QTest::newRow("too large") << Unreadable::TooLarge;
    QTest::newRow("no permission") << Unreadable::NoPermission;
}

void tst_TextFile::refusesWhatCannotBeRead()
{
    QFETCH(Unreadable, kind);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QString path = dir.filePath("unreadable");
    switch (kind) {
    case Unreadable::Folder:
        QVERIFY(QDir().mkpath(path));
        break;
    case Unreadable::Missing:
        break;
    case Unreadable::Fifo:
        // Opening a FIFO for reading would wait for a writer for ever.
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0644), 0);
        break;
    case Unreadable::Device:
        path = QStringLiteral("/dev/zero");
        if (!QFile::exists(path))
            QSKIP("no /dev/zero on this system");
        break;
    case Unreadable::TooLarge: {
        // A plain start, then a hole (no disk space) past the longest text the
        // editor holds: refused before anything more is read.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.write(QByteArray("plain line\n").repeated(8000)) > 0);
        QVERIFY(file.resize(TextFile::MaxTextLength + 1));
        break;
    }
    case Unreadable::NoPermission:
        RUN_WITHOUT_ROOT();   // root reads a file whatever its permission bits say
        QVERIFY(putFile(path, "secret\n"));
        QVERIFY(QFile::setPermissions(path, QFileDevice::WriteOwner));
        break;
    }

    const TextFileResult read = TextFile::read(path);
    QVERIFY(!read.ok);
    QVERIFY(!read.error.isEmpty());
    QVERIFY(read.text.isEmpty());
}

void tst_TextFile::writesEachFormat_data()
{
    QTest::addColumn<TextFormat::Encoding>("encoding");
    QTest::addColumn<TextFormat::LineEnding>("ending");
    QTest::addColumn<QByteArray>("bytes");

    const TextFormat newDocument;
    QTest::newRow("new document: utf8, lf")
        << newDocument.encoding << newDocument.lineEnding << BYTES("\xC3\xA9\n\xE2\x82\xAC");
    QTest::newRow("utf8 bom, crlf") << TextFormat::Utf8Bom << TextFormat::CRLF
                                    << BYTES("\xEF\xBB\xBF\xC3\xA9\r\n\xE2\x82\xAC");
    QTest::newRow("utf16le, cr") << TextFormat::Utf16LE << TextFormat::CR
                                 << BYTES("\xFF\xFE\xE9\0\r\0\xAC\x20");
    QTest::newRow("utf16be, lf") << TextFormat::Utf16BE << TextFormat::LF
                                 << BYTES("\xFE\xFF\0\xE9\0\n\x20\xAC");
}

// Checked against fixed bytes, not against the reader, so that a mistake made
// the same way in both directions still shows.
void tst_TextFile::writesEachFormat()
{
    QFETCH(TextFormat::Encoding, encoding);
    QFETCH(TextFormat::LineEnding, ending);
    QFETCH(QByteArray, bytes);

    const QString path = m_dir.filePath("format.txt");
    TextFormat format;
    format.encoding = encoding;
    format.lineEnding = ending;
    QString error;
    QVERIFY2(TextFile::write(path, QString::fromUtf8("\xC3\xA9\n\xE2\x82\xAC"), format, &error),
             qPrintable(error));
    QCOMPARE(format.encoding, encoding);
    QCOMPARE(fileBytes(path), bytes);
}

void tst_TextFile::latin1FileTakesUtf8WhenItMust()
{
    const QString path = m_dir.filePath("latin1.txt");
    TextFormat format;
    format.encoding = TextFormat::Latin1;
    format.lineEnding = TextFormat::CRLF;
    QString error, notice;

    QVERIFY2(TextFile::write(path, QString::fromUtf8("caf\xC3\xA9\n"), format, &error, &notice),
             qPrintable(error));
    QCOMPARE(fileBytes(path), BYTES("caf\xE9\r\n"));
    QCOMPARE(format.encoding, TextFormat::Latin1);
    QVERIFY(notice.isEmpty());

    // The user typed a euro sign, which Latin-1 has no byte for.
    const QString typed = QString::fromUtf8("caf\xC3\xA9 5 \xE2\x82\xAC\n");
    QVERIFY2(TextFile::write(path, typed, format, &error, &notice), qPrintable(error));
    QCOMPARE(fileBytes(path), BYTES("caf\xC3\xA9 5 \xE2\x82\xAC\r\n"));
    QCOMPARE(format.encoding, TextFormat::Utf8);
    QCOMPARE(format.lineEnding, TextFormat::CRLF);
    QVERIFY(!notice.isEmpty());

    const TextFileResult again = TextFile::read(path);
    QVERIFY2(again.ok, qPrintable(again.error));
    QCOMPARE(again.format.encoding, TextFormat::Utf8);
    QCOMPARE(again.text, typed);
}

void tst_TextFile::saveKeepsPermissionsAndLinks()
{
    const QString path = m_dir.filePath("kept.txt"), link = m_dir.filePath("link.txt");
    QFile::remove(link);
    QVERIFY(putFile(path, "old\n"));
    QCOMPARE(::chmod(QFile::encodeName(path).constData(), 0750), 0);
    struct stat before;
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &before), 0);

    TextFormat format;
    QString error;
    QVERIFY2(TextFile::write(path, QStringLiteral("new\n"), format, &error), qPrintable(error));
    QCOMPARE(fileBytes(path), QByteArray("new\n"));
    QCOMPARE(modeOf(path), mode_t(0750));
    struct stat after;
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &after), 0);
    QVERIFY2(after.st_ino != before.st_ino, "the file was overwritten in place, not replaced");

    // Saving through a symbolic link writes the file it names and leaves the link.
    QVERIFY(QFile::link(path, link));
    QVERIFY2(TextFile::write(link, QStringLiteral("linked\n"), format, &error), qPrintable(error));
    QVERIFY(QFileInfo(link).isSymLink());
    QCOMPARE(fileBytes(path), QByteArray("linked\n"));
    QCOMPARE(modeOf(path), mode_t(0750));

    // A new file gets the usual permissions, not a temporary file's 0600.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    const QString fresh = m_dir.filePath("fresh.txt");
    QFile::remove(fresh);
    QVERIFY2(TextFile::write(fresh, QStringLiteral("x"), format, &error), qPrintable(error));
    QCOMPARE(modeOf(fresh), mode_t(0666 & ~mask));
}

enum class WriteFailure { ParentIsAFile, FileSizeLimit, ReadOnlyFolder, UnpairedSurrogate };
Q_DECLARE_METATYPE(WriteFailure)

void tst_TextFile::failedWriteKeepsOldFile_data()
{
    QTest::addColumn<WriteFailure>("failure");
    QTest::addColumn<int>("limit");       // file size limit in bytes, for FileSizeLimit
    QTest::addColumn<int>("textBytes");   // length of the text to save
    QTest::addColumn<bool>("withStamp");  // ask for the written file's stamp, as Save does
    const int big = 64 * 1024;
    QTest::newRow("parent is a file") << WriteFailure::ParentIsAFile << 0 << big << false;
    QTest::newRow("disk refuses the bytes") << WriteFailure::FileSizeLimit << 1024 << big << false;
    // Texts that fit in a write buffer reach the disk only when it is flushed.
    QTest::newRow("limit 10, text 11") << WriteFailure::FileSizeLimit << 10 << 11 << false;
    QTest::newRow("limit 100, text 150") << WriteFailure::FileSizeLimit << 100 << 150 << true;
    QTest::newRow("limit 4096, text 4097") << WriteFailure::FileSizeLimit << 4096 << 4097 << true;
    QTest::newRow("limit 4096, text 9000") << WriteFailure::FileSizeLimit << 4096 << 9000 << false;
    QTest::newRow("limit 70000, text 70001") << WriteFailure::FileSizeLimit << 70000 << 70001 << true;
    QTest::newRow("read-only folder") << WriteFailure::ReadOnlyFolder << 0 << big << false;
    QTest::newRow("unpaired surrogate in utf8") << WriteFailure::UnpairedSurrogate << 0 << 3 << false;
}

void tst_TextFile::failedWriteKeepsOldFile()
{
    QFETCH(WriteFailure, failure);
    QFETCH(int, limit);
    QFETCH(int, textBytes);
    QFETCH(bool, withStamp);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString old = dir.filePath("old.txt");
    const QByteArray oldBytes("old text\r\n");
    QVERIFY(putFile(old, oldBytes));

    QString target = old;
    QString text = QString(textBytes, QLatin1Char('n'));
    struct rlimit savedLimit;
    switch (failure) {
    case WriteFailure::ParentIsAFile:
        target = old + "/child.txt";
        break;
    case WriteFailure::FileSizeLimit: {
        // Works for root too: the kernel refuses to grow any file past the limit.
        QCOMPARE(::getrlimit(RLIMIT_FSIZE, &savedLimit), 0);
        struct rlimit small = savedLimit;
        small.rlim_cur = rlim_t(limit);
        std::signal(SIGXFSZ, SIG_IGN);
        QCOMPARE(::setrlimit(RLIMIT_FSIZE, &small), 0);
        break;
    }
    case WriteFailure::ReadOnlyFolder:
        RUN_WITHOUT_ROOT();   // root writes into a folder whatever its permission bits say
        // A new file there cannot be made (the old one would be written in place).
        target = dir.filePath("new.txt");
        QVERIFY(QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        break;
    case WriteFailure::UnpairedSurrogate:
        text = QStringLiteral("a") + QChar(0xD800) + QStringLiteral("b");
        break;
    }

    TextFormat format;
    QString error;
    FileStamp stamp;
    const bool written = TextFile::write(target, text, format, &error, nullptr,
                                         withStamp ? &stamp : nullptr);

    if (failure == WriteFailure::FileSizeLimit) {
        ::setrlimit(RLIMIT_FSIZE, &savedLimit);
        std::signal(SIGXFSZ, SIG_DFL);
    }
    if (failure == WriteFailure::ReadOnlyFolder)
        QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                              | QFileDevice::ExeOwner);

    QVERIFY(!written);
    QVERIFY(!error.isEmpty());
    QCOMPARE(fileBytes(old), oldBytes);
    // No temporary file is left behind.
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList{"old.txt"});
}

void tst_TextFile::piecewiseEncodingMatchesWhole_data()
{
    QTest::addColumn<TextFormat::Encoding>("encoding");
    QTest::addColumn<TextFormat::LineEnding>("ending");
    const std::pair<const char*, TextFormat::Encoding> encodings[] = {
        {"utf8", TextFormat::Utf8},       {"utf8 bom", TextFormat::Utf8Bom},
        {"utf16le", TextFormat::Utf16LE}, {"utf16be", TextFormat::Utf16BE},
        {"latin1", TextFormat::Latin1},
    };
    const std::pair<const char*, TextFormat::LineEnding> endings[] = {
        {"lf", TextFormat::LF}, {"crlf", TextFormat::CRLF}, {"cr", TextFormat::CR}};
    for (const auto& [encodingName, encoding] : encodings)
        for (const auto& [endingName, ending] : endings)
            QTest::addRow("%s, %s", encodingName, endingName) << encoding << ending;
}

// The bytes made piece by piece against encode() of the whole text, for texts cut
// in two at every place (each part as Latin-1 where it fits, and as UTF-16) and cut
// into single units, with blocks small enough to be cut inside a character.
void tst_TextFile::piecewiseEncodingMatchesWhole()
{
    QFETCH(TextFormat::Encoding, encoding);
    QFETCH(TextFormat::LineEnding, ending);
    TextFormat format;
    format.encoding = encoding;
    format.lineEnding = ending;

    const QString pair = QString::fromUtf8("\xF0\x9F\x98\x80");
    const QList<QString> texts = {
        QString(),
        QStringLiteral("one\ntwo\n"),
        QStringLiteral("\n\na\n"),
        QStringLiteral("a\r\nb\rc\n\r"),   // breaks the area never holds still become one each
        QStringLiteral("\r\r\n\n"),
        QString::fromUtf8("caf\xC3\xA9 \xC3\xBF\xC2\x80\n"),
        QString::fromUtf8("\xE2\x82\xAC\n") + pair + QStringLiteral("x\n") + pair,
        QStringLiteral("a") + QChar(0xD800),   // a lone high surrogate at the end
        QStringLiteral("a") + QChar(0xD800) + QStringLiteral("b\n"),
        QChar(0xD800) + QStringLiteral("\r\n") + QChar(0xDC00),
        QStringLiteral("x") + QChar(0xDC00) + QChar(0xD800),
        QString(70, QLatin1Char('y')) + QStringLiteral("\r\n") + QString(30, QChar(0xE9)),
    };
    const qsizetype blockSizes[] = {TextFile::PieceBytes, 5};
    auto fits = [](QStringView text) {
        for (const QChar c : text)
            if (c.unicode() > 0xFF)
                return false;
        return true;
    };
    struct Encoded {
        QByteArray bytes;
        bool ok = false;
        bool blocksRight = true;
    };
    auto piecewise = [&](const QList<QString>& pieces, bool asLatin1, qsizetype block) {
        Encoded out;
        QList<QByteArray> blocks;
        TextEncoder encoder(format, [&blocks](QByteArrayView b) {
            blocks << b.toByteArray();
            return true;
        }, block);
        for (const QString& piece : pieces) {
            if (asLatin1 && fits(piece)) {
                const QByteArray latin1 = piece.toLatin1();
                encoder.take(QLatin1StringView(latin1));
            } else {
                encoder.take(QStringView(piece));
            }
        }
        encoder.finish();
        out.ok = encoder.encoded();
        // Blocks of the size asked for, the last one shorter (one empty for no bytes).
        for (qsizetype i = 0; i < blocks.size(); ++i) {
            const bool last = i + 1 == blocks.size();
            out.blocksRight = out.blocksRight
                              && (last ? blocks[i].size() <= block && (blocks[i].size() > 0 || i == 0)
                                       : blocks[i].size() == block);
            out.bytes += blocks[i];
        }
        out.blocksRight = out.blocksRight && !blocks.isEmpty();
        return out;
    };
    auto describe = [](const QString& text) {
        QString units;
        for (const QChar c : text)
            units += QString::number(c.unicode(), 16) + QLatin1Char(' ');
        return units;
    };

    for (const QString& text : texts) {
        bool ok = false;
        const QByteArray whole = TextFile::encode(text, format, &ok);
        for (const QList<QString>& pieces : cutsOf(text)) {
            for (const bool asLatin1 : {false, true}) {
                for (const qsizetype block : blockSizes) {
                    const Encoded got = piecewise(pieces, asLatin1, block);
                    const QString where = QStringLiteral("text %1, pieces %2, %3, blocks of %4")
                                              .arg(describe(text))
                                              .arg(pieces.size() == 2 ? QString::number(pieces[0].size())
                                                                      : QStringLiteral("of one unit"))
                                              .arg(asLatin1 ? "Latin-1 where it fits" : "UTF-16")
                                              .arg(block);
                    QVERIFY2(got.bytes == whole, qPrintable(where + QStringLiteral(": bytes differ")));
                    QVERIFY2(got.ok == ok, qPrintable(where + QStringLiteral(": encoded differs")));
                    QVERIFY2(got.blocksRight, qPrintable(where + QStringLiteral(": blocks cut wrong")));
                }
            }
        }
    }
}

// Save keeps the stamp of the file it wrote, with a digest of its bytes when its time
// is unsettled (always, just after the write): taken from the blocks as they were
// written, it must be the digest of the file as read back, over several blocks.
void tst_TextFile::stampOfAWriteMatchesTheFile()
{
    const QString path = m_dir.filePath("stamped.txt");
    QString text;
    for (int line = 0; text.size() < 2 * TextFile::PieceBytes + 1000; ++line)
        text += QStringLiteral("line %1 with \u00e9 and \u20ac\n").arg(line);
    TextFormat format;
    format.lineEnding = TextFormat::CRLF;
    QString error;
    FileStamp written;
    const TextFile::TextSource source = [&text](TextPieceSink& sink) {
        for (qsizetype at = 0; at < text.size(); at += 1000) {
            if (!sink.take(QStringView(text).mid(at, 1000)))
                return false;
        }
        return true;
    };
    QVERIFY2(TextFile::write(path, source, format, &error, nullptr, &written), qPrintable(error));
    QCOMPARE(fileBytes(path), TextFile::encode(text, format));
    const FileStamp onDisk = TextFile::stamp(path);
    QVERIFY(written.hasDigest);
    QVERIFY(onDisk.hasDigest);
    QCOMPARE(written.digest, onDisk.digest);
    QCOMPARE(written.size, onDisk.size);
    QCOMPARE(TextFile::changeSince(path, written), TextFile::Change::None);
}

enum class Memory { Plenty, Unknown, TooLittle, TooLittleOnceCounted };
Q_DECLARE_METATYPE(Memory)

void tst_TextFile::refusesWhatMemoryCannotHold_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<Memory>("memory");

    const QByteArray plain = QByteArray("a plain line of text\n").repeated(20000);
    const QByteArray latin1 = QByteArray("caf\xE9 au lait\r\n").repeated(20000);
    // UTF-16 holds half a character a byte; line breaks alone need three bytes a
    // character in the text area, which only the first pass finds out.
    const QByteArray breaks = utf16(QString(60000, u'\n'), true);
    QTest::newRow("plain, plenty") << plain << Memory::Plenty;
    QTest::newRow("plain, unknown") << plain << Memory::Unknown;
    QTest::newRow("plain, too little") << plain << Memory::TooLittle;
    QTest::newRow("latin1 crlf, plenty") << latin1 << Memory::Plenty;
    QTest::newRow("latin1 crlf, too little") << latin1 << Memory::TooLittle;
    QTest::newRow("utf16 breaks, plenty") << breaks << Memory::Plenty;
    QTest::newRow("utf16 breaks, too little once counted") << breaks << Memory::TooLittleOnceCounted;
}

// A file is refused only when the memory available cannot hold its text, with
// a message that says so and the figures; before reading where its size tells.
void tst_TextFile::refusesWhatMemoryCannotHold()
{
    QFETCH(QByteArray, bytes);
    QFETCH(Memory, memory);

    const QString path = m_dir.filePath("memory.txt");
    QVERIFY(putFile(path, bytes));
    const TextFileResult expected = TextFile::read(path);
    QVERIFY2(expected.ok, qPrintable(expected.error));
    const qint64 lineFeeds = expected.text.count(u'\n');
    const qint64 needed = TextFile::memoryNeeded(expected.text.size(), lineFeeds);

    qint64 available = 0;
    switch (memory) {
    case Memory::Plenty:
        available = needed + 4096;
        break;
    case Memory::Unknown:
        available = -1;
        break;
    case Memory::TooLittle:
        available = bytes.size() / 4;
        break;
    case Memory::TooLittleOnceCounted:
        // More than the file's size, less than its line breaks take.
        available = bytes.size() + 1000;
        QVERIFY(available < needed);
        break;
    }
    int asked = 0;
    TextFile::setMemoryProbe([&] { return ++asked, available; });
    const auto restore = qScopeGuard([] { TextFile::setMemoryProbe({}); });

    const TextFileScan scan = TextFile::scan(path, 4096, 4096);
    QVERIFY(asked > 0);
    if (memory == Memory::Plenty || memory == Memory::Unknown) {
        QVERIFY2(scan.result.ok, qPrintable(scan.result.error));
        return;
    }
    QVERIFY(!scan.result.ok);
    QVERIFY2(scan.result.error.startsWith(
                 QStringLiteral("The file is too large to open: its text needs about ")),
             qPrintable(scan.result.error));
    QVERIFY2(scan.result.error.endsWith(
                 QStringLiteral("of memory, and only %1 is available.")
                     .arg(QLocale::c().formattedDataSize(available, 1))),
             qPrintable(scan.result.error));
    if (memory == Memory::TooLittle)
        QVERIFY(scan.prefix.isEmpty());   // refused before reading
    QCOMPARE(TextFile::memoryRefusal(3 * (qint64(1) << 30), qint64(1) << 30),
             QStringLiteral("The file is too large to open: its text needs about 3.0 GiB of "
                            "memory, and only 1.0 GiB is available."));
    QVERIFY(TextFile::memoryRefusal(1000, 1000).isEmpty());
    QVERIFY(TextFile::memoryRefusal(1000, -1).isEmpty());
}

// A text longer than the gibibyte files were once limited to: its plain start
// is kept as read, and the whole of it ends up in a piece tree.
void tst_TextFile::opensATextOverOneGibibyte()
{
#if defined(__SANITIZE_ADDRESS__)
    QSKIP("a gigabyte under the address sanitizer's shadow memory is too heavy for the "
          "test machines; the debug build runs it");
#endif
    const qint64 size = (qint64(1) << 30) + (qint64(64) << 20);   // 1.0625 GiB
    const qint64 available = TextFile::availableMemory();
    if (available >= 0 && available < 2 * size)
        QSKIP("not enough memory free on this machine for a text of a gigabyte");
    QStorageInfo disk(m_dir.path());
    if (disk.bytesAvailable() < 2 * size)
        QSKIP("not enough disk free on this machine for a file of a gigabyte");

    const QString path = m_dir.filePath("big.txt");
    const QByteArray line = QByteArray("0123456789 abcdefghijklmnopqrstuvwxyz ").repeated(2) + "end\n";
    QCOMPARE(line.size(), 80);
    {
        const QByteArray block = line.repeated((1 << 20) / 80 * 8);
        QFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly));
        qint64 written = 0;
        while (written + block.size() <= size)
            written += out.write(block);
        while (written + line.size() <= size)
            written += out.write(line);
        written += out.write(line.left(int(size - written)));   // ends without a break
        QCOMPARE(written, size);
    }
    const auto remove = qScopeGuard([&path] { QFile::remove(path); });

    const TextFileScan scan = TextFile::scan(path);
    QVERIFY2(scan.result.ok, qPrintable(scan.result.error));
    QCOMPARE(scan.textLength, size);
    QCOMPARE(scan.prefixBytes, size);
    class Tree : public TextLoadSink
    {
    public:
        PieceTree tree;
        int decoded = 0;
        bool takeLatin1(const QByteArray& block) override
        {
            tree.appendOriginalLatin1(block);
            return true;
        }
        bool take(const QString& piece) override
        {
            ++decoded;
            tree.appendOriginal(piece);
            return true;
        }
    } built;
    QString error;
    QVERIFY2(TextFile::stream(scan, built, &error), qPrintable(error));
    QCOMPARE(built.decoded, 0);
    QCOMPARE(built.tree.length(), size);
    const qint64 lines = size / 80 + 1;
    QCOMPARE(built.tree.lineCount(), lines);
    for (const qint64 at : {qint64(0), lines / 2, lines - 2})
        QCOMPARE(built.tree.text(built.tree.lineStart(at), 80), QString::fromLatin1(line));
    QCOMPARE(built.tree.text(built.tree.lineStart(lines - 1), 100),
             QString::fromLatin1(line.left(int(size % 80))));
    // A byte a character, a little more for the line breaks' offsets.
    QVERIFY(built.tree.memoryUsage() < size + size / 20);
}

// Blocks big enough to be read on two threads come out in order, up to the first
// that is not plain, whichever thread read them.
void tst_TextFile::keepsAPlainStartReadOnTwoThreads()
{
    const qint64 block = 64 * 1024;
    QByteArray bytes;
    for (int line = 0; bytes.size() < 9 * block + 100; ++line)
        bytes += "line " + QByteArray::number(line) + " of the plain start\n";
    bytes.truncate(9 * block + 100);
    bytes += "caf\xC3\xA9\n";   // in the tenth block
    bytes += QByteArray("and plain again\n").repeated(10000);
    const QString path = m_dir.filePath("threads.txt");
    QVERIFY(putFile(path, bytes));

    const TextFileScan scan = TextFile::scan(path, TextFile::PieceBytes, block);
    QVERIFY2(scan.result.ok, qPrintable(scan.result.error));
    QCOMPARE(scan.prefix.size(), 9);
    QCOMPARE(scan.prefixBytes, 9 * block);
    QCOMPARE(scan.prefix.join(), bytes.left(9 * block));
    QCOMPARE(scan.prefixLineFeeds, qint64(bytes.left(9 * block).count('\n')));
    QString text, error;
    QVERIFY2(TextFile::stream(scan, [&](const QString& piece) { text += piece; }, &error),
             qPrintable(error));
    QCOMPARE(text, QString::fromUtf8(bytes));
}

void tst_TextFile::handsEachPlainBlockOverAsItIsRead_data()
{
    QTest::addColumn<qint64>("block");
    QTest::newRow("blocks of 64 KiB") << qint64(64 * 1024);
    QTest::newRow("blocks of 4 MiB, on large pages") << qint64(4 * 1024 * 1024);
}

// The hooks see every plain block and nothing after the first that is not:
// prepared on a reader's thread, then taken on the caller's, in order, each with
// what was prepared of it, before progress hears of it. The blocks kept are the
// file's bytes, whatever memory they were read into.
void tst_TextFile::handsEachPlainBlockOverAsItIsRead()
{
    QFETCH(qint64, block);
    QByteArray bytes;
    for (int line = 0; bytes.size() < 2 * block + block / 2; ++line)
        bytes += "line " + QByteArray::number(line) + " of the plain start\n";
    bytes.truncate(2 * block + block / 2);
    bytes += "caf\xC3\xA9\n";   // in the third block
    bytes += QByteArray("and plain again\n").repeated(int(block / 8));
    const QString path = m_dir.filePath("hooks.txt");
    QVERIFY(putFile(path, bytes));

    struct Prepared {
        QByteArray block;
        std::thread::id thread;
    };
    QList<QByteArray> taken;
    qint64 reported = 0;
    bool inOrder = true;
    AsciiBlocks::Hooks hooks;
    hooks.prepare = [](const QByteArray& read) -> std::shared_ptr<void> {
        return std::make_shared<Prepared>(Prepared {read, std::this_thread::get_id()});
    };
    hooks.taken = [&](const QByteArray& read, const std::shared_ptr<void>& prepared) {
        const auto* made = static_cast<const Prepared*>(prepared.get());
        // One core reads on the caller's thread.
        const bool readersRan = made && (std::thread::hardware_concurrency() < 2
                                         || made->thread != std::this_thread::get_id());
        inOrder = inOrder && made && made->block == read && readersRan
                  && reported == qint64(taken.size()) * block;
        taken << read;
    };
    const TextFileScan scan = TextFile::scan(path, TextFile::PieceBytes, block, [&](qint64 done) {
        reported = done;
        return true;
    }, hooks);
    QVERIFY2(scan.result.ok, qPrintable(scan.result.error));
    QVERIFY(inOrder);
    QCOMPARE(taken.size(), 2);
    QCOMPARE(scan.prefix.size(), 2);
    QVERIFY(taken.join() == bytes.left(2 * block));
    QVERIFY(scan.prefix.join() == bytes.left(2 * block));
    QString text, error;
    QVERIFY2(TextFile::stream(scan, [&](const QString& piece) { text += piece; }, &error),
             qPrintable(error));
    QVERIFY(text == QString::fromUtf8(bytes));
}

void tst_TextFile::stopsWhenAskedTo_data()
{
    QTest::addColumn<int>("stopAt");   // the progress report that answers false; 0 for none
    QTest::addColumn<bool>("sinkStops");
    QTest::newRow("in the plain start") << 1 << false;
    QTest::newRow("after it") << 30 << false;
    QTest::newRow("the sink, at a kept block") << 0 << true;
}

// Cancelling stops either pass where it is: the scan is then neither ok nor
// refused and keeps nothing; a stopped stream is false without an error.
void tst_TextFile::stopsWhenAskedTo()
{
    QFETCH(int, stopAt);
    QFETCH(bool, sinkStops);

    const QString path = m_dir.filePath("cancelled.txt");
    QVERIFY(putFile(path, QByteArray("plain line\n").repeated(2000) + QByteArray("crlf\r\n").repeated(2000)));
    int reports = 0;
    qint64 last = -1;
    const TextFileScan scan = TextFile::scan(path, 1024, 1024, [&](qint64 bytes) {
        const bool forward = bytes >= last;
        last = bytes;
        return forward && ++reports != stopAt;
    });
    if (stopAt > 0) {
        QCOMPARE(reports, stopAt);
        QVERIFY(scan.stopped);
        QVERIFY(!scan.result.ok);
        QVERIFY(scan.result.error.isEmpty());
        QVERIFY(scan.prefix.isEmpty());
        return;
    }
    QVERIFY2(scan.result.ok, qPrintable(scan.result.error));
    QVERIFY(!scan.stopped);
    QCOMPARE(scan.prefixBytes, qint64(21 * 1024));   // whole blocks of plain lines
    QVERIFY(reports > 21);

    class Stopping : public TextLoadSink
    {
    public:
        int blocks = 0;
        bool takeLatin1(const QByteArray&) override { return ++blocks < 2; }
        bool take(const QString&) override { return true; }
    } sink;
    QString error = QStringLiteral("not touched");
    QVERIFY(sinkStops);
    QVERIFY(!TextFile::stream(scan, sink, &error));
    QCOMPARE(sink.blocks, 2);
    QVERIFY(error.isEmpty());
}

QTEST_GUILESS_MAIN(tst_TextFile)
#include "tst_textfile.moc"
