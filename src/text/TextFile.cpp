// SPDX-License-Identifier: GPL-3.0-or-later
#include "text/TextFile.h"

#include "text/FileReplacer.h"

#include "text/AsciiBlocks.h"

#include <QByteArrayView>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QStringDecoder>
#include <QStringEncoder>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr char Utf8Bom[] = "\xEF\xBB\xBF";
constexpr char Utf16LEBom[] = "\xFF\xFE";
constexpr char Utf16BEBom[] = "\xFE\xFF";

QString tr(const char* text)
{
    return QCoreApplication::translate("TextFile", text);
}

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

QString openError(int error)
{
    switch (error) {
    case ENOENT:
    case ENOTDIR:
        return tr("The file does not exist.");
    case EACCES:
    case EPERM:
        return tr("You do not have permission to read the file.");
    default:
        return tr("The file could not be opened: %1.").arg(systemError(error));
    }
}

QString tooLongError(qint64 units)
{
    return tr("The file is too large to open: its text has %1 characters, and the editor "
              "holds at most %2.")
        .arg(QLocale::c().toString(units), QLocale::c().toString(TextFile::textLimit()));
}

qint64& textLimitHeld()
{
    static qint64 limit = TextFile::MaxTextLength;
    return limit;
}

// Only a regular file can be read whole without blocking (a FIFO, a terminal)
// or running on for ever (/dev/zero).
QString notRegularError(const struct stat& st)
{
    if (S_ISDIR(st.st_mode))
        return tr("This is a folder, not a file.");
    return tr("This is not a regular file (it may be a device or a pipe).");
}

// Opens the regular file at path for reading into *fd (with its status in *st),
// or returns a message. The type is checked before opening, so that devices are
// never opened, and again on the open descriptor, so that a path swapped in
// between cannot slip through. O_NONBLOCK keeps even that swap from blocking on a FIFO.
QString openRegular(const QString& path, int* fd, struct stat* st)
{
    const QByteArray native = QFile::encodeName(path);
    if (native.isEmpty() || ::stat(native.constData(), st) != 0)
        return openError(native.isEmpty() ? ENOENT : errno);
    if (!S_ISREG(st->st_mode))
        return notRegularError(*st);

    *fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (*fd < 0)
        return openError(errno);
    QString message;
    if (::fstat(*fd, st) != 0)
        message = tr("The file could not be read: %1.").arg(systemError(errno));
    else if (!S_ISREG(st->st_mode))
        message = notRegularError(*st);
    if (!message.isEmpty()) {
        ::close(*fd);
        *fd = -1;
    }
    return message;
}

enum class Refusal { None, Nul, Separator };

struct EndingCensus {
    qsizetype count[3] = {0, 0, 0};   // indexed by TextFormat::LineEnding
    int order[3] = {0, 0, 0};          // the kinds met, in the order first met
    int kinds = 0;                     // how many of order are set

    void note(TextFormat::LineEnding ending)
    {
        if (count[ending]++ == 0)
            order[kinds++] = ending;
    }
};


// A file with one kind of ending is written back with it. A file that mixes kinds
// cannot be, since the text area keeps only "\n": it gets the kind it uses most,
// the first one met on a tie, which changes the fewest bytes.
TextFormat::LineEnding chooseLineEnding(const EndingCensus& census)
{
    if (census.kinds == 0)
        return TextFormat::LF;
    // Looked at in the order met, so that of kinds used equally often the first
    // met wins, also when it is not the very first ending of the file.
    int best = census.order[0];
    for (int i = 1; i < census.kinds; ++i) {
        if (census.count[census.order[i]] > census.count[best])
            best = census.order[i];
    }
    return TextFormat::LineEnding(best);
}

// The pieces of a file read in pieces, made into the text area's text: line
// endings become "\n" and are counted, and what the area cannot hold as it is is
// noted: NUL, and U+2029, U+FDD0 and U+FDD1, which the text area turns into
// paragraph breaks. (Form feed, vertical tab, U+2028 and the no-break space
// survive when the text is taken back with StyledEditField::Text.) A "\r" that
// ends a piece stands for a line break at once; a "\n" that starts the next
// piece belongs to it.
class PieceNormaliser
{
public:
    EndingCensus census;
    Refusal refusal = Refusal::None;   // the first one met
    bool nul = false;                  // a NUL was met, first or not
    qint64 length = 0;                 // of the text made so far

    // The text so far is units of plain text holding lineFeeds "\n" and no other break.
    void seed(qint64 units, qint64 lineFeeds)
    {
        length = units;
        if (lineFeeds > 0) {
            census.note(TextFormat::LF);
            census.count[TextFormat::LF] = qsizetype(lineFeeds);
        }
    }

    // Rewrites piece in place; false once a refusal is met (the piece is then
    // cut there).
    bool take(QString& piece)
    {
        const qsizetype size = piece.size();
        if (size == 0)
            return true;
        char16_t* buf = reinterpret_cast<char16_t*>(piece.data());
        qsizetype i = 0, out = 0;
        if (m_pendingCr) {
            m_pendingCr = false;
            if (buf[0] == u'\n') {
                census.note(TextFormat::CRLF);
                i = 1;
            } else {
                census.note(TextFormat::CR);
            }
        }
        bool clean = true;
        for (; i < size; ++i) {
            const char16_t c = buf[i];
            if (c <= u'\r') {
                if (c == u'\n') {
                    census.note(TextFormat::LF);
                } else if (c == u'\r') {
                    if (i + 1 == size) {
                        m_pendingCr = true;
                    } else if (buf[i + 1] == u'\n') {
                        ++i;
                        census.note(TextFormat::CRLF);
                    } else {
                        census.note(TextFormat::CR);
                    }
                    buf[out++] = u'\n';
                    continue;
                } else if (c == 0) {
                    nul = true;
                    refuse(Refusal::Nul);
                    clean = false;
                    break;
                }
            } else if (c == 0x2029 || c == 0xFDD0 || c == 0xFDD1) {
                refuse(Refusal::Separator);
                clean = false;
                break;
            }
            buf[out++] = c;
        }
        piece.truncate(out);
        length += out;
        return clean;
    }

    // The end of the text: a "\r" that ended the last piece was a line ending of its own.
    void finish()
    {
        if (m_pendingCr)
            census.note(TextFormat::CR);
        m_pendingCr = false;
    }

private:
    void refuse(Refusal kind)
    {
        if (refusal == Refusal::None)
            refusal = kind;
    }

    bool m_pendingCr = false;
};

// How one pass through a file ended.
enum class PassEnd { Done, NotThisEncoding, Stopped, ReadFailed };

// Reads the file on fd from offset skip to its end in pieces of about pieceBytes
// and hands each piece, decoded as encoding, to take, which answers false to stop.
// A piece ends where no character is split, so decoding piece by piece gives what
// decoding all the bytes at once gives, and the bytes are valid in encoding exactly
// when every piece is. NotThisEncoding: they are not (UTF-8), or a UTF-16 text
// ends in half a unit. *total is the number of bytes read, skip included.
PassEnd decodePass(int fd, TextFormat::Encoding encoding, qint64 skip, qint64 pieceBytes,
                   qint64* total, int* readErrno, const std::function<bool(QString&)>& take)
{
    const bool utf8 = encoding == TextFormat::Utf8 || encoding == TextFormat::Utf8Bom;
    const bool utf16 = encoding == TextFormat::Utf16LE || encoding == TextFormat::Utf16BE;
    QStringDecoder decoder(encoding == TextFormat::Utf16LE   ? QStringDecoder::Utf16LE
                           : encoding == TextFormat::Utf16BE ? QStringDecoder::Utf16BE
                                                             : QStringDecoder::Utf8,
                           QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    pieceBytes = qMax<qint64>(1, pieceBytes);
    // A small file is read into a buffer little bigger than it: Open and Save run a
    // pass or two for every file, and a piece is a mebibyte. Not smaller than 64 KiB,
    // so a file that grows meanwhile is still read in sizeable pieces.
    struct stat st;
    if (::fstat(fd, &st) == 0)
        pieceBytes = qMin(pieceBytes, qMax<qint64>(qint64(st.st_size) - skip, qint64(64) << 10));
    QByteArray buffer(pieceBytes + 4, Qt::Uninitialized);   // room for a split character
    qsizetype held = 0;   // bytes waiting in buffer for the rest of their character
    qint64 offset = skip;
    *total = skip;
    for (;;) {
        ssize_t got;
        do {
            got = ::pread(fd, buffer.data() + held, size_t(pieceBytes), off_t(offset));
        } while (got < 0 && errno == EINTR);
        if (got < 0) {
            *readErrno = errno;
            return PassEnd::ReadFailed;
        }
        offset += got;
        *total = offset;
        const bool last = got == 0;
        const qsizetype size = held + qsizetype(got);
        const uchar* bytes = reinterpret_cast<const uchar*>(buffer.constData());

        qsizetype cut = size;
        if (!last && utf8 && size > 0 && bytes[size - 1] >= 0x80) {
            // Cut before the last byte that is not a continuation byte, which starts
            // a character in valid UTF-8. Four continuation bytes in a row are invalid
            // wherever the cut falls.
            for (qsizetype i = size - 1; i >= 0 && i >= size - 4; --i) {
                if ((bytes[i] & 0xC0) != 0x80) {
                    cut = i;
                    break;
                }
            }
        } else if (utf16) {
            cut = size & ~qsizetype(1);
            if (last && cut != size)
                return PassEnd::NotThisEncoding;
        }

        if (cut > 0) {
            const QByteArrayView data(buffer.constData(), cut);
            QString piece = encoding == TextFormat::Latin1 ? QString::fromLatin1(data)
                                                           : decoder.decode(data);
            if (decoder.hasError())
                return PassEnd::NotThisEncoding;
            if (!take(piece))
                return PassEnd::Stopped;
        }
        if (last)
            return PassEnd::Done;
        held = size - cut;
        if (held > 0)
            std::memmove(buffer.data(), buffer.constData() + cut, size_t(held));
    }
}

QString changedError()
{
    return tr("The file changed while it was being opened.");
}

QString refusalError(Refusal refusal)
{
    if (refusal == Refusal::Nul)
        return tr("The file holds binary data (NUL bytes), which the editor cannot keep.");
    return tr("The file holds Unicode paragraph separators, which the editor "
              "would turn into line breaks.");
}

bool mixed(const EndingCensus& census)
{
    return (census.count[TextFormat::LF] > 0) + (census.count[TextFormat::CRLF] > 0)
               + (census.count[TextFormat::CR] > 0) > 1;
}

bool fitsLatin1(const QString& text)
{
    for (const QChar c : text) {
        if (c.unicode() > 0xFF)
            return false;
    }
    return true;
}

// Writes every line break of text with ending, in one pass (QString::replace with
// a longer replacement is far slower on large texts). A "\r" is not expected in
// the text, but is taken as a break too, so it can never become "\r\r\n".
QString withLineEnding(const QString& text, TextFormat::LineEnding ending)
{
    if (ending == TextFormat::LF && !text.contains(u'\r'))
        return text;
    const qsizetype breaks = ending == TextFormat::CRLF ? text.count(u'\n') + text.count(u'\r') : 0;
    QString result(text.size() + breaks, Qt::Uninitialized);
    const char16_t* in = reinterpret_cast<const char16_t*>(text.constData());
    const char16_t* const end = in + text.size();
    char16_t* const begin = reinterpret_cast<char16_t*>(result.data());
    char16_t* out = begin;
    for (; in != end; ++in) {
        const char16_t c = *in;
        if (c != u'\n' && c != u'\r') {
            *out++ = c;
            continue;
        }
        if (c == u'\r' && in + 1 != end && in[1] == u'\n')
            ++in;
        if (ending != TextFormat::LF)
            *out++ = u'\r';
        if (ending != TextFormat::CR)
            *out++ = u'\n';
    }
    result.truncate(out - begin);
    return result;
}

QByteArray encodeWith(QStringEncoder::Encoding encoding, const QString& text, bool* ok)
{
    QStringEncoder encoder(encoding, QStringEncoder::Flag::Stateless);
    QByteArray bytes = encoder.encode(text);
    if (encoder.hasError())
        *ok = false;
    return bytes;
}

} // namespace

namespace {

QStringEncoder::Encoding encoderFor(TextFormat::Encoding encoding)
{
    switch (encoding) {
    case TextFormat::Utf16LE:
        return QStringEncoder::Utf16LE;
    case TextFormat::Utf16BE:
        return QStringEncoder::Utf16BE;
    case TextFormat::Utf8:
    case TextFormat::Utf8Bom:
    case TextFormat::Latin1:
        break;
    }
    return QStringEncoder::Utf8;
}

// Where the run of bytes from p that needs no rewriting of line breaks ends: at the
// next CR (and, unless breaks stay LF, the next LF), or at end. *cr keeps the next
// CR found (end for none, null for not yet looked for), so that a text without CRs
// is not searched through again for every line.
const uchar* nextBreak(const uchar* p, const uchar* end, bool lfToo, const uchar** cr)
{
    if (!*cr || *cr < p) {
        const void* found = std::memchr(p, '\r', size_t(end - p));
        *cr = found ? static_cast<const uchar*>(found) : end;
    }
    const uchar* stop = *cr;
    if (lfToo) {
        const void* lf = std::memchr(p, '\n', size_t(stop - p));
        if (lf)
            stop = static_cast<const uchar*>(lf);
    }
    return stop;
}

const char16_t* nextBreak(const char16_t* p, const char16_t* end, bool lfToo)
{
    for (; p != end; ++p) {
        if (*p <= u'\r' && (*p == u'\r' || (lfToo && *p == u'\n')))
            break;
    }
    return p;
}

// How many bytes from the start of data are ASCII, eight at a time where it can.
qsizetype asciiPrefix(const uchar* data, qsizetype size)
{
    qsizetype i = 0;
    for (; i + 8 <= size; i += 8) {
        quint64 word;
        std::memcpy(&word, data + i, 8);
        if (word & 0x8080808080808080ull)
            break;
    }
    while (i < size && data[i] < 0x80)
        ++i;
    return i;
}

} // namespace

TextEncoder::TextEncoder(const TextFormat& format, ByteSink out, qsizetype blockBytes)
    : m_format(format),
      m_out(std::move(out)),
      m_block(qMax<qsizetype>(4, blockBytes), Qt::Uninitialized),
      m_encoder(encoderFor(format.encoding), QStringEncoder::Flag::Stateless)
{
    switch (format.encoding) {
    case TextFormat::Utf8Bom:
        append(Utf8Bom, 3);
        break;
    case TextFormat::Utf16LE:
        if (format.utf16Mark)
            append(Utf16LEBom, 2);
        break;
    case TextFormat::Utf16BE:
        if (format.utf16Mark)
            append(Utf16BEBom, 2);
        break;
    case TextFormat::Utf8:
    case TextFormat::Latin1:
        break;
    }
}

bool TextEncoder::encoded() const
{
    // A high surrogate still waiting counts as fitting until the text ends.
    return !m_unfit && !m_encoder.hasError();
}

bool TextEncoder::flush()
{
    if (!m_failed && !m_out(QByteArrayView(m_block.constData(), m_fill)))
        m_failed = true;
    m_total += m_fill;
    m_fill = 0;
    m_handed = true;
    return !m_failed;
}

void TextEncoder::append(const char* data, qsizetype size)
{
    while (size > 0) {
        const qsizetype n = qMin(size, m_block.size() - m_fill);
        std::memcpy(m_block.data() + m_fill, data, size_t(n));
        m_fill += n;
        data += n;
        size -= n;
        if (m_fill == m_block.size())
            flush();
    }
}

void TextEncoder::lineBreak()
{
    dropCarry();
    static const char ascii[] = "\r\n";
    static const char le[] = "\r\0\n\0";
    static const char be[] = "\0\r\0\n";
    const char* both = m_format.encoding == TextFormat::Utf16LE   ? le
                       : m_format.encoding == TextFormat::Utf16BE ? be
                                                                  : ascii;
    const qsizetype unit = both == ascii ? 1 : 2;
    switch (m_format.lineEnding) {
    case TextFormat::LF:
        append(both + unit, unit);
        break;
    case TextFormat::CRLF:
        append(both, 2 * unit);
        break;
    case TextFormat::CR:
        append(both, unit);
        break;
    }
}

void TextEncoder::latin1Run(const uchar* data, qsizetype size)
{
    dropCarry();
    switch (m_format.encoding) {
    case TextFormat::Latin1:
        append(reinterpret_cast<const char*>(data), size);
        return;
    case TextFormat::Utf8:
    case TextFormat::Utf8Bom:
        // Mostly ASCII, which UTF-8 stores as it is.
        while (size > 0) {
            const qsizetype ascii = asciiPrefix(data, size);
            append(reinterpret_cast<const char*>(data), ascii);
            data += ascii;
            size -= ascii;
            for (; size > 0 && *data >= 0x80; ++data, --size) {
                const char two[2] = {char(0xC0 | (*data >> 6)), char(0x80 | (*data & 0x3F))};
                append(two, 2);
            }
        }
        return;
    case TextFormat::Utf16LE:
    case TextFormat::Utf16BE:
        break;
    }
    const bool little = m_format.encoding == TextFormat::Utf16LE;
    char wide[2048];
    while (size > 0) {
        const qsizetype n = qMin<qsizetype>(size, sizeof wide / 2);
        for (qsizetype i = 0; i < n; ++i) {
            wide[2 * i + (little ? 0 : 1)] = char(data[i]);
            wide[2 * i + (little ? 1 : 0)] = 0;
        }
        append(wide, 2 * n);
        data += n;
        size -= n;
    }
}

// The encoders check surrogate pairs only within what they are given, so a high
// surrogate that ends a run waits for the next one.
void TextEncoder::unitsRun(const char16_t* data, qsizetype size)
{
    if (size == 0)
        return;
    if (m_carry) {
        if (QChar::isLowSurrogate(data[0])) {
            const char16_t pair[2] = {m_carry, data[0]};
            m_carry = 0;
            encodeUnits(pair, 2);
            ++data;
            --size;
        } else {
            dropCarry();
        }
    }
    if (size > 0 && QChar::isHighSurrogate(data[size - 1])) {
        m_carry = data[size - 1];
        --size;
    }
    encodeUnits(data, size);
}

// A high surrogate that no low one followed is encoded alone, as the encoders
// treat it within one text.
void TextEncoder::dropCarry()
{
    if (!m_carry)
        return;
    const char16_t alone = m_carry;
    m_carry = 0;
    encodeUnits(&alone, 1);
}

void TextEncoder::encodeUnits(const char16_t* data, qsizetype size)
{
    if (size == 0)
        return;
    if (m_format.encoding == TextFormat::Latin1) {
        // As QString::toLatin1: '?' for what does not fit (which then must not be saved).
        char narrow[2048];
        while (size > 0) {
            const qsizetype n = qMin<qsizetype>(size, sizeof narrow);
            for (qsizetype i = 0; i < n; ++i) {
                if (data[i] > 0xFF) {
                    narrow[i] = '?';
                    m_unfit = true;
                } else {
                    narrow[i] = char(data[i]);
                }
            }
            append(narrow, n);
            data += n;
            size -= n;
        }
        return;
    }
    const QStringView units(data, size);
    const qsizetype room = m_encoder.requiredSpace(size);
    if (m_scratch.size() < room)
        m_scratch.resize(room);
    char* end = m_encoder.appendToBuffer(m_scratch.data(), units);
    append(m_scratch.constData(), end - m_scratch.constData());
}

bool TextEncoder::take(QLatin1StringView piece)
{
    const uchar* p = reinterpret_cast<const uchar*>(piece.data());
    const uchar* const end = p + piece.size();
    if (p == end)
        return !m_failed;
    if (m_skipLf && *p == '\n')
        ++p;
    m_skipLf = false;
    const bool lfToo = m_format.lineEnding != TextFormat::LF;
    const uchar* cr = nullptr;
    while (p != end) {
        const uchar* stop = nextBreak(p, end, lfToo, &cr);
        latin1Run(p, stop - p);
        if (stop == end)
            break;
        lineBreak();
        if (*stop == '\r') {
            if (stop + 1 == end)
                m_skipLf = true;
            else if (stop[1] == '\n')
                ++stop;
        }
        p = stop + 1;
    }
    return !m_failed;
}

bool TextEncoder::take(QStringView piece)
{
    const char16_t* p = piece.utf16();
    const char16_t* const end = p + piece.size();
    if (p == end)
        return !m_failed;
    if (m_skipLf && *p == u'\n')
        ++p;
    m_skipLf = false;
    const bool lfToo = m_format.lineEnding != TextFormat::LF;
    while (p != end) {
        const char16_t* stop = nextBreak(p, end, lfToo);
        unitsRun(p, stop - p);
        if (stop == end)
            break;
        lineBreak();
        if (*stop == u'\r') {
            if (stop + 1 == end)
                m_skipLf = true;
            else if (stop[1] == u'\n')
                ++stop;
        }
        p = stop + 1;
    }
    return !m_failed;
}

bool TextEncoder::finish()
{
    dropCarry();
    if (m_fill > 0 || !m_handed)
        flush();
    return !m_failed;
}

TextFileResult TextFile::read(const QString& path)
{
    // The whole text at once: Open's two passes, gathered into one string.
    const TextFileScan scanned = scan(path);
    TextFileResult result = scanned.result;
    if (!result.ok)
        return result;
    QString text;
    text.reserve(scanned.textLength);
    QString error;
    if (!stream(scanned, [&text](const QString& piece) { text += piece; }, &error)) {
        result.ok = false;
        result.error = error;
        return result;
    }
    result.text = std::move(text);
    return result;
}

namespace {

// Closes a descriptor when it goes out of scope.
struct Descriptor {
    int fd = -1;
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

qint64 modifiedNs(const struct stat& st)
{
    return qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

qint64 markBytes(const TextFormat& format)
{
    switch (format.encoding) {
    case TextFormat::Utf8Bom:
        return 3;
    case TextFormat::Utf16LE:
    case TextFormat::Utf16BE:
        return format.utf16Mark ? 2 : 0;
    case TextFormat::Utf8:
    case TextFormat::Latin1:
        break;
    }
    return 0;
}

// A digest of bytes taken piece by piece: Qt's 64-bit hash of each piece, seeded
// with the digest so far. It is there to tell a change, nothing more, and only
// within one run: Qt seeds that hash afresh in every process. The pieces
// are always cut the same way (PieceBytes each, the last one shorter, an empty
// file one empty piece), so bytes in memory and the same bytes on disk agree.
class Digest
{
public:
    void add(QByteArrayView piece) { m_value = qHash(piece, m_value); }
    quint64 value() const { return quint64(m_value); }

private:
    size_t m_value = size_t(0x9E3779B97F4A7C15ull);
};

// The digest of the file open on fd, read from its start; false when it cannot be
// read or holds more than limit bytes.
bool digestFile(int fd, qint64 limit, quint64* value)
{
    const qint64 pieceBytes = TextFile::PieceBytes;
    QByteArray buffer(pieceBytes, Qt::Uninitialized);
    Digest digest;
    qint64 offset = 0;
    for (;;) {
        qint64 filled = 0;
        while (filled < pieceBytes) {
            ssize_t got;
            do {
                got = ::pread(fd, buffer.data() + filled, size_t(pieceBytes - filled),
                              off_t(offset + filled));
            } while (got < 0 && errno == EINTR);
            if (got < 0)
                return false;
            if (got == 0)
                break;
            filled += got;
        }
        if (filled == 0 && offset > 0)
            break;
        digest.add(QByteArrayView(buffer.constData(), filled));
        offset += filled;
        if (offset > limit)
            return false;
        if (filled < pieceBytes)
            break;
    }
    *value = digest.value();
    return true;
}

qint64 nowNs()
{
    struct timespec now;
    ::clock_gettime(CLOCK_REALTIME, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// Whether a further write could leave the file's modification time as it is.
bool unsettled(qint64 modified)
{
    return nowNs() - modified < TextFile::UnsettledNs;
}

void fillStamp(FileStamp& stamp, const struct stat& st)
{
    stamp.state = FileStamp::Present;
    stamp.device = quint64(st.st_dev);
    stamp.inode = quint64(st.st_ino);
    stamp.size = qint64(st.st_size);
    stamp.modifiedNs = modifiedNs(st);
}

bool sameFile(const FileStamp& stamp, const struct stat& st)
{
    return stamp.device == quint64(st.st_dev) && stamp.inode == quint64(st.st_ino)
           && stamp.size == qint64(st.st_size) && stamp.modifiedNs == modifiedNs(st);
}

// The digest of the regular file at path if it is still the file stamp describes.
bool digestIfSame(const QString& path, const FileStamp& stamp, quint64* value)
{
    Descriptor file;
    struct stat st;
    if (!openRegular(path, &file.fd, &st).isEmpty() || !sameFile(stamp, st))
        return false;
    return digestFile(file.fd, stamp.size, value);
}

// Whether the file open on fd still starts with the bytes of blocks.
bool sameStart(int fd, const QList<QByteArray>& blocks)
{
    qint64 bytes = 0;
    for (const QByteArray& block : blocks)
        bytes += block.size();
    QByteArray buffer(qMax<qint64>(1, qMin<qint64>(TextFile::PieceBytes, bytes)), Qt::Uninitialized);
    qint64 offset = 0;
    for (const QByteArray& block : blocks) {
        for (qsizetype at = 0; at < block.size();) {
            const qsizetype want = qMin<qsizetype>(buffer.size(), block.size() - at);
            ssize_t got;
            do {
                got = ::pread(fd, buffer.data(), size_t(want), off_t(offset));
            } while (got < 0 && errno == EINTR);
            if (got <= 0 || std::memcmp(buffer.constData(), block.constData() + at, size_t(got)) != 0)
                return false;
            at += got;
            offset += got;
        }
    }
    return true;
}

bool missing(int error)
{
    return error == ENOENT || error == ENOTDIR;
}

} // namespace

bool TextFile::looksLikeUtf16(QByteArrayView start, qint64 fileSize, TextFormat::Encoding* encoding)
{
    const qsizetype units = qMin(start.size(), Utf16SampleBytes) / 2;
    if (units == 0 || fileSize % 2 != 0)
        return false;
    qsizetype little = 0;   // units like "A\0"
    qsizetype big = 0;      // units like "\0A"
    for (qsizetype i = 0; i < units; ++i) {
        const bool firstZero = start[2 * i] == 0;
        const bool secondZero = start[2 * i + 1] == 0;
        if (firstZero && secondZero)
            return false;
        little += secondZero;
        big += firstZero;
    }
    if (2 * little > units)
        *encoding = TextFormat::Utf16LE;
    else if (2 * big > units)
        *encoding = TextFormat::Utf16BE;
    else
        return false;
    return true;
}

namespace {

TextFile::MemoryProbe& memoryProbe()
{
    static TextFile::MemoryProbe probe;
    return probe;
}

// How many bytes the file's start holds to guess its text from before reading it.
constexpr qsizetype SampleBytes = 64 * 1024;

} // namespace

qint64 TextFile::memoryNeeded(qint64 units, qint64 lineFeeds)
{
    // One byte a character, two a line break's offset, and a sixty-fourth for the
    // chunks, the pieces and what the allocator keeps beside them.
    return units + 2 * lineFeeds + units / 64;
}

qint64 TextFile::availableMemory()
{
    if (memoryProbe())
        return memoryProbe()();
    QFile meminfo(QStringLiteral("/proc/meminfo"));
    if (!meminfo.open(QIODevice::ReadOnly))
        return -1;
    // Read whole: a file of /proc has no size to read up to.
    for (const QByteArray& line : meminfo.readAll().split('\n')) {
        if (line.startsWith("MemAvailable:")) {
            bool ok = false;
            const qint64 kb = line.mid(13).trimmed().split(' ').value(0).toLongLong(&ok);
            return ok ? kb * 1024 : -1;
        }
    }
    return -1;
}

void TextFile::setMemoryProbe(const MemoryProbe& probe)
{
    memoryProbe() = probe;
}

qint64 TextFile::textLimit()
{
    return textLimitHeld();
}

void TextFile::setTextLimit(qint64 limit)
{
    textLimitHeld() = limit > 0 ? qMin(limit, MaxTextLength) : MaxTextLength;
}

QString TextFile::tooLongText(qint64 units)
{
    return tr("This would make the text %1 characters long, and the editor holds at most %2. "
              "Nothing was changed.")
        .arg(QLocale::c().toString(units), QLocale::c().toString(textLimit()));
}

QString TextFile::memoryRefusal(qint64 needed, qint64 available)
{
    if (available < 0 || needed <= available)
        return QString();
    const QLocale c = QLocale::c();
    return tr("The file is too large to open: its text needs about %1 of memory, and only "
              "%2 is available.")
        .arg(c.formattedDataSize(needed, 1), c.formattedDataSize(available, 1));
}

TextFileScan TextFile::scan(const QString& path, qint64 pieceBytes, qint64 blockBytes,
                            const Progress& progress, const AsciiBlocks::Hooks& hooks)
{
    TextFileScan scan;
    scan.path = path;
    TextFileResult& result = scan.result;
    Descriptor file;
    struct stat st;
    result.error = openRegular(path, &file.fd, &st);
    if (!result.error.isEmpty())
        return scan;
    scan.device = quint64(st.st_dev);
    scan.inode = quint64(st.st_ino);
    scan.size = qint64(st.st_size);
    scan.modifiedNs = modifiedNs(st);

    // The start of the file: its byte-order mark, and what its text is likely to
    // need. The mark proposes an encoding; the bytes after it must bear it out,
    // else the file is Latin-1.
    QByteArray sample(qsizetype(qMin<qint64>(SampleBytes, scan.size)), Qt::Uninitialized);
    ssize_t got;
    do {
        got = ::pread(file.fd, sample.data(), size_t(sample.size()), 0);
    } while (got < 0 && errno == EINTR);
    if (got < 0) {
        result.error = tr("The file could not be read: %1.").arg(systemError(errno));
        return scan;
    }
    sample.truncate(got);
    const QByteArrayView start = QByteArrayView(sample).first(qMin<qsizetype>(3, sample.size()));
    TextFormat::Encoding encoding = TextFormat::Utf8;
    bool mark = true;
    if (start.startsWith(Utf8Bom))
        encoding = TextFormat::Utf8Bom;
    else if (start.startsWith(Utf16LEBom))
        encoding = TextFormat::Utf16LE;
    else if (start.startsWith(Utf16BEBom))
        encoding = TextFormat::Utf16BE;
    else if (looksLikeUtf16(sample, qint64(st.st_size), &encoding))
        mark = false;

    // Refused before reading when the memory cannot hold what the text needs at the
    // least: plain ASCII as its start shows, with as many lines; else half a
    // character a byte (two-byte UTF-8 of Latin-1, or UTF-16).
    qint64 sampleFeeds = 0;
    const bool plainStart = encoding == TextFormat::Utf8
                            && AsciiBlocks::isPlain(sample.constData(), sample.size(), &sampleFeeds);
    const qint64 likelyUnits = plainStart ? scan.size : scan.size / 2;
    const qint64 likelyFeeds =
        plainStart && !sample.isEmpty() ? qint64(double(sampleFeeds) / sample.size() * scan.size) : 0;
    if (plainStart && scan.size > textLimit()) {
        result.error = tooLongError(scan.size);
        return scan;
    }
    result.error = memoryRefusal(memoryNeeded(likelyUnits, likelyFeeds), availableMemory());
    if (!result.error.isEmpty())
        return scan;

    auto stopped = [&scan] {
        scan.stopped = true;
        scan.result.error.clear();
        scan.prefix.clear();
        scan.prefixBytes = 0;
        scan.prefixLineFeeds = 0;
        return scan;
    };

    // A plain start is read once, in large blocks, and kept, if its first block is plain.
    qint64 ignored = 0;
    const qsizetype firstBlock = qsizetype(qMin<qint64>(blockBytes, sample.size()));
    if (encoding == TextFormat::Utf8 && AsciiBlocks::isPlain(sample.constData(), firstBlock, &ignored)) {
        AsciiBlocks::Prefix prefix = AsciiBlocks::read(file.fd, scan.size, blockBytes, progress, hooks);
        if (prefix.stopped)
            return stopped();
        if (prefix.readErrno != 0) {
            result.error = tr("The file could not be read: %1.").arg(systemError(prefix.readErrno));
            return scan;
        }
        scan.prefix = std::move(prefix.blocks);
        scan.prefixBytes = prefix.bytes;
        scan.prefixLineFeeds = prefix.lineFeeds;
    }

    for (;;) {
        // A mark the bytes did not bear out is Latin-1 text like the rest.
        TextFormat proposed;
        proposed.encoding = encoding;
        proposed.utf16Mark = mark;
        const qint64 skip = scan.prefixBytes > 0 ? scan.prefixBytes : markBytes(proposed);
        PieceNormaliser normaliser;
        normaliser.seed(scan.prefixBytes, scan.prefixLineFeeds);
        qint64 total = 0;
        int readErrno = 0;
        bool halted = false;
        const PassEnd end = decodePass(
            file.fd, encoding, skip, pieceBytes, &total, &readErrno,
            [&](QString& piece) {
                if (progress && !progress(total)) {
                    halted = true;
                    return false;
                }
                // After a separator only whether the encoding holds still matters:
                // if it does not, the file is Latin-1 and scanned again.
                if (normaliser.refusal == Refusal::Separator)
                    return true;
                normaliser.take(piece);
                // A NUL before any separator refuses the file whatever its encoding.
                return normaliser.refusal != Refusal::Nul;
            });
        if (halted)
            return stopped();
        switch (end) {
        case PassEnd::NotThisEncoding:
            encoding = TextFormat::Latin1;   // Latin-1 takes any bytes
            mark = true;
            continue;
        case PassEnd::ReadFailed:
            result.error = tr("The file could not be read: %1.").arg(systemError(readErrno));
            return scan;
        case PassEnd::Stopped:
        case PassEnd::Done:
            break;
        }
        normaliser.finish();
        if (normaliser.refusal != Refusal::None) {
            result.error = refusalError(normaliser.refusal);
            return scan;
        }
        if (normaliser.length > textLimit()) {
            result.error = tooLongError(normaliser.length);
            return scan;
        }
        // What the second pass will still take, now that it is known.
        qint64 feeds = 0;
        for (const qsizetype count : normaliser.census.count)
            feeds += count;
        result.error = memoryRefusal(memoryNeeded(normaliser.length - scan.prefixBytes,
                                                  feeds - scan.prefixLineFeeds),
                                     availableMemory());
        if (!result.error.isEmpty())
            return scan;
        result.format = proposed;
        result.format.lineEnding = chooseLineEnding(normaliser.census);
        result.mixedLineEndings = mixed(normaliser.census);
        result.ok = true;
        scan.bytes = total;
        scan.textLength = normaliser.length;
        for (int kind = TextFormat::LF; kind <= TextFormat::CR; ++kind)
            scan.endings[kind] = normaliser.census.count[kind];
        return scan;
    }
}

bool TextFile::stream(const TextFileScan& scan, TextLoadSink& sink, QString* error,
                      qint64 pieceBytes)
{
    auto fail = [error](const QString& message) {
        if (error)
            *error = message;
        return false;
    };
    if (!scan.result.ok)
        return fail(scan.result.error);
    Descriptor file;
    struct stat st;
    const QString message = openRegular(scan.path, &file.fd, &st);
    if (!message.isEmpty())
        return fail(message);
    if (quint64(st.st_dev) != scan.device || quint64(st.st_ino) != scan.inode
        || qint64(st.st_size) != scan.size || modifiedNs(st) != scan.modifiedNs)
        return fail(changedError());

    // The plain start was read by the first pass and is handed over as it was read.
    // A file written a moment ago could have been written again since without its
    // time stamp moving: then the start is read again to make sure it is the same.
    if (unsettled(scan.modifiedNs) && !sameStart(file.fd, scan.prefix))
        return fail(changedError());
    for (const QByteArray& block : scan.prefix) {
        if (!sink.takeLatin1(block))
            return fail(QString());
    }

    const TextFormat::Encoding encoding = scan.result.format.encoding;
    PieceNormaliser normaliser;
    normaliser.seed(scan.prefixBytes, scan.prefixLineFeeds);
    qint64 total = 0;
    int readErrno = 0;
    bool halted = false;
    const qint64 skip = scan.prefixBytes > 0 ? scan.prefixBytes : markBytes(scan.result.format);
    const PassEnd end = decodePass(file.fd, encoding, skip, pieceBytes, &total, &readErrno,
                                   [&](QString& piece) {
                                       if (!normaliser.take(piece))
                                           return false;
                                       if (!piece.isEmpty() && !sink.take(piece)) {
                                           halted = true;
                                           return false;
                                       }
                                       return true;
                                   });
    if (halted)
        return fail(QString());
    switch (end) {
    case PassEnd::ReadFailed:
        return fail(tr("The file could not be read: %1.").arg(systemError(readErrno)));
    case PassEnd::NotThisEncoding:
    case PassEnd::Stopped:
        return fail(changedError());
    case PassEnd::Done:
        break;
    }
    normaliser.finish();
    bool same = total == scan.bytes && normaliser.length == scan.textLength;
    for (int kind = TextFormat::LF; kind <= TextFormat::CR; ++kind)
        same = same && normaliser.census.count[kind] == scan.endings[kind];
    return same || fail(changedError());
}

bool TextFile::stream(const TextFileScan& scan, const TextSink& sink, QString* error,
                      qint64 pieceBytes)
{
    class Decoding : public TextLoadSink
    {
    public:
        explicit Decoding(const TextSink& sink) : m_sink(sink) {}
        bool takeLatin1(const QByteArray& block) override
        {
            m_sink(QString::fromLatin1(block));
            return true;
        }
        bool take(const QString& piece) override
        {
            m_sink(piece);
            return true;
        }

    private:
        const TextSink& m_sink;
    };
    Decoding decoding(sink);
    return stream(scan, decoding, error, pieceBytes);
}

QByteArray TextFile::encode(const QString& text, const TextFormat& format, bool* ok)
{
    bool encoded = true;
    const QString lines = withLineEnding(text, format.lineEnding);
    QByteArray bytes;
    switch (format.encoding) {
    case TextFormat::Utf8:
        bytes = encodeWith(QStringEncoder::Utf8, lines, &encoded);
        break;
    case TextFormat::Utf8Bom:
        bytes = Utf8Bom + encodeWith(QStringEncoder::Utf8, lines, &encoded);
        break;
    case TextFormat::Utf16LE:
        bytes = QByteArray(format.utf16Mark ? Utf16LEBom : "")
                + encodeWith(QStringEncoder::Utf16LE, lines, &encoded);
        break;
    case TextFormat::Utf16BE:
        bytes = QByteArray(format.utf16Mark ? Utf16BEBom : "")
                + encodeWith(QStringEncoder::Utf16BE, lines, &encoded);
        break;
    case TextFormat::Latin1:
        // The Latin-1 encoder writes '?' for what does not fit without reporting it.
        encoded = fitsLatin1(lines);
        bytes = lines.toLatin1();
        break;
    }
    if (ok)
        *ok = encoded;
    return bytes;
}

bool TextFile::write(const QString& path, const QString& text, TextFormat& format,
                     QString* error, QString* notice, FileStamp* written)
{
    const TextSource whole = [&text](TextPieceSink& sink) { return sink.take(QStringView(text)); };
    return write(path, whole, format, error, notice, written);
}

namespace {

// Answers whether every piece it was given fits in Latin-1, stopping at the first that does not.
class Latin1Check : public TextPieceSink
{
public:
    bool fits = true;
    bool take(QLatin1StringView) override { return true; }
    bool take(QStringView piece) override
    {
        for (const QChar c : piece) {
            if (c.unicode() > 0xFF) {
                fits = false;
                break;
            }
        }
        return fits;
    }
};

// Passes the pieces on to the encoder, and stops the reading once a character
// did not fit or a block could not be written.
class EncodingSink : public TextPieceSink
{
public:
    explicit EncodingSink(TextEncoder& encoder) : m_encoder(encoder) {}
    bool take(QLatin1StringView piece) override
    {
        units += piece.size();
        return m_encoder.take(piece) && m_encoder.encoded();
    }
    bool take(QStringView piece) override
    {
        units += piece.size();
        return m_encoder.take(piece) && m_encoder.encoded();
    }

    qint64 units = 0;   // taken so far

private:
    TextEncoder& m_encoder;
};

} // namespace

bool TextFile::write(const QString& path, const TextSource& source, TextFormat& format,
                     QString* error, QString* notice, FileStamp* written, qint64 units)
{
    auto fail = [error](const QString& message) {
        if (error)
            *error = message;
        return false;
    };
    const QString unencodable = tr("The text holds broken characters (unpaired surrogates) that "
                                   "cannot be saved.");

    TextFormat target = format;
    QString fallbackNotice;
    if (target.encoding == TextFormat::Latin1) {
        Latin1Check check;
        source(check);
        if (!check.fits) {
            // Stand-ins for the characters that do not fit would lose them for good.
            target.encoding = TextFormat::Utf8;
            fallbackNotice = tr("The text holds characters that Latin-1 cannot store, "
                                "so the file was saved as UTF-8.");
        }
    }

    // The rename below would put a plain file in place of a device or a FIFO (and
    // root may do so even in /dev): whatever is there must be a regular file.
    struct stat st;
    const QByteArray native = QFile::encodeName(path);
    if (!native.isEmpty() && ::stat(native.constData(), &st) == 0 && !S_ISREG(st.st_mode))
        return fail(tr("The file could not be saved. %1").arg(notRegularError(st)));

    // The file keeps everything but its bytes: a new file renamed over it once it is
    // whole and on disk, or, where a new file could not be all the old one was, the
    // old one written in place with its bytes kept aside until it is done (see
    // FileReplacer). Written unbuffered, so that a write the disk takes only part of
    // (disk full, file size limit) is seen at once.
    FileReplacer file(path);
    if (!file.open())
        return fail(tr("The file could not be saved: %1.").arg(file.errorString()));
    // A failure once writing began: the message also says what became of the old
    // bytes if they were being written over in place.
    auto failWriting = [&](const QString& message) {
        file.cancel();
        // The old bytes written back are the file the caller knew, with a new time.
        if (written && file.restored())
            *written = TextFile::stamp(path);
        return fail(file.aftermath().isEmpty() ? message
                                               : message + QLatin1Char(' ') + file.aftermath());
    };

    // The bytes are made and written a block at a time; the digest of a file just
    // written is taken from the blocks as they go, cut as the file is read back.
    Digest digest;
    QString writeFailure;
    qint64 offset = 0;
    TextEncoder encoder(target, [&](QByteArrayView block) {
        if (!file.write(block.data(), block.size())) {
            writeFailure = file.errorString();
            return false;
        }
#ifdef SYNC_FILE_RANGE_WRITE
        // Start putting the block on disk now, so that the sync at the end waits
        // for the last blocks only. Advice: a failure here changes nothing.
        if (block.size() > 0)
            ::sync_file_range(file.handle(), off_t(offset), off_t(block.size()),
                              SYNC_FILE_RANGE_WRITE);
#endif
        offset += block.size();
        if (written)
            digest.add(block);
        return true;
    }, PieceBytes);
    EncodingSink sink(encoder);
    const bool read = source(sink);
    const bool wrote = encoder.finish();
    if (!encoder.encoded())
        return failWriting(unencodable);
    if (!wrote || !read)
        return failWriting(tr("The file could not be saved: %1.")
                               .arg(wrote ? tr("the text could not be read whole") : writeFailure));
    // Checked before the new bytes take the old ones' place: a text read short
    // would otherwise become a short file without a word.
    if (units >= 0 && sink.units != units)
        return failWriting(tr("The file could not be saved: %1.")
                               .arg(tr("%1 of the text's %2 characters could be read")
                                        .arg(QLocale::c().toString(sink.units),
                                             QLocale::c().toString(units))));
    if (offset != encoder.bytes())
        return failWriting(tr("The file could not be saved: %1.")
                               .arg(tr("%1 of its %2 bytes were written")
                                        .arg(QLocale::c().toString(offset),
                                             QLocale::c().toString(encoder.bytes()))));

    // What the file is once it holds the new bytes is what this write left there.
    struct stat left;
    if (!file.commit(&left))
        return failWriting(tr("The file could not be saved: %1.").arg(file.errorString()));
    FileStamp stamp;
    if (written) {
        fillStamp(stamp, left);
        if (unsettled(stamp.modifiedNs)) {
            stamp.hasDigest = true;
            stamp.digest = digest.value();
        }
    }

    format = target;
    if (written)
        *written = stamp;
    if (notice)
        *notice = fallbackNotice;
    return true;
}

FileStamp TextFile::stamp(const QString& path)
{
    FileStamp stamp;
    const QByteArray native = QFile::encodeName(path);
    struct stat st;
    if (native.isEmpty())
        return stamp;
    if (::stat(native.constData(), &st) != 0) {
        if (missing(errno))
            stamp.state = FileStamp::Absent;
        return stamp;
    }
    fillStamp(stamp, st);
    if (S_ISREG(st.st_mode) && unsettled(stamp.modifiedNs))
        stamp.hasDigest = digestIfSame(path, stamp, &stamp.digest);
    return stamp;
}

FileStamp TextFile::stamp(const TextFileScan& scan)
{
    FileStamp stamp;
    stamp.state = FileStamp::Present;
    stamp.device = scan.device;
    stamp.inode = scan.inode;
    stamp.size = scan.size;
    stamp.modifiedNs = scan.modifiedNs;
    // Read once more only for a file written a moment ago. Should it no longer be
    // the file scanned, its time stamp already tells, and no digest is needed.
    if (unsettled(stamp.modifiedNs))
        stamp.hasDigest = digestIfSame(scan.path, stamp, &stamp.digest);
    return stamp;
}

TextFile::Change TextFile::changeSince(const QString& path, const FileStamp& stamp)
{
    if (stamp.state == FileStamp::Unknown)
        return Change::None;
    const QByteArray native = QFile::encodeName(path);
    struct stat st;
    if (native.isEmpty() || ::stat(native.constData(), &st) != 0) {
        // What cannot be examined for another reason is left to the write to report.
        if (native.isEmpty() || !missing(errno) || stamp.state == FileStamp::Absent)
            return Change::None;
        return Change::Removed;
    }
    if (stamp.state == FileStamp::Absent || !sameFile(stamp, st))
        return Change::Changed;
    if (!stamp.hasDigest)
        return Change::None;
    quint64 now = 0;
    if (!digestIfSame(path, stamp, &now))
        return S_ISREG(st.st_mode) ? Change::Changed : Change::None;
    return now == stamp.digest ? Change::None : Change::Changed;
}

bool TextFile::canCreate(const QString& path)
{
    const QFileInfo info(path);
    const QByteArray native = QFile::encodeName(info.absoluteFilePath());
    const QByteArray folder = QFile::encodeName(info.absolutePath());
    struct stat st;
    if (info.fileName().isEmpty() || native.isEmpty() || ::lstat(native.constData(), &st) == 0
        || errno != ENOENT)
        return false;
    return ::stat(folder.constData(), &st) == 0 && S_ISDIR(st.st_mode);
}
