#include "editor/TextFile.h"

#include <QByteArrayView>
#include <QCoreApplication>
#include <QFile>
#include <QLocale>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>

#include <cerrno>
#include <cstring>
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

QString tooLargeError()
{
    return tr("The file is too large to open (more than %1).")
        .arg(QLocale::c().formattedDataSize(TextFile::MaxFileSize, 0));
}

// Only a regular file can be read whole without blocking (a FIFO, a terminal)
// or running on for ever (/dev/zero).
QString notRegularError(const struct stat& st)
{
    if (S_ISDIR(st.st_mode))
        return tr("This is a folder, not a file.");
    return tr("This is not a regular file (it may be a device or a pipe).");
}

// Reads the whole regular file at path into *bytes, or returns a message.
// The type is checked before opening, so that devices are never opened, and again
// on the open descriptor, so that a path swapped in between cannot slip through.
// O_NONBLOCK keeps even that swap from blocking on a FIFO.
QString readBytes(const QString& path, QByteArray* bytes)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat st;
    if (native.isEmpty() || ::stat(native.constData(), &st) != 0)
        return openError(native.isEmpty() ? ENOENT : errno);
    if (!S_ISREG(st.st_mode))
        return notRegularError(st);
    if (st.st_size > TextFile::MaxFileSize)
        return tooLargeError();

    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return openError(errno);
    if (::fstat(fd, &st) != 0) {
        const QString message = tr("The file could not be read: %1.").arg(systemError(errno));
        ::close(fd);
        return message;
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return notRegularError(st);
    }
    if (st.st_size > TextFile::MaxFileSize) {
        ::close(fd);
        return tooLargeError();
    }

    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return tr("The file could not be opened: %1.").arg(file.errorString());
    }
    *bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return tr("The file could not be read: %1.").arg(file.errorString());
    if (bytes->size() > TextFile::MaxFileSize) {   // it grew while being read
        bytes->clear();
        return tooLargeError();
    }
    return QString();
}

// Decodes data strictly: false if it is not valid in encoding. A byte-order mark at
// the start of data is kept as U+FEFF, so a file with two of them keeps both.
bool decodeStrict(QStringDecoder::Encoding encoding, QByteArrayView data, QString* text)
{
    QStringDecoder decoder(encoding,
                           QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    *text = decoder.decode(data);
    return !decoder.hasError();
}

// Picks the encoding from the byte-order mark, else UTF-8 if the bytes are valid
// UTF-8, else Latin-1, which maps every byte to one character and so always
// writes back the same bytes.
QString decode(const QByteArray& bytes, TextFormat::Encoding* encoding)
{
    const QByteArrayView data(bytes);
    QString text;
    if (data.startsWith(Utf8Bom)) {
        if (decodeStrict(QStringDecoder::Utf8, data.sliced(3), &text)) {
            *encoding = TextFormat::Utf8Bom;
            return text;
        }
    } else if (data.startsWith(Utf16LEBom) || data.startsWith(Utf16BEBom)) {
        // The decoder quietly drops an odd last byte; such a file is not UTF-16.
        const bool le = data.startsWith(Utf16LEBom);
        if (data.size() % 2 == 0
            && decodeStrict(le ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE,
                            data.sliced(2), &text)) {
            *encoding = le ? TextFormat::Utf16LE : TextFormat::Utf16BE;
            return text;
        }
    } else if (decodeStrict(QStringDecoder::Utf8, data, &text)) {
        *encoding = TextFormat::Utf8;
        return text;
    }
    *encoding = TextFormat::Latin1;
    return QString::fromLatin1(data);
}

enum class Refusal { None, Nul, Separator };

struct EndingCensus {
    qsizetype count[3] = {0, 0, 0};   // indexed by TextFormat::LineEnding
    int first = -1;

    void note(TextFormat::LineEnding ending)
    {
        ++count[ending];
        if (first < 0)
            first = ending;
    }
};

// Rewrites every line ending in text as "\n", in place and in one pass, counting
// each kind, and stops at a character the text area cannot hold as it is:
// NUL, and U+2029, U+FDD0 and U+FDD1, which QPlainTextEdit::setPlainText turns into
// paragraph breaks. (Form feed, vertical tab, U+2028 and the no-break space survive
// it when the text is taken back with StyledEditField::Text.)
Refusal normaliseLineEndings(QString& text, EndingCensus& census)
{
    const qsizetype size = text.size();
    if (size == 0)
        return Refusal::None;
    char16_t* buf = reinterpret_cast<char16_t*>(text.data());
    qsizetype out = 0;
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = buf[i];
        if (c <= u'\r') {
            if (c == u'\n') {
                census.note(TextFormat::LF);
            } else if (c == u'\r') {
                if (i + 1 < size && buf[i + 1] == u'\n') {
                    ++i;
                    census.note(TextFormat::CRLF);
                } else {
                    census.note(TextFormat::CR);
                }
                buf[out++] = u'\n';
                continue;
            } else if (c == 0) {
                return Refusal::Nul;
            }
        } else if (c == 0x2029 || c == 0xFDD0 || c == 0xFDD1) {
            return Refusal::Separator;
        }
        buf[out++] = c;
    }
    text.truncate(out);
    return Refusal::None;
}

// A file with one kind of ending is written back with it. A file that mixes kinds
// cannot be, since the text area keeps only "\n": it gets the kind it uses most,
// the first one met on a tie, which changes the fewest bytes.
TextFormat::LineEnding chooseLineEnding(const EndingCensus& census)
{
    if (census.first < 0)
        return TextFormat::LF;
    int best = census.first;
    for (int kind = TextFormat::LF; kind <= TextFormat::CR; ++kind) {
        if (census.count[kind] > census.count[best])
            best = kind;
    }
    return TextFormat::LineEnding(best);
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

TextFileResult TextFile::read(const QString& path)
{
    TextFileResult result;
    QByteArray bytes;
    result.error = readBytes(path, &bytes);
    if (!result.error.isEmpty())
        return result;

    QString text = decode(bytes, &result.format.encoding);
    bytes = QByteArray();   // free it before the text area makes its own copy

    EndingCensus census;
    switch (normaliseLineEndings(text, census)) {
    case Refusal::Nul:
        result.error = tr("The file holds binary data (NUL bytes), which the editor cannot keep.");
        return result;
    case Refusal::Separator:
        result.error = tr("The file holds Unicode paragraph separators, which the editor "
                          "would turn into line breaks.");
        return result;
    case Refusal::None:
        break;
    }
    result.format.lineEnding = chooseLineEnding(census);
    result.mixedLineEndings = (census.count[TextFormat::LF] > 0) + (census.count[TextFormat::CRLF] > 0)
                                  + (census.count[TextFormat::CR] > 0) > 1;
    result.text = std::move(text);
    result.ok = true;
    return result;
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
        bytes = Utf16LEBom + encodeWith(QStringEncoder::Utf16LE, lines, &encoded);
        break;
    case TextFormat::Utf16BE:
        bytes = Utf16BEBom + encodeWith(QStringEncoder::Utf16BE, lines, &encoded);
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
                     QString* error, QString* notice)
{
    auto fail = [error](const QString& message) {
        if (error)
            *error = message;
        return false;
    };

    TextFormat target = format;
    QString fallbackNotice;
    if (target.encoding == TextFormat::Latin1 && !fitsLatin1(text)) {
        // Stand-ins for the characters that do not fit would lose them for good.
        target.encoding = TextFormat::Utf8;
        fallbackNotice = tr("The text holds characters that Latin-1 cannot store, "
                            "so the file was saved as UTF-8.");
    }
    bool encoded = true;
    const QByteArray bytes = encode(text, target, &encoded);
    if (!encoded)
        return fail(tr("The text holds broken characters (unpaired surrogates) that "
                       "cannot be saved."));

    // QSaveFile writes a temporary file beside the target and renames it over the
    // target only once all of it is on disk; it keeps the target's permissions and
    // writes through a symbolic link to the file it names.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return fail(tr("The file could not be saved: %1.").arg(file.errorString()));
    errno = 0;
    if (file.write(bytes) != bytes.size()) {
        // A short write (disk full, file size limit) is not an error to QFileDevice,
        // and commit() would then keep the cut-off file; errno tells what happened.
        const int writeErrno = errno;
        const QString reason = file.error() != QFileDevice::NoError ? file.errorString()
                               : writeErrno != 0 ? systemError(writeErrno)
                                                 : tr("only part of it could be written");
        file.cancelWriting();
        return fail(tr("The file could not be saved: %1.").arg(reason));
    }
    if (!file.commit())
        return fail(tr("The file could not be saved: %1.").arg(file.errorString()));

    format = target;
    if (notice)
        *notice = fallbackNotice;
    return true;
}
