// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QByteArray>

#include <cstdint>

#include <sys/mman.h>

// Fresh memory costs a fault per page first touched, and on a virtual machine a
// fault costs microseconds: a text of a gigabyte has a quarter of a million small
// pages. Large pages take 512 times fewer.
namespace LargePages {

constexpr std::uintptr_t Size = std::uintptr_t(2) << 20;

// Asks for the whole large pages inside bytes to be backed by large pages, and
// with populate for them to be made at once (one call instead of a fault on
// each first touch). Answers the offsets [*from, *to) of that part, empty when
// bytes holds no whole large page. Advice only: where the system has no such
// pages nothing changes.
inline void advise(const QByteArray& bytes, bool populate = false, qsizetype* from = nullptr,
                   qsizetype* to = nullptr)
{
    const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(bytes.constData());
    const std::uintptr_t first = (start + Size - 1) & ~(Size - 1);
    const std::uintptr_t last = (start + std::uintptr_t(bytes.size())) & ~(Size - 1);
    const bool any = last > first;
    if (from)
        *from = any ? qsizetype(first - start) : 0;
    if (to)
        *to = any ? qsizetype(last - start) : 0;
    if (!any)
        return;
#ifdef MADV_HUGEPAGE
    ::madvise(reinterpret_cast<void*>(first), size_t(last - first), MADV_HUGEPAGE);
#endif
#ifdef MADV_POPULATE_WRITE
    if (populate)
        ::madvise(reinterpret_cast<void*>(first), size_t(last - first), MADV_POPULATE_WRITE);
#else
    Q_UNUSED(populate);
#endif
}

// Gives back the pages of [from, to) inside bytes, whose contents are no longer
// wanted (they read as zero if touched again).
inline void release(const QByteArray& bytes, qsizetype from, qsizetype to)
{
    const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(bytes.constData());
    const std::uintptr_t first = (start + std::uintptr_t(from) + Size - 1) & ~(Size - 1);
    const std::uintptr_t last = (start + std::uintptr_t(to)) & ~(Size - 1);
    if (last > first)
        ::madvise(reinterpret_cast<void*>(first), size_t(last - first), MADV_DONTNEED);
}

} // namespace LargePages
