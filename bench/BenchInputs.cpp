// SPDX-License-Identifier: GPL-3.0-or-later
#include "BenchInputs.h"

#include <QDir>
#include <QFile>

#include <cstring>

namespace {

const char* const words[] = {
    "lorem", "the", "quick", "brown", "fox", "jumps", "over", "lazy", "dog", "and",
    "packet", "server", "request", "status", "value", "error", "timeout", "user",
    "record", "field", "of", "to", "in", "data", "level", "index",
};
constexpr int wordCount = int(sizeof(words) / sizeof(words[0]));

// A small fixed generator, so the files are the same on every machine.
class Words {
public:
    const char* next()
    {
        m_state = m_state * 6364136223846793005ULL + 1442695040888963407ULL;
        return words[(m_state >> 33) % wordCount];
    }

private:
    quint64 m_state = 0x5EEDULL;
};

// Words separated by single spaces, cut to exactly width characters.
void appendWords(QByteArray& out, qint64 width, Words& source)
{
    const qsizetype start = out.size();
    while (out.size() - start < width) {
        if (out.size() > start)
            out += ' ';
        out += source.next();
    }
    out.truncate(start + width);
}

} // namespace

QList<BenchInputs::File> BenchInputs::files(int bigMB)
{
    QList<File> list;
    // Whole lines only, so bytes is the exact size of the file.
    auto add = [&list](const QString& name, const QString& label, qint64 bytes, bool single) {
        if (!single)
            bytes = qMax<qint64>(1, bytes / (LineWidth + 1)) * (LineWidth + 1);
        list.append(File{name, label, bytes, single});
    };
    add(QStringLiteral("lines-10KB.txt"), QStringLiteral("10 KB lines"), 10'000, false);
    add(QStringLiteral("lines-1MB.txt"), QStringLiteral("1 MB lines"), 1'000'000, false);
    add(QStringLiteral("lines-10MB.txt"), QStringLiteral("10 MB lines"), 10'000'000, false);
    add(QStringLiteral("single-10MB.txt"), QStringLiteral("10 MB one line"), 10'000'000, true);
    if (bigMB != 1 && bigMB != 10)
        add(QStringLiteral("lines-%1MB.txt").arg(bigMB), QStringLiteral("%1 MB lines").arg(bigMB),
            qint64(bigMB) * 1'000'000, false);
    return list;
}

QByteArray BenchInputs::contents(const File& file)
{
    const qint64 endLength = qint64(std::strlen(EndWord)) + 1;   // " quokkaterminus"
    Words source;
    QByteArray out;
    out.reserve(file.bytes + LineWidth + 1);
    if (file.singleLine) {
        appendWords(out, qMax<qint64>(0, file.bytes - endLength), source);
        out += ' ';
        out += EndWord;
        return out;
    }
    const qint64 lines = qMax<qint64>(1, file.bytes / (LineWidth + 1));
    for (qint64 i = 0; i + 1 < lines; ++i) {
        appendWords(out, LineWidth, source);
        out += '\n';
    }
    appendWords(out, LineWidth - endLength, source);
    out += ' ';
    out += EndWord;
    out += '\n';
    return out;
}

bool BenchInputs::generate(const QString& folder, int bigMB, QString* error)
{
    if (!QDir().mkpath(folder)) {
        *error = QStringLiteral("cannot create %1").arg(folder);
        return false;
    }
    for (const File& file : files(bigMB)) {
        QFile out(QDir(folder).filePath(file.name));
        const QByteArray bytes = contents(file);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)
            || out.write(bytes) != bytes.size() || !out.flush()) {
            *error = QStringLiteral("cannot write %1: %2").arg(out.fileName(), out.errorString());
            return false;
        }
    }
    return true;
}
