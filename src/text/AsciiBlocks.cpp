// SPDX-License-Identifier: GPL-3.0-or-later
#include "text/AsciiBlocks.h"

#include "engine/LargePages.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace AsciiBlocks {

bool isPlain(const char* data, qsizetype size, qint64* lineFeeds)
{
    qint64 found = 0;
    qsizetype i = 0;
#ifdef __SSE2__
    // Sixteen bytes a step: a byte of 0x80 or more sets its sign bit; CR, NUL and
    // LF are found by comparison. Line feeds are counted in byte lanes (a match is
    // -1, subtracted), summed every 63 runs of 64 bytes, before a lane could
    // overflow; the check has one branch for those 4 KB.
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i zero = _mm_setzero_si128();
    while (i + 64 <= size) {
        const qsizetype runs = std::min<qsizetype>((size - i) / 64, 63);
        __m128i bad = zero;
        __m128i counts = zero;
        for (qsizetype run = 0; run < runs; ++run, i += 64) {
            for (int k = 0; k < 64; k += 16) {
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i + k));
                bad = _mm_or_si128(bad, _mm_or_si128(v, _mm_or_si128(_mm_cmpeq_epi8(v, cr),
                                                                     _mm_cmpeq_epi8(v, zero))));
                counts = _mm_sub_epi8(counts, _mm_cmpeq_epi8(v, lf));
            }
        }
        if (_mm_movemask_epi8(bad))
            return false;
        const __m128i sums = _mm_sad_epu8(counts, zero);
        found += _mm_cvtsi128_si64(sums) + _mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums));
    }
#endif
    for (; i < size; ++i) {
        const unsigned char c = static_cast<unsigned char>(data[i]);
        if (c >= 0x80 || c == '\r' || c == 0)
            return false;
        found += c == '\n';
    }
    *lineFeeds = found;
    return true;
}

namespace {

// How far the readers may run ahead of the blocks taken: bounds what a file that
// turns out not plain costs in bytes read for nothing.
constexpr int Lookahead = 4;

// Blocks smaller than this are read on the caller's thread: handing them between
// threads would cost more than reading them.
constexpr qint64 ThreadedBlockBytes = qint64(64) << 10;

// A block is read in parts of this size, each checked at once while it is
// still in the cache rather than after the whole block went through memory.
constexpr qint64 PartBytes = qint64(1) << 20;

struct Slot {
    QByteArray bytes;
    std::shared_ptr<void> prepared;
    qint64 lineFeeds = 0;
    bool plain = false;
    bool done = false;
    int readErrno = 0;
};

// A big block's bytes start on a large page's boundary, so that large pages can
// back all of them: the allocation is a large page longer, and its start is let
// go of (Qt moves the array's start rather than its bytes). The pages skipped
// are never written, so they take no memory.
QByteArray freshBlock(qsizetype length)
{
    constexpr qsizetype Large = qsizetype(LargePages::Size);
    if (length < 2 * Large)
        return QByteArray(length, Qt::Uninitialized);
    QByteArray bytes(length + Large, Qt::Uninitialized);
    const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(bytes.constData());
    const qsizetype skip = qsizetype((std::uintptr_t(Large) - at % std::uintptr_t(Large)) % std::uintptr_t(Large));
    bytes.remove(0, skip);
    bytes.truncate(length);
    // Backed by large pages where the system gives them, and mapped in one call
    // before the read fills it, rather than a fault on each page first touched.
    LargePages::advise(bytes, true);
    return bytes;
}

void readBlock(int fd, qint64 offset, qint64 length, Slot& slot, const Hooks& hooks)
{
    QByteArray bytes = freshBlock(qsizetype(length));
    qint64 filled = 0;
    qint64 lineFeeds = 0;
    while (filled < length) {
        const qint64 part = std::min(PartBytes, length - filled);
        qint64 got = 0;
        while (got < part) {
            const ssize_t read = ::pread(fd, bytes.data() + filled + got, size_t(part - got),
                                         off_t(offset + filled + got));
            if (read < 0) {
                if (errno == EINTR)
                    continue;
                slot.readErrno = errno;
                return;
            }
            if (read == 0)
                return;   // the file shrank: not plain, what follows is read otherwise, and tells
            got += read;
        }
        qint64 partFeeds = 0;
        if (!isPlain(bytes.constData() + filled, qsizetype(part), &partFeeds))
            return;   // not plain: left to be read otherwise
        lineFeeds += partFeeds;
        filled += part;
    }
    slot.plain = true;
    slot.lineFeeds = lineFeeds;
    if (hooks.prepare)
        slot.prepared = hooks.prepare(bytes);
    slot.bytes = std::move(bytes);
}

} // namespace

Prefix read(int fd, qint64 size, qint64 blockBytes, const std::function<bool(qint64)>& progress,
            const Hooks& hooks)
{
    Prefix prefix;
    blockBytes = std::max<qint64>(1, blockBytes);
    const qint64 count = (size + blockBytes - 1) / blockBytes;
    if (count == 0)
        return prefix;

    std::vector<Slot> results(static_cast<size_t>(count));
    std::mutex mutex;
    std::condition_variable ready;    // a slot is done
    std::condition_variable room;     // a slot was taken, or the readers must stop
    qint64 next = 0;                  // the next block to start reading
    qint64 taken = 0;                 // blocks taken by the caller
    bool stop = false;

    auto reader = [&] {
        for (;;) {
            qint64 index;
            {
                std::unique_lock<std::mutex> lock(mutex);
                room.wait(lock, [&] { return stop || next >= count || next < taken + Lookahead; });
                if (stop || next >= count)
                    return;
                index = next++;
            }
            Slot slot;
            const qint64 offset = index * blockBytes;
            try {
                readBlock(fd, offset, std::min(blockBytes, size - offset), slot, hooks);
            } catch (const std::bad_alloc&) {
                slot = Slot();
                slot.readErrno = ENOMEM;   // told on the caller's thread, as a failed read is
            }
            {
                std::lock_guard<std::mutex> lock(mutex);
                slot.done = true;
                results[size_t(index)] = std::move(slot);
                // A block that is not plain ends the prefix: nobody needs what follows.
                if (!results[size_t(index)].plain)
                    next = count;
            }
            ready.notify_all();
        }
    };

    // Two readers for big blocks, so reading, the faults of fresh memory and the
    // check run on both cores; none for small ones, read here as they are taken.
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const bool threaded = count > 1 && cores > 1 && blockBytes >= ThreadedBlockBytes;
    // The readers stop and are joined however this returns: the caller's hooks
    // and progress may throw.
    struct Readers {
        std::vector<std::thread> threads;
        std::mutex& mutex;
        std::condition_variable& room;
        bool& stop;
        ~Readers()
        {
            {
                std::lock_guard<std::mutex> lock(mutex);
                stop = true;
            }
            room.notify_all();
            for (std::thread& thread : threads)
                thread.join();
        }
    } readers {{}, mutex, room, stop};
    for (int i = 0; threaded && i < 2; ++i)
        readers.threads.emplace_back(reader);

    for (qint64 index = 0; index < count; ++index) {
        Slot slot;
        if (threaded) {
            std::unique_lock<std::mutex> lock(mutex);
            ready.wait(lock, [&] { return results[size_t(index)].done; });
            slot = std::move(results[size_t(index)]);
            taken = index + 1;
        } else {
            const qint64 offset = index * blockBytes;
            readBlock(fd, offset, std::min(blockBytes, size - offset), slot, hooks);
        }
        if (threaded)
            room.notify_all();
        if (slot.readErrno != 0) {
            prefix.readErrno = slot.readErrno;
            break;
        }
        if (!slot.plain)
            break;
        prefix.bytes += slot.bytes.size();
        prefix.lineFeeds += slot.lineFeeds;
        if (hooks.taken)
            hooks.taken(slot.bytes, slot.prepared);
        slot.prepared.reset();
        prefix.blocks.append(std::move(slot.bytes));
        if (progress && !progress(prefix.bytes)) {
            prefix.stopped = true;
            break;
        }
    }
    return prefix;
}

} // namespace AsciiBlocks
