// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz target: the style-data codec (StyleData).
//
// Input: [text length] then bytes read two ways.
// - As data (UTF-8) for a text of that length: decoding never crashes; what it
//   accepts covers the text exactly, and encoding it and decoding that again gives
//   the same styled text and then the same data (so a rejected decode is the only
//   other outcome: decode has no partial result to report).
// - As a recipe for a styled text (runs with their texts, fonts, sizes, flags and
//   colours, empty runs and invalid colours included): decode(text, encode(st))
//   gives st back, run for run, and encoding that gives the same data.
// Recipes keep to values a field can hold: finite sizes, font names of whole
// Unicode characters, colours given as RGB or none. Run texts are any UTF-16 units.
#include "styled/StyleData.h"
#include "styled/StyledText.h"

#include <QColor>
#include <QString>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

void check(bool ok, const char* what, const QString& data = QString())
{
    if (ok)
        return;
    std::fprintf(stderr, "styledata property broken: %s\n%s\n", what, qPrintable(data));
    std::abort();
}

// Hands out the input's bytes, then zeros.
struct Bytes {
    const uint8_t* p;
    size_t n;
    size_t at = 0;
    uint8_t next() { return at < n ? p[at++] : 0; }
    quint16 next16() { return quint16(next() | next() << 8); }
    bool done() const { return at >= n; }
};

StyleRun runFrom(Bytes& in)
{
    StyleRun run;
    const uint8_t flags = in.next();
    run.Bold = flags & 1;
    run.Italic = flags & 2;
    run.Underline = flags & 4;
    switch ((flags >> 3) & 3) {
    case 0:
        run.TextColor = QColor();
        break;
    case 1:
        break; // the default, black
    default: {
        const quint16 r = in.next16(), g = in.next16(), b = in.next16(), a = in.next16();
        run.TextColor = QColor::fromRgba64(r, g, b, a);
    }
    }
    switch (flags >> 5) {
    case 0:
        run.Size = 0;
        break;
    case 1:
        run.Size = 12;
        break;
    case 2:
        run.Size = 13.5;
        break;
    case 3:
        run.Size = -1;
        break;
    default: {
        uint64_t bits = 0;
        for (int i = 0; i < 8; ++i)
            bits |= uint64_t(in.next()) << (8 * i);
        double d;
        std::memcpy(&d, &bits, sizeof d);
        run.Size = std::isfinite(d) ? d : 0.1;
    }
    }
    const int fontLength = in.next() % 8;
    for (int i = 0; i < fontLength; ++i) {
        const uint8_t b = in.next();
        char32_t c = b;
        if (b >= 0x80) {
            c = (char32_t(b & 0x7f) << 16 | in.next16()) % 0x110000;
            if (c >= 0xd800 && c <= 0xdfff)
                c = 0xfffd;
        }
        run.Font += QString::fromUcs4(&c, 1);
    }
    const int textLength = in.next() % 6;
    for (int i = 0; i < textLength; ++i)
        run.Text += QChar(char16_t(in.next16()));
    return run;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    QString text;
    for (int i = 0; i < data[0]; ++i)
        text += QChar(u'a' + i % 26);

    // Any bytes as data.
    const QString foreign = QString::fromUtf8(reinterpret_cast<const char*>(data + 1),
                                              qsizetype(size - 1));
    if (const std::optional<StyledText> got = StyleData::decode(text, foreign)) {
        check(got->Text() == text, "an accepted decode holds another text", foreign);
        const QString again = StyleData::encode(*got);
        const std::optional<StyledText> back = StyleData::decode(text, again);
        check(back.has_value(), "data made from a decoded text is refused", again);
        check(*back == *got, "a decoded text does not survive encode and decode", again);
        check(StyleData::encode(*back) == again, "encoding is not stable", again);
    }

    // The bytes as a recipe for a styled text.
    Bytes in{data + 1, size - 1};
    StyledText styled;
    const int runs = in.next() % 8;
    for (int i = 0; i < runs && !in.done(); ++i)
        styled.AppendStyleRun(runFrom(in));
    const QString encoded = StyleData::encode(styled);
    const std::optional<StyledText> decoded = StyleData::decode(styled.Text(), encoded);
    check(decoded.has_value(), "the codec refuses its own data", encoded);
    check(*decoded == styled, "encode then decode is not the identity", encoded);
    for (int i = 0; i < styled.StyleRunCount(); ++i)
        check(decoded->StyleRun(i) == styled.StyleRun(i), "a run came back changed", encoded);
    check(StyleData::encode(*decoded) == encoded, "encoding the decoded text gives other data",
          encoded);
    return 0;
}
