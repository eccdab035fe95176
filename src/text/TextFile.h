// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "text/AsciiBlocks.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringEncoder>
#include <QStringView>
#include <QtGlobal>

#include <functional>


// How a text file is stored on disk: its character encoding and its line ending.
// Remembered at Open so that Save writes the file back the way it was found.
struct TextFormat {
    enum Encoding { Utf8, Utf8Bom, Utf16LE, Utf16BE, Latin1 };
    enum LineEnding { LF, CRLF, CR };

    Encoding encoding = Utf8;
    LineEnding lineEnding = LF;
    // For UTF-16: whether the file begins with a byte-order mark. Without one it
    // was recognised by its bytes, and is written back without one.
    bool utf16Mark = true;
};

// What reading a file gave: either ok with the text (line breaks as "\n") and the
// format to save it back in, or not ok with a short message for a person and no text.
struct TextFileResult {
    bool ok = false;
    QString text;
    TextFormat format;
    QString error;
    // The file used more than one kind of line ending; saving writes them all as
    // format.lineEnding, so such a file does not come back byte for byte.
    bool mixedLineEndings = false;
};

// What the first pass through a file found (TextFile::scan), and what the second
// pass (TextFile::stream) must find again: the same file, the same bytes.
struct TextFileScan {
    TextFileResult result;   // as read() gives it, but never with the text
    QString path;
    qint64 bytes = 0;        // read in the first pass
    qint64 textLength = 0;   // UTF-16 units of the text, line breaks as "\n"
    qint64 endings[3] = {0, 0, 0};   // line endings of each kind (TextFormat::LineEnding)
    // The file's first bytes as the first pass read them, when they are plain ASCII
    // with "\n" breaks alone: kept, not read again, and their own text (Latin-1).
    QList<QByteArray> prefix;
    qint64 prefixBytes = 0;
    qint64 prefixLineFeeds = 0;
    // progress answered false: nothing more was read, and result says nothing.
    bool stopped = false;
    // The file as it was scanned, so that the second pass knows it read the same one.
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = 0;
    qint64 modifiedNs = 0;
};

// Takes a text piece by piece, line breaks as "\n", in whichever form the piece is
// stored: Latin-1 when all its characters fit in one byte, else UTF-16. Each call
// answers false once taking more is pointless (the write failed), so the giver can stop.
class TextPieceSink
{
public:
    virtual ~TextPieceSink() = default;
    virtual bool take(QLatin1StringView piece) = 0;
    virtual bool take(QStringView piece) = 0;
};

// Takes the text of a file being read (TextFile::stream): blocks of bytes that are
// their own text, one Latin-1 character a byte, to keep as they are, and decoded
// pieces, both with line breaks as "\n", in order. Each answers false to stop
// the reading (a person cancelled it).
class TextLoadSink
{
public:
    virtual ~TextLoadSink() = default;
    virtual bool takeLatin1(const QByteArray& block) = 0;
    virtual bool take(const QString& piece) = 0;
};

// Encodes a text handed over piece by piece into the bytes of a file in a format,
// exactly as TextFile::encode does the whole text at once, wherever the pieces are
// cut (between a CR and its LF, inside a surrogate pair). The bytes go to out in
// blocks of blockBytes, the last one shorter (an empty text one empty block), so
// that nothing but a block is ever held. out answers false to stop.
class TextEncoder : public TextPieceSink
{
public:
    using ByteSink = std::function<bool(QByteArrayView block)>;
    TextEncoder(const TextFormat& format, ByteSink out, qsizetype blockBytes);

    bool take(QLatin1StringView piece) override;
    bool take(QStringView piece) override;
    // Hands over the last block. Answers what out answered.
    bool finish();

    // Whether every character so far fitted the encoding (as encode()'s *ok).
    bool encoded() const;
    // Bytes made so far, the byte-order mark included.
    qint64 bytes() const { return m_total + m_fill; }

private:
    void append(const char* data, qsizetype size);
    void latin1Run(const uchar* data, qsizetype size);
    void unitsRun(const char16_t* data, qsizetype size);
    void encodeUnits(const char16_t* data, qsizetype size);
    void lineBreak();
    void dropCarry();
    bool flush();

    TextFormat m_format;
    ByteSink m_out;
    QByteArray m_block;
    qsizetype m_fill = 0;
    qint64 m_total = 0;      // bytes handed to out
    bool m_handed = false;   // a block went out
    bool m_failed = false;   // out answered false
    bool m_unfit = false;    // a character did not fit a Latin-1 file
    bool m_skipLf = false;   // the last unit was a CR: a LF next belongs to it
    char16_t m_carry = 0;    // a high surrogate waiting for its low half
    QStringEncoder m_encoder;
    QByteArray m_scratch;
};

// A file on disk as a window last read or wrote it, so that a later Save can tell
// whether another program changed, replaced or removed it meanwhile. A file whose
// modification time lies within a clock tick of the moment it was stamped could
// be written again without that time moving; for such a file the stamp also keeps
// a digest of its bytes.
struct FileStamp {
    enum State {
        Unknown,   // not looked at, or the file could not be examined
        Absent,    // no file there
        Present,
    };
    State state = Unknown;
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = 0;
    qint64 modifiedNs = 0;
    bool hasDigest = false;
    quint64 digest = 0;
};

// The file layer behind Open and Save: turns the bytes of a file into the text the
// text area holds and back, without losing a byte on the way. It holds no state;
// the caller keeps the TextFormat of each document between Open and Save.
//
// A file it cannot hand back unchanged is refused at Open rather than damaged at
// Save: binary data (NUL), characters the text area turns into paragraph breaks,
// anything that is not a regular file, a text longer than MaxTextLength, and a
// text the memory available cannot hold.
class TextFile
{
public:
    // The longest text the editor holds, in UTF-16 units: the field's interface
    // counts offsets in int. Open refuses longer files, and no edit (typing,
    // paste, drop, Replace, restore) may grow a text past it, so Save can always
    // write what the window holds.
    static constexpr qint64 MaxTextLength = 0x7FFFFFFF;
    // MaxTextLength, or the smaller limit a test put in its place: every check of
    // a text's length asks this.
    static qint64 textLimit();
    // For tests, which cannot make texts of 2^31 characters: 0 puts MaxTextLength back.
    static void setTextLimit(qint64 limit);
    // "... would make the text N characters long, and the editor holds at most M."
    static QString tooLongText(qint64 units);

    // What one piece of a file read in pieces holds, in bytes: enough to keep the
    // calls cheap, little next to the text a big file becomes.
    static constexpr qint64 PieceBytes = qint64(1) << 20;   // 1 MiB
    // What one block of a file's plain ASCII start holds: read with one call and
    // kept as the text's own storage (see AsciiBlocks).
    static constexpr qint64 BlockBytes = qint64(16) << 20;   // 16 MiB

    // The memory, in bytes, that a text of units UTF-16 units with lineFeeds line
    // breaks takes at the least in the text area (one byte a character).
    static qint64 memoryNeeded(qint64 units, qint64 lineFeeds);
    // The memory the system can still give without swapping (MemAvailable), or
    // -1 when it does not say. Tests put a probe of their own in its place
    // (an empty one puts the system's back).
    using MemoryProbe = std::function<qint64()>;
    static qint64 availableMemory();
    static void setMemoryProbe(const MemoryProbe& probe);
    // Why a text needing needed bytes cannot be opened with available bytes free
    // (-1: unknown, taken as enough); empty when it can.
    static QString memoryRefusal(qint64 needed, qint64 available);

    // Reads and decodes the whole file at path (scan and stream, gathered):
    // the encoding from the byte-order mark, else UTF-16 where the start of the
    // file plainly is (see looksLikeUtf16), else UTF-8 if the bytes are valid
    // UTF-8, else Latin-1, which always writes back the same bytes.
    static TextFileResult read(const QString& path);

    // read() in two passes that never hold more than a piece of the file's bytes
    // or text besides the text itself. scan() reads the file through, decides its
    // encoding and line ending and refuses what read() refuses, before reading
    // when it can (a file too big for the memory available). It keeps the
    // file's plain ASCII start (in blocks of blockBytes), which is the text's own,
    // and nothing else of it. stream() then hands that start to sink and reads the
    // rest again, handing its text, line breaks as "\n", piece by piece; together
    // the pieces are read()'s text. A file that changed between the passes (or
    // during the second) makes stream() stop, false with *error set; pieces
    // already handed over are then not the file's text. A sink that answers false
    // stops it too, false with *error empty. progress, if given, hears how many
    // bytes of the file scan() has read, and answers false to stop it (the scan
    // is then stopped, and not ok).
    using TextSink = std::function<void(const QString& piece)>;
    using Progress = std::function<bool(qint64 bytes)>;
    // hooks, if given, see each block of the plain start as it is read (see
    // AsciiBlocks::Hooks): a caller can build its text, and show it, as they come.
    static TextFileScan scan(const QString& path, qint64 pieceBytes = PieceBytes,
                             qint64 blockBytes = BlockBytes, const Progress& progress = {},
                             const AsciiBlocks::Hooks& hooks = {});
    static bool stream(const TextFileScan& scan, TextLoadSink& sink, QString* error,
                       qint64 pieceBytes = PieceBytes);
    // The same, the blocks decoded into pieces too.
    static bool stream(const TextFileScan& scan, const TextSink& sink, QString* error,
                       qint64 pieceBytes = PieceBytes);

    // Writes text (line breaks as "\n") to path in format, changing nothing of the
    // file but its bytes (owner, mode, attributes and links stay; see FileReplacer).
    // Text that a Latin-1 file cannot hold is written as UTF-8 instead: format is
    // updated and *notice says so. On failure (including text UTF-8 cannot hold:
    // unpaired surrogates) the old file is left whole or put back, false is returned
    // and *error says why (and, when the file was being written in place, where a
    // copy of its old bytes is kept).
    // Only a regular file is written over: a folder, device or FIFO at path is refused.
    // *written, if given, gets the stamp of the file as this write left it, also
    // after a failure that put the old bytes back (else it is left as it was).
    static bool write(const QString& path, const QString& text, TextFormat& format,
                      QString* error, QString* notice = nullptr, FileStamp* written = nullptr);
    // The same for a text read piece by piece: source hands the whole text to the
    // sink it is given, each time it is called (a Latin-1 file's text is read once
    // to see whether it fits before it is written), and answers whether it got to
    // the end. Neither the text nor its bytes are ever held whole.
    // units, when not negative, is the text's length: a source that hands more or
    // fewer units fails the write, and the old file stays, rather than a shorter
    // file taking its place. Whatever the source, the new file takes the old one's
    // place only once it holds every byte the text encoded to.
    using TextSource = std::function<bool(TextPieceSink& sink)>;
    static bool write(const QString& path, const TextSource& source, TextFormat& format,
                      QString* error, QString* notice = nullptr, FileStamp* written = nullptr,
                      qint64 units = -1);

    // The bytes of text (line breaks as "\n") in format, as write() stores them when
    // the encoding can hold the text. *ok, if given, is false when it cannot: then
    // the bytes hold stand-ins for what did not fit and must not be saved.
    static QByteArray encode(const QString& text, const TextFormat& format, bool* ok = nullptr);

    // How long after its last modification a file's time stamp may still fail to
    // show a further change: the coarsest clock a Linux file system keeps (FAT's
    // 2 s), with room for a clock that is a little off.
    static constexpr qint64 UnsettledNs = qint64(3) * 1000 * 1000 * 1000;

    // The stamp of what is at path now (following symbolic links). Absent when
    // nothing is there; Unknown when it cannot be examined.
    static FileStamp stamp(const QString& path);
    // The stamp of the file as scan() found it, with a digest of its bytes if its
    // time is unsettled and the file is still the one scanned.
    static FileStamp stamp(const TextFileScan& scan);

    // How much of a file's start tells whether it is UTF-16 without a byte-order mark.
    static constexpr qsizetype Utf16SampleBytes = 512;
    // Whether a file of fileSize bytes that starts with start (without a
    // byte-order mark) is plainly UTF-16, and of which byte order (*encoding):
    // its size is a whole number of units, none of the units in the first
    // Utf16SampleBytes is zero (that would be binary data), and more than half
    // of them are characters below U+0100, a zero byte beside one that is not,
    // the zero always on the same side. UTF-8 and Latin-1 text hold no zero
    // bytes, so no file that opened before is taken for UTF-16 now.
    static bool looksLikeUtf16(QByteArrayView start, qint64 fileSize, TextFormat::Encoding* encoding);

    // Whether path names no file yet but a file could be made there: nothing at
    // path (not even a dangling symbolic link) and a folder where its folder should be.
    static bool canCreate(const QString& path);

    // What became of the file at path since stamp was taken.
    enum class Change { None, Changed, Removed };
    static Change changeSince(const QString& path, const FileStamp& stamp);

};
