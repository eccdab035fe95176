// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz target: TextFile's reading and encoding of a file, against a plain model
// of what Open should make of the bytes, written here from scratch.
//
// Input: [piece sizes] then the file's bytes. The low four bits of the first byte
// pick the piece size of the scan pass, the high four that of the stream pass.
//
// The file is written to a tmpfs folder (TextFile reads only files). Checked:
// - Open accepts the bytes exactly when the model does: the encoding is the one
//   its byte-order mark names if the rest bears it out (UTF-8 strictly valid,
//   UTF-16 a whole number of units), else UTF-16 without a mark where the file
//   plainly is (a whole number of units; in its first units none is zero and
//   more than half hold one zero byte, always on the same side), else UTF-8 if
//   the bytes are valid UTF-8, else Latin-1; the file is refused when the
//   decoded text holds NUL, U+2029,
//   U+FDD0 or U+FDD1, with the message for the first of them.
// - What it accepts: the encoding, the text (each CRLF, CR and LF made "\n"), the
//   line ending (the kind used most, the first met among those on a tie) and the
//   mixed flag are the model's.
// - read() and scan()+stream() with small pieces agree on all of that.
// - encode(text, format) gives the file's bytes back exactly when it has one kind
//   of line ending; when it mixes kinds, the file's bytes with every line ending
//   (counted in the encoding's own units) replaced by the chosen one.
#include "text/TextFile.h"

#include <QDir>
#include <QFile>
#include <QString>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

void removeFile();

[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "textfile property broken: %s\n", what);
    removeFile(); // abort() runs no atexit handler
    std::abort();
}

void check(bool ok, const char* what)
{
    if (!ok)
        fail(what);
}

// Strict UTF-8: shortest forms only, no surrogates, nothing above U+10FFFF.
bool decodeUtf8(const uint8_t* p, size_t n, std::vector<char32_t>* out)
{
    size_t i = 0;
    while (i < n) {
        const uint8_t b = p[i];
        size_t more;
        char32_t cp, min;
        if (b < 0x80) {
            out->push_back(b);
            ++i;
            continue;
        } else if ((b & 0xe0) == 0xc0) {
            more = 1, cp = b & 0x1f, min = 0x80;
        } else if ((b & 0xf0) == 0xe0) {
            more = 2, cp = b & 0x0f, min = 0x800;
        } else if ((b & 0xf8) == 0xf0) {
            more = 3, cp = b & 0x07, min = 0x10000;
        } else {
            return false;
        }
        for (size_t k = 1; k <= more; ++k) {
            if (i + k >= n || (p[i + k] & 0xc0) != 0x80)
                return false;
            cp = cp << 6 | (p[i + k] & 0x3f);
        }
        if (cp < min || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff))
            return false;
        out->push_back(cp);
        i += more + 1;
    }
    return true;
}

struct Model {
    bool accepted = false;
    bool nulRefusal = false;
    TextFormat::Encoding encoding = TextFormat::Utf8;
    bool utf16Mark = true;    // for UTF-16: the file had a byte-order mark
    size_t bomBytes = 0;
    size_t unitBytes = 1;     // of the encoding, as line endings are counted
    bool bigEndian = false;
    QString text;             // line endings as "\n"
    qint64 count[3] = {0, 0, 0};
    TextFormat::LineEnding ending = TextFormat::LF;
    bool mixed = false;
};

// UTF-16 without a byte-order mark, as a person would tell it from the first
// units: no unit is zero, and more than half of them are a zero byte beside
// one that is not, the zero always on the same side (*be: the first).
bool plainUtf16(const uint8_t* p, size_t n, bool* be)
{
    if (n < 2 || n % 2 != 0)
        return false;
    const size_t units = std::min(n, size_t(TextFile::Utf16SampleBytes)) / 2;
    size_t zeroFirst = 0, zeroSecond = 0;
    for (size_t u = 0; u < units; ++u) {
        const uint8_t a = p[2 * u], b = p[2 * u + 1];
        if (a == 0 && b == 0)
            return false;
        zeroFirst += a == 0;
        zeroSecond += b == 0;
    }
    if (2 * zeroSecond > units)
        return *be = false, true;
    if (2 * zeroFirst > units)
        return *be = true, true;
    return false;
}

Model model(const uint8_t* p, size_t n)
{
    Model m;
    std::vector<char32_t> chars;   // code points, or UTF-16 units for UTF-16
    auto startsWith = [&](const char* bom, size_t len) {
        return n >= len && std::equal(bom, bom + len, reinterpret_cast<const char*>(p));
    };
    bool decided = false;
    if (startsWith("\xEF\xBB\xBF", 3)) {
        decided = decodeUtf8(p + 3, n - 3, &chars);
        if (decided)
            m.encoding = TextFormat::Utf8Bom, m.bomBytes = 3;
    } else if (startsWith("\xFF\xFE", 2) || startsWith("\xFE\xFF", 2)) {
        const bool be = p[0] == 0xFE;
        if ((n - 2) % 2 == 0) {
            for (size_t i = 2; i < n; i += 2)
                chars.push_back(be ? (p[i] << 8 | p[i + 1]) : (p[i + 1] << 8 | p[i]));
            decided = true;
            m.encoding = be ? TextFormat::Utf16BE : TextFormat::Utf16LE;
            m.bomBytes = 2, m.unitBytes = 2, m.bigEndian = be;
        }
    } else if (bool be; plainUtf16(p, n, &be)) {
        for (size_t i = 0; i < n; i += 2)
            chars.push_back(be ? (p[i] << 8 | p[i + 1]) : (p[i + 1] << 8 | p[i]));
        decided = true;
        m.encoding = be ? TextFormat::Utf16BE : TextFormat::Utf16LE;
        m.utf16Mark = false;
        m.unitBytes = 2, m.bigEndian = be;
    } else {
        decided = decodeUtf8(p, n, &chars);
        m.encoding = TextFormat::Utf8;
    }
    if (!decided) {
        chars.clear();
        for (size_t i = 0; i < n; ++i)
            chars.push_back(p[i]);
        m.encoding = TextFormat::Latin1;
        m.utf16Mark = true;
        m.bomBytes = 0;
        m.unitBytes = 1;
    }

    for (char32_t c : chars) {
        if (c == 0 || c == 0x2029 || c == 0xFDD0 || c == 0xFDD1) {
            m.nulRefusal = c == 0;
            return m;
        }
    }
    m.accepted = true;

    int firstMet[3] = {-1, -1, -1};
    int met = 0;
    auto note = [&](TextFormat::LineEnding kind) {
        if (m.count[kind]++ == 0)
            firstMet[kind] = met++;
        m.text += QLatin1Char('\n');
    };
    for (size_t i = 0; i < chars.size(); ++i) {
        const char32_t c = chars[i];
        if (c == '\r' && i + 1 < chars.size() && chars[i + 1] == '\n') {
            note(TextFormat::CRLF);
            ++i;
        } else if (c == '\r') {
            note(TextFormat::CR);
        } else if (c == '\n') {
            note(TextFormat::LF);
        } else if (c > 0xffff) {
            m.text += QChar(QChar::highSurrogate(c));
            m.text += QChar(QChar::lowSurrogate(c));
        } else {
            m.text += QChar(char16_t(c));
        }
    }
    int kinds = 0;
    int best = -1;
    for (int kind = 0; kind < 3; ++kind) {
        if (m.count[kind] == 0)
            continue;
        ++kinds;
        if (best < 0 || m.count[kind] > m.count[best]
            || (m.count[kind] == m.count[best] && firstMet[kind] < firstMet[best]))
            best = kind;
    }
    m.ending = best < 0 ? TextFormat::LF : TextFormat::LineEnding(best);
    m.mixed = kinds > 1;
    return m;
}

// The file's bytes with every line ending written as m.ending, worked on the bytes
// themselves: units are copied as they are, line endings replaced.
std::string normalised(const Model& m, const uint8_t* p, size_t n)
{
    std::string out(reinterpret_cast<const char*>(p), m.bomBytes);
    const size_t w = m.unitBytes;
    auto unit = [&](size_t i) -> unsigned {
        if (w == 1)
            return p[i];
        return m.bigEndian ? (p[i] << 8 | p[i + 1]) : (p[i + 1] << 8 | p[i]);
    };
    auto put = [&](unsigned u) {
        if (w == 1) {
            out += char(u);
        } else if (m.bigEndian) {
            out += char(u >> 8), out += char(u & 0xff);
        } else {
            out += char(u & 0xff), out += char(u >> 8);
        }
    };
    for (size_t i = m.bomBytes; i < n; i += w) {
        const unsigned u = unit(i);
        if (u != '\r' && u != '\n') {
            out.append(reinterpret_cast<const char*>(p + i), w);
            continue;
        }
        if (u == '\r' && i + w < n && unit(i + w) == '\n')
            i += w;
        if (m.ending != TextFormat::LF)
            put('\r');
        if (m.ending != TextFormat::CR)
            put('\n');
    }
    return out;
}

const QString& filePath()
{
    static const QString path = [] {
        const QString dir = QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm")
                                                                     : QDir::tempPath();
        return QStringLiteral("%1/vorlen-fuzz-textfile-%2").arg(dir).arg(qint64(::getpid()));
    }();
    return path;
}

void removeFile()
{
    ::unlink(QFile::encodeName(filePath()).constData());
}

void writeFile(const uint8_t* p, size_t n)
{
    static const bool registered = std::atexit(removeFile) == 0;
    (void)registered;
    const QByteArray native = QFile::encodeName(filePath());
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    check(fd >= 0, "cannot create the scratch file");
    size_t done = 0;
    while (done < n) {
        const ssize_t put = ::write(fd, p + done, n - done);
        check(put > 0, "cannot write the scratch file");
        done += size_t(put);
    }
    ::close(fd);
}

const qint64 pieceSizes[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 13, 16, 31, 64, 255, TextFile::PieceBytes};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const qint64 scanPiece = pieceSizes[data[0] & 0x0f];
    const qint64 streamPiece = pieceSizes[data[0] >> 4];
    const uint8_t* bytes = data + 1;
    const size_t n = size - 1;
    writeFile(bytes, n);

    const Model m = model(bytes, n);
    const TextFileResult whole = TextFile::read(filePath());
    check(whole.ok == m.accepted, "read() accepts or refuses other than the model");
    if (!whole.ok) {
        check(whole.text.isEmpty(), "a refused file came with text");
        check(whole.error.contains(m.nulRefusal ? QStringLiteral("NUL")
                                                : QStringLiteral("paragraph separators")),
              "a refusal names another reason than the first refused character");
    } else {
        check(whole.error.isEmpty(), "an accepted file came with an error");
        check(whole.format.encoding == m.encoding, "encoding differs from the model");
        if (m.encoding == TextFormat::Utf16LE || m.encoding == TextFormat::Utf16BE)
            check(whole.format.utf16Mark == m.utf16Mark,
                  "UTF-16 with or without a byte-order mark other than the model");
        check(whole.text == m.text, "text differs from the model");
        check(whole.format.lineEnding == m.ending, "line ending differs from the model");
        check(whole.mixedLineEndings == m.mixed, "mixed flag differs from the model");
    }

    // The same through small pieces, the plain ASCII start read in small blocks.
    const TextFileScan scanned = TextFile::scan(filePath(), scanPiece, streamPiece);
    check(scanned.result.ok == whole.ok, "scan() in pieces and read() disagree on ok");
    check(scanned.result.text.isEmpty(), "scan() kept text");
    check(scanned.result.error == whole.error, "scan() in pieces and read() disagree on the error");
    if (whole.ok) {
        check(scanned.result.format.encoding == whole.format.encoding
                  && scanned.result.format.lineEnding == whole.format.lineEnding
                  && scanned.result.format.utf16Mark == whole.format.utf16Mark
                  && scanned.result.mixedLineEndings == whole.mixedLineEndings,
              "scan() in pieces and read() disagree on the format");
        check(scanned.bytes == qint64(n), "scan() counted other bytes than the file has");
        check(scanned.textLength == m.text.size(), "scan() counted another text length");
        for (int kind = 0; kind < 3; ++kind)
            check(scanned.endings[kind] == m.count[kind], "scan() counted other line endings");
        QString streamed;
        QString error;
        bool emptyPiece = false;
        const bool ok = TextFile::stream(
            scanned,
            [&](const QString& piece) {
                emptyPiece = emptyPiece || piece.isEmpty();
                streamed += piece;
            },
            &error, streamPiece);
        check(ok && error.isEmpty(), "stream() in pieces failed on an unchanged file");
        check(!emptyPiece, "stream() handed over an empty piece");
        check(streamed == whole.text, "stream() in pieces and read() give other texts");

        // The blocks kept as read are plain ASCII and the file's own first bytes.
        check(scanned.prefixBytes <= qint64(n), "scan() kept more than the file");
        qint64 kept = 0;
        for (const QByteArray& block : scanned.prefix) {
            check(std::memcmp(block.constData(), bytes + kept, size_t(block.size())) == 0,
                  "a kept block is not the file's bytes");
            for (const char c : block)
                check(uchar(c) < 0x80 && c != '\r' && c != 0, "a kept block is not plain");
            kept += block.size();
        }
        check(kept == scanned.prefixBytes, "the kept blocks do not add up");

        bool encoded = false;
        const QByteArray back = TextFile::encode(whole.text, whole.format, &encoded);
        check(encoded, "encode() could not hold a text read from a file");
        const std::string expected = normalised(m, bytes, n);
        if (!m.mixed)
            check(expected == std::string(reinterpret_cast<const char*>(bytes), n),
                  "model: a file with one kind of line ending normalised to other bytes");
        check(back.toStdString() == expected,
              m.mixed ? "encode() of a mixed file is not the file with its line endings normalised"
                      : "encode() does not give the file's bytes back");
    }
    return 0;
}
