// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/TextChunk.h"

#include <algorithm>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

static_assert(TextChunk::Capacity + 1 <= 0xFFFF, "line-feed offsets are 16 bits");

TextChunk::TextChunk(bool latin1) : m_latin1(latin1) {}

TextChunk::TextChunk(const QByteArray& block, qsizetype from, qsizetype count)
    : m_latin1(true),
      m_size(count),
      m_bytes(QByteArray::fromRawData(block.constData() + from, count)),
      m_block(block)
{
    indexLineFeeds(m_bytes.constData(), count, 0, true);
}

void TextChunk::ownBytes()
{
    if (m_block.isNull())
        return;
    m_bytes = QByteArray(m_bytes.constData(), m_bytes.size());
    m_block = QByteArray();
}

// Appends the offsets of the line feeds in bytes, counted from base. A chunk made
// whole at once (exact) counts them first, so that they take exactly their room.
void TextChunk::indexLineFeeds(const char* bytes, qsizetype count, qsizetype base, bool exact)
{
#ifdef __SSE2__
    const __m128i lf = _mm_set1_epi8('\n');
    const qsizetype whole = count & ~qsizetype(15);
    if (exact) {
        // Counted in byte lanes (a match is -1, subtracted), summed every 255 steps.
        const __m128i zero = _mm_setzero_si128();
        qsizetype found = 0;
        for (qsizetype i = 0; i < whole;) {
            const qsizetype end = std::min(whole, i + 255 * 16);
            __m128i counts = zero;
            for (; i < end; i += 16) {
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
                counts = _mm_sub_epi8(counts, _mm_cmpeq_epi8(v, lf));
            }
            const __m128i sums = _mm_sad_epu8(counts, zero);
            found += qsizetype(_mm_cvtsi128_si64(sums) + _mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums)));
        }
        for (qsizetype i = whole; i < count; ++i)
            found += bytes[i] == '\n';
        m_lineFeeds.reserve(m_lineFeeds.size() + size_t(found));
    }
    for (qsizetype i = 0; i < whole; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
        unsigned mask = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(v, lf)));
        while (mask) {
            m_lineFeeds.push_back(quint16(base + i + __builtin_ctz(mask)));
            mask &= mask - 1;
        }
    }
    for (qsizetype i = whole; i < count; ++i) {
        if (bytes[i] == '\n')
            m_lineFeeds.push_back(quint16(base + i));
    }
#else
    Q_UNUSED(exact);
    // memchr is the fastest way through bytes.
    const char* at = bytes;
    const char* end = bytes + count;
    while ((at = static_cast<const char*>(std::memchr(at, '\n', size_t(end - at))))) {
        m_lineFeeds.push_back(quint16(base + (at - bytes)));
        ++at;
    }
#endif
}

bool TextChunk::endsWithHighSurrogate() const
{
    return !m_latin1 && m_size > 0 && m_units.at(m_size - 1).isHighSurrogate();
}

bool TextChunk::fitsLatin1(QStringView text)
{
    // One pass the compiler can vectorise: any unit over 0xFF leaves a high bit.
    const char16_t* units = text.utf16();
    char16_t any = 0;
    for (qsizetype i = 0, n = text.size(); i < n; ++i)
        any |= units[i];
    return any <= 0xFF;
}

void TextChunk::append(QStringView text)
{
    const qsizetype from = m_size;
    const qsizetype count = text.size();
    if (m_latin1) {
        Q_ASSERT(fitsLatin1(text));
        ownBytes();
        m_bytes.resize(from + count);
        char* bytes = m_bytes.data() + from;
        const char16_t* units = text.utf16();
        for (qsizetype i = 0; i < count; ++i)
            bytes[i] = char(units[i]);
        indexLineFeeds(bytes, count, from, false);
    } else {
        m_units.append(text);
        for (qsizetype at = text.indexOf(u'\n'); at >= 0; at = text.indexOf(u'\n', at + 1))
            m_lineFeeds.push_back(quint16(from + at));
    }
    m_size += count;
}

void TextChunk::truncate(qsizetype size)
{
    if (size >= m_size)
        return;
    ownBytes();
    if (m_latin1)
        m_bytes.truncate(size);
    else
        m_units.truncate(size);
    m_lineFeeds.erase(std::lower_bound(m_lineFeeds.begin(), m_lineFeeds.end(), size),
                      m_lineFeeds.end());
    m_size = size;
}

void TextChunk::widen()
{
    if (!m_latin1)
        return;
    m_units = QString::fromLatin1(m_bytes);
    m_bytes = QByteArray();
    m_block = QByteArray();
    m_latin1 = false;
}

void TextChunk::reserve(qsizetype size)
{
    ownBytes();
    if (m_latin1)
        m_bytes.reserve(size);
    else
        m_units.reserve(size);
}

void TextChunk::squeeze()
{
    if (m_block.isNull())
        m_bytes.squeeze();
    m_units.squeeze();
    m_lineFeeds.shrink_to_fit();
}

QChar TextChunk::at(qsizetype index) const
{
    return m_latin1 ? QChar(uchar(m_bytes.at(index))) : m_units.at(index);
}

void TextChunk::appendTo(QString& out, qsizetype from, qsizetype count) const
{
    if (m_latin1)
        out.append(QLatin1StringView(m_bytes.constData() + from, count));
    else
        out.append(QStringView(m_units).mid(from, count));
}

QStringView TextChunk::view(qsizetype from, qsizetype count, QString& scratch) const
{
    if (!m_latin1)
        return QStringView(m_units).mid(from, count);
    // resize keeps the scratch string's room, so a whole read reuses one buffer.
    scratch.resize(count);
    char16_t* units = reinterpret_cast<char16_t*>(scratch.data());
    const uchar* bytes = reinterpret_cast<const uchar*>(m_bytes.constData()) + from;
    for (qsizetype i = 0; i < count; ++i)
        units[i] = bytes[i];
    return QStringView(scratch);
}

qsizetype TextChunk::lineFeedsIn(qsizetype from, qsizetype to) const
{
    if (to <= from)
        return 0;
    const auto first = std::lower_bound(m_lineFeeds.begin(), m_lineFeeds.end(), from);
    const auto last = std::lower_bound(first, m_lineFeeds.end(), to);
    return last - first;
}

qsizetype TextChunk::lineFeedAt(qsizetype from, qsizetype n) const
{
    const auto first = std::lower_bound(m_lineFeeds.begin(), m_lineFeeds.end(), from);
    if (n < 0 || n >= m_lineFeeds.end() - first)
        return -1;
    return first[n];
}

qsizetype TextChunk::memoryUsage() const
{
    // A chunk that refers into a block counts its own share of it.
    const qsizetype bytes = m_block.isNull() ? m_bytes.capacity() : m_bytes.size();
    return qsizetype(sizeof(*this)) + bytes + m_units.capacity() * 2
           + qsizetype(m_lineFeeds.capacity() * sizeof(quint16));
}
