// SPDX-License-Identifier: GPL-3.0-or-later
// Save changes a file's bytes and nothing else: owner, group, mode, ACLs, extended
// attributes, hard and symbolic links, checked with stat() and byte comparison on
// real files, also as another user and on a full device.
#include "ChildCase.h"
#include "TestFiles.h"

#include "text/FileReplacer.h"
#include "text/TextFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <dirent.h>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

using TestFiles::fileBytes;
using TestFiles::putFile;
using TestFiles::runningAsRoot;

using ChildCase::Nobody;
using ChildCase::Nogroup;
// A teammate and the group the team shares; no account needs to exist for them.
constexpr uid_t Teammate = 4242;
constexpr gid_t Team = 4343;

QByteArray native(const QString& path)
{
    return QFile::encodeName(path);
}

struct stat statOf(const QString& path)
{
    struct stat st {};
    ::stat(native(path).constData(), &st);
    return st;
}

// Every extended attribute of path (ACLs included), sorted, as "name=value" lines.
QStringList attributesOf(const QString& path)
{
    QStringList result;
    char names[4096];
    const ssize_t size = ::listxattr(native(path).constData(), names, sizeof names);
    for (ssize_t at = 0; at < size; at += ssize_t(std::strlen(names + at)) + 1) {
        char value[4096];
        const ssize_t length = ::getxattr(native(path).constData(), names + at, value, sizeof value);
        result << QString::fromLatin1(names + at) + QLatin1Char('=')
                      + QString::fromLatin1(QByteArray(value, int(qMax<ssize_t>(0, length))).toHex());
    }
    result.sort();
    return result;
}

// An access ACL as the kernel stores it: version 2, then (tag, permissions, id)
// entries in order: the owner, a named user, the group, the mask, others.
QByteArray accessAcl(uid_t namedUser)
{
    QByteArray value;
    auto put = [&value](quint32 number, int bytes) {
        for (int i = 0; i < bytes; ++i)
            value.append(char((number >> (8 * i)) & 0xFF));
    };
    put(2, 4);
    const quint32 entries[][3] = {{0x01, 6, quint32(-1)}, {0x02, 4, namedUser},
                                  {0x04, 4, quint32(-1)}, {0x10, 4, quint32(-1)},
                                  {0x20, 0, quint32(-1)}};
    for (const auto& entry : entries) {
        put(entry[0], 2);
        put(entry[1], 2);
        put(entry[2], 4);
    }
    return value;
}

bool saveText(const QString& path, const QString& text, QString* error)
{
    TextFormat format;
    return TextFile::write(path, text, format, error);
}

// Files anywhere below folder, as paths relative to it.
QStringList filesBelow(const QString& folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(folder).relativeFilePath(it.next());
    files.sort();
    return files;
}

// The inode flags of path (what lsattr shows), or -1 when they cannot be read.
int flagsOf(const QByteArray& path)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    int flags = -1;
    if (fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0)
        flags = -1;
    if (fd >= 0)
        ::close(fd);
    return flags;
}

// Sets the inode flags of path to what it has and flags (as chattr +...).
bool addFlags(const QByteArray& path, int flags)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    int now = 0;
    const bool set = fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &now) == 0
                     && ::ioctl(fd, FS_IOC_SETFLAGS, &(now |= flags)) == 0;
    if (fd >= 0)
        ::close(fd);
    return set;
}

// The names in folder, byte for byte (Qt's listing changes what it cannot decode).
QList<QByteArray> namesIn(const QString& folder)
{
    QList<QByteArray> names;
    if (DIR* dir = ::opendir(native(folder).constData())) {
        while (const dirent* entry = ::readdir(dir)) {
            if (qstrcmp(entry->d_name, ".") != 0 && qstrcmp(entry->d_name, "..") != 0)
                names << QByteArray(entry->d_name);
        }
        ::closedir(dir);
    }
    return names;
}

// The safety copy a message names, if it names one.
QString copyNamedIn(const QString& message)
{
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("kept in \"([^\"]+)\"")).match(message);
    return match.hasMatch() ? match.captured(1) : QString();
}

// The test program run as another user: "--save-as UID GID GROUPS PATH TEXT" drops
// root for that user (GROUPS a comma list or "-"), saves TEXT to PATH as Save
// does, and prints "saved" or "failed" and the message.
int saveAsAnotherUser(char** argv)
{
    std::vector<gid_t> groups;
    for (const QByteArray& group : QByteArray(argv[4]).split(',')) {
        if (group != "-")
            groups.push_back(gid_t(group.toUInt()));
    }
    if (!ChildCase::becomeUser(uid_t(atoi(argv[2])), gid_t(atoi(argv[3])), groups))
        return 3;
    QString error;
    const bool saved = saveText(QFile::decodeName(argv[5]), QString::fromUtf8(argv[6]), &error);
    std::printf("%s\n%s", saved ? "saved" : "failed", error.toUtf8().constData());
    return 0;
}

} // namespace

class tst_SaveKeepsFile : public QObject
{
    Q_OBJECT

    QTemporaryDir m_root;
    QString m_data;   // the data folder, where safety copies go
    int m_row = 0;

    QString freshFolder()
    {
        const QString folder = m_root.filePath(QStringLiteral("case-%1").arg(++m_row));
        return QDir().mkpath(folder) ? folder : QString();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_root.isValid());
        // Other users (the rows that drop root) must reach the folders below it.
        QCOMPARE(::chmod(native(m_root.path()).constData(), 0755), 0);
        m_data = m_root.filePath(QStringLiteral("data"));
        QVERIFY(QDir().mkpath(m_data));
        qputenv("XDG_DATA_HOME", native(m_data));
    }

    // A row that failed may have left a safety copy: each row starts with none.
    void init() { QDir(FileReplacer::safetyFolder()).removeRecursively(); }

    void saveKeepsEverythingButTheBytes_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("nobodyOwns");   // the file is nobody:nogroup (the saver root)
        QTest::addColumn<bool>("userAttribute");
        QTest::addColumn<bool>("acl");
        QTest::addColumn<bool>("hardLink");
        QTest::addColumn<bool>("symlink");
        QTest::newRow("nobody:nogroup 0640") << 0640 << true << false << false << false << false;
        QTest::newRow("read-only 0444") << 0444 << false << false << false << false << false;
        QTest::newRow("setuid 4755") << 04755 << false << false << false << false << false;
        QTest::newRow("setgid 2755") << 02755 << false << false << false << false << false;
        QTest::newRow("sticky 1777 on a file") << 01777 << false << false << false << false << false;
        QTest::newRow("private 0600") << 0600 << false << false << false << false << false;
        QTest::newRow("user attribute") << 0644 << false << true << false << false << false;
        QTest::newRow("ACL") << 0640 << false << false << true << false << false;
        QTest::newRow("nobody's 4750 with attribute and ACL") << 04750 << true << true << true << false << false;
        QTest::newRow("two hard links") << 0644 << false << false << false << true << false;
        QTest::newRow("two hard links, nobody's 4755 with attribute") << 04755 << true << true << false << true << false;
        QTest::newRow("symbolic link to nobody's 0600") << 0600 << true << false << false << false << true;
    }

    void saveKeepsEverythingButTheBytes()
    {
        QFETCH(int, mode);
        QFETCH(bool, nobodyOwns);
        QFETCH(bool, userAttribute);
        QFETCH(bool, acl);
        QFETCH(bool, hardLink);
        QFETCH(bool, symlink);
        if (nobodyOwns && !runningAsRoot())
            QSKIP("giving a file to another user needs root");

        const QString folder = freshFolder();
        const QString file = folder + QStringLiteral("/notes.txt");
        QVERIFY(putFile(file, "old text\n"));
        const QByteArray path = native(file);
        if (nobodyOwns)
            QCOMPARE(::chown(path.constData(), Nobody, Nogroup), 0);
        if (userAttribute
            && ::setxattr(path.constData(), "user.vorlen.kept", "yes", 3, 0) != 0)
            QSKIP(qPrintable(QStringLiteral("this file system takes no user attributes: %1")
                                 .arg(QString::fromLocal8Bit(std::strerror(errno)))));
        if (acl) {
            const QByteArray value = accessAcl(Nobody);
            if (::setxattr(path.constData(), "system.posix_acl_access", value.constData(),
                           size_t(value.size()), 0) != 0)
                QSKIP(qPrintable(QStringLiteral("this file system takes no ACLs: %1")
                                     .arg(QString::fromLocal8Bit(std::strerror(errno)))));
        }
        QCOMPARE(::chmod(path.constData(), mode_t(mode)), 0);
        QStringList names{QStringLiteral("notes.txt")};
        QString saved = file;
        if (hardLink) {
            QCOMPARE(::link(path.constData(), native(folder + QStringLiteral("/other.txt")).constData()), 0);
            names << QStringLiteral("other.txt");
        }
        if (symlink) {
            QVERIFY(QFile::link(QStringLiteral("notes.txt"), folder + QStringLiteral("/link.txt")));
            saved = folder + QStringLiteral("/link.txt");
            names << QStringLiteral("link.txt");
        }
        const struct stat before = statOf(file);
        const QStringList attributes = attributesOf(file);
        QCOMPARE(int(before.st_mode & 07777), mode);   // the fixture took
        if (acl)
            QVERIFY(attributes.join(' ').contains(QLatin1String("system.posix_acl_access")));

        QString error;
        QVERIFY2(saveText(saved, QStringLiteral("new text, longer than the old\n"), &error),
                 qPrintable(error));

        const struct stat after = statOf(file);
        QCOMPARE(fileBytes(file), QByteArray("new text, longer than the old\n"));
        QCOMPARE(after.st_uid, before.st_uid);
        QCOMPARE(after.st_gid, before.st_gid);
        QCOMPARE(int(after.st_mode & 07777), mode);
        QCOMPARE(attributesOf(file), attributes);
        if (hardLink) {
            // Both names still lead to one file, which holds the new text.
            const struct stat other = statOf(folder + QStringLiteral("/other.txt"));
            QCOMPARE(other.st_ino, after.st_ino);
            QCOMPARE(after.st_nlink, nlink_t(2));
            QCOMPARE(fileBytes(folder + QStringLiteral("/other.txt")), fileBytes(file));
        } else {
            // One name: the new file was made whole aside and renamed over the old.
            QVERIFY(after.st_ino != before.st_ino);
        }
        if (symlink) {
            QVERIFY(QFileInfo(saved).isSymLink());
            QCOMPARE(QFile::symLinkTarget(saved), file);
        }
        names.sort();
        QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System),
                 names);   // no temporary file left
        QCOMPARE(filesBelow(m_data), QStringList());   // no safety copy left
    }

    void saveAsAnotherUser_data()
    {
        QTest::addColumn<uint>("folderOwner");
        QTest::addColumn<uint>("folderGroup");
        QTest::addColumn<int>("folderMode");
        QTest::addColumn<bool>("exists");
        QTest::addColumn<uint>("fileOwner");
        QTest::addColumn<uint>("fileGroup");
        QTest::addColumn<int>("fileMode");
        QTest::addColumn<QString>("groups");     // nobody's supplementary groups
        QTest::addColumn<bool>("saves");
        QTest::addColumn<QStringList>("told");   // what the message must hold
        QTest::newRow("group member saves a teammate's 0660 file in a shared folder")
            << uint(Teammate) << uint(Team) << 02770 << true << uint(Teammate) << uint(Team) << 0660
            << QString::number(Team) << true << QStringList();
        QTest::newRow("own file in a read-only folder")
            << 0u << 0u << 0755 << true << uint(Nobody) << uint(Nogroup) << 0644
            << "-" << true << QStringList();
        QTest::newRow("own setuid 4755 file")
            << uint(Nobody) << uint(Nogroup) << 0755 << true << uint(Nobody) << uint(Nogroup) << 04755
            << "-" << true << QStringList();
        QTest::newRow("new file in a read-only folder")
            << 0u << 0u << 0755 << false << 0u << 0u << 0
            << "-" << false << QStringList{"folder \"%folder\"", "Save As"};
        // Like a desktop editor, Save does not write over a file its owner made
        // read-only: it says so and offers Save As.
        QTest::newRow("own read-only 0444 file")
            << uint(Nobody) << uint(Nogroup) << 0755 << true << uint(Nobody) << uint(Nogroup) << 0444
            << "-" << false << QStringList{"read-only", "Save As"};
        QTest::newRow("another user's 0644 file in an open folder")
            << 0u << 0u << 01777 << true << uint(Teammate) << uint(Team) << 0644
            << "-" << false << QStringList{"permission to write", "Save As"};
    }

    void saveAsAnotherUser()
    {
        QFETCH(uint, folderOwner);
        QFETCH(uint, folderGroup);
        QFETCH(int, folderMode);
        QFETCH(bool, exists);
        QFETCH(uint, fileOwner);
        QFETCH(uint, fileGroup);
        QFETCH(int, fileMode);
        QFETCH(QString, groups);
        QFETCH(bool, saves);
        QFETCH(QStringList, told);
        if (!runningAsRoot())
            QSKIP("acting as other users needs root");

        const QString folder = freshFolder();
        const QString data = freshFolder();   // nobody's data folder
        QCOMPARE(::chown(native(data).constData(), Nobody, Nogroup), 0);
        const QString file = folder + QStringLiteral("/shared.txt");
        if (exists) {
            QVERIFY(putFile(file, "old text\n"));
            QCOMPARE(::chown(native(file).constData(), fileOwner, fileGroup), 0);
            QCOMPARE(::chmod(native(file).constData(), mode_t(fileMode)), 0);
        }
        QCOMPARE(::chown(native(folder).constData(), folderOwner, folderGroup), 0);
        QCOMPARE(::chmod(native(folder).constData(), mode_t(folderMode)), 0);
        const struct stat before = statOf(file);

        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_DATA_HOME"), data);
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--save-as"), QString::number(Nobody), QString::number(Nogroup),
                     groups, file, QStringLiteral("new text\n")});
        QVERIFY(child.waitForFinished(60000));
        QCOMPARE(child.exitCode(), 0);
        const QString output = QString::fromUtf8(child.readAllStandardOutput());
        const QString error = output.section(QLatin1Char('\n'), 1);
        QCOMPARE(output.section(QLatin1Char('\n'), 0, 0), saves ? QStringLiteral("saved") : QStringLiteral("failed"));
        for (QString part : told) {
            part.replace(QLatin1String("%folder"), folder);
            QVERIFY2(error.contains(part), qPrintable(error));
        }

        const struct stat after = statOf(file);
        if (exists) {
            QCOMPARE(fileBytes(file), saves ? QByteArray("new text\n") : QByteArray("old text\n"));
            QCOMPARE(after.st_uid, before.st_uid);
            QCOMPARE(after.st_gid, before.st_gid);
            QCOMPARE(int(after.st_mode & 07777), fileMode);
        } else {
            QVERIFY(!QFileInfo::exists(file));
        }
        QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 exists ? QStringList{"shared.txt"} : QStringList());
        QCOMPARE(filesBelow(data), QStringList());
    }

    // A write in place that the disk stops half way: the file is put back, the
    // message says so and names the safety copy, which holds the old bytes. With
    // one link the file is replaced instead, and a failure leaves it untouched.
    void failedWriteInPlaceKeepsOldText_data()
    {
        QTest::addColumn<bool>("fullDevice");   // else a file-size limit
        QTest::addColumn<bool>("hardLink");
        QTest::newRow("full device, two links") << true << true;
        QTest::newRow("full device, one link") << true << false;
        QTest::newRow("file-size limit, two links") << false << true;
    }

    void failedWriteInPlaceKeepsOldText()
    {
        QFETCH(bool, fullDevice);
        QFETCH(bool, hardLink);
        QString folder = freshFolder();
        bool mounted = false;
        if (fullDevice) {
            if (::mount("tmpfs", native(folder).constData(), "tmpfs", 0, "size=64k,mode=0755") != 0) {
                const QString why = QStringLiteral("cannot mount a small tmpfs here: %1")
                                        .arg(QString::fromLocal8Bit(std::strerror(errno)));
                // Root (as in CI) must be able to; an ordinary user skips the row.
                if (runningAsRoot())
                    QFAIL(qPrintable(why));
                QSKIP(qPrintable(why + QStringLiteral(" (run as root to test a full device)")));
            }
            mounted = true;
        }
        auto cleanup = qScopeGuard([&] {
            if (mounted)
                ::umount2(native(folder).constData(), MNT_DETACH);
        });

        const QString file = folder + QStringLiteral("/notes.txt");
        const QByteArray oldBytes = QByteArray("old line\n").repeated(fullDevice ? 900 : 10);
        QVERIFY(putFile(file, oldBytes));
        QStringList names{QStringLiteral("notes.txt")};
        if (hardLink) {
            QCOMPARE(::link(native(file).constData(), native(folder + QStringLiteral("/other.txt")).constData()), 0);
            names << QStringLiteral("other.txt");
        }
        struct rlimit savedLimit;
        QCOMPARE(::getrlimit(RLIMIT_FSIZE, &savedLimit), 0);
        if (fullDevice) {
            // Fill what is left, so that the file can take no byte beyond its own.
            QFile filler(folder + QStringLiteral("/filler"));
            QVERIFY(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
            const QByteArray block(512, 'f');
            while (filler.write(block) == block.size()) {
            }
            names << QStringLiteral("filler");
        } else {
            struct rlimit small = savedLimit;
            small.rlim_cur = 4096;
            std::signal(SIGXFSZ, SIG_IGN);
            QCOMPARE(::setrlimit(RLIMIT_FSIZE, &small), 0);
        }
        const ino_t inode = statOf(file).st_ino;

        QString error;
        const bool saved = saveText(file, QStringLiteral("a much longer new line\n").repeated(4000), &error);
        if (!fullDevice) {
            QCOMPARE(::setrlimit(RLIMIT_FSIZE, &savedLimit), 0);
            std::signal(SIGXFSZ, SIG_DFL);
        }

        QVERIFY(!saved);
        QVERIFY2(error.startsWith(QLatin1String("The file could not be saved: "))
                     && error.contains(QLatin1String(fullDevice ? "No space left" : "too large")),
                 qPrintable(error));
        // Never a torn file: what the disk took was undone.
        QCOMPARE(fileBytes(file), oldBytes);
        QCOMPARE(statOf(file).st_ino, inode);
        const QString copy = copyNamedIn(error);
        if (hardLink) {
            QCOMPARE(fileBytes(folder + QStringLiteral("/other.txt")), oldBytes);
            QVERIFY2(error.contains(QLatin1String("put back as it was")), qPrintable(error));
            QVERIFY2(copy.startsWith(FileReplacer::safetyFolder() + QLatin1Char('/')), qPrintable(error));
            QCOMPARE(fileBytes(copy), oldBytes);
            QCOMPARE(TestFiles::modeOf(copy), mode_t(0600));
            QCOMPARE(filesBelow(m_data).size(), 1);
            QVERIFY(QFile::remove(copy));
        } else {
            QVERIFY2(copy.isEmpty(), qPrintable(error));
            QCOMPARE(filesBelow(m_data), QStringList());
        }
        names.sort();
        QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), names);
    }

    // A name near the longest a folder takes, on a file written in place (two
    // links): the safety copy's name, which adds the time, still fits. It keeps the
    // start of the name, the time and the suffix, and is not cut inside a
    // character; a second copy in the same second gets a name of its own.
    void longNameIsSavedInPlace_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::newRow("250 bytes of ASCII") << QByteArray(246, 'n') + ".txt";
        QTest::newRow("255 bytes, no suffix") << QByteArray(255, 'n');
        QTest::newRow("two-byte characters") << QByteArray("\xC3\xA9").repeated(123) + ".txt";
        QTest::newRow("three-byte characters") << QByteArray("\xE2\x82\xAC").repeated(82) + ".txt";
        QTest::newRow("four-byte characters, odd start") << "x" + QByteArray("\xF0\x9F\x98\x80").repeated(61) + ".txt";
        QTest::newRow("a suffix of 248 bytes") << "a." + QByteArray(248, 's');
    }

    void longNameIsSavedInPlace()
    {
        QFETCH(QByteArray, name);
        const QString folder = freshFolder();
        const QByteArray file = native(folder) + '/' + name;
        const QByteArray other = native(folder) + "/other.txt";
        {
            const int fd = ::open(file.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
            QVERIFY2(fd >= 0, std::strerror(errno));
            QCOMPARE(::write(fd, "old text\n", 9), ssize_t(9));
            ::close(fd);
        }
        QCOMPARE(::link(file.constData(), other.constData()), 0);
        struct stat before {};
        QCOMPARE(::stat(file.constData(), &before), 0);
        const QString path = QFile::decodeName(file);

        QString error;
        QVERIFY2(saveText(path, QStringLiteral("new text\n"), &error), qPrintable(error));
        struct stat after {};
        QCOMPARE(::stat(file.constData(), &after), 0);
        QCOMPARE(after.st_ino, before.st_ino);
        QCOMPARE(fileBytes(path), QByteArray("new text\n"));
        QCOMPARE(fileBytes(QFile::decodeName(other)), QByteArray("new text\n"));
        QCOMPARE(filesBelow(m_data), QStringList());   // no safety copy left

        // Two writes the file-size limit stops: each keeps a copy, under a name of its own.
        struct rlimit savedLimit;
        QCOMPARE(::getrlimit(RLIMIT_FSIZE, &savedLimit), 0);
        struct rlimit small = savedLimit;
        small.rlim_cur = 4096;
        std::signal(SIGXFSZ, SIG_IGN);
        QCOMPARE(::setrlimit(RLIMIT_FSIZE, &small), 0);
        QStringList errors;
        for (int i = 0; i < 2; ++i) {
            QVERIFY(!saveText(path, QStringLiteral("a much longer new line\n").repeated(400), &error));
            errors << error;
        }
        QCOMPARE(::setrlimit(RLIMIT_FSIZE, &savedLimit), 0);
        std::signal(SIGXFSZ, SIG_DFL);
        QCOMPARE(fileBytes(QFile::decodeName(other)), QByteArray("new text\n"));

        const QList<QByteArray> copies = namesIn(FileReplacer::safetyFolder());
        QVERIFY2(copies.size() == 2 && copies[0] != copies[1], qPrintable(errors.join('|')));
        const qsizetype dot = name.lastIndexOf('.');
        const bool suffixFits = dot > 0 && name.size() - dot < 100;
        const QByteArray stem = suffixFits ? name.left(dot) : name;
        for (const QByteArray& copy : copies) {
            QVERIFY2(copy.size() <= NAME_MAX, copy.constData());
            QVERIFY2(QRegularExpression(QStringLiteral(" \\d{4}-\\d\\d-\\d\\d \\d\\d-\\d\\d-\\d\\d( \\(\\d+\\))?$"))
                         .match(QString::fromLatin1(suffixFits ? copy.left(copy.size() - (name.size() - dot)) : copy))
                         .hasMatch(),
                     copy.constData());
            if (suffixFits)
                QVERIFY2(copy.endsWith(name.mid(dot)), copy.constData());
            // The start of the name, cut between characters: what was readable stays so.
            const QByteArray kept = copy.left(copy.indexOf(" 20"));
            QVERIFY2(kept.size() >= 16 && stem.startsWith(kept), copy.constData());
            QCOMPARE(QFile::encodeName(QFile::decodeName(copy)), copy);
            QCOMPARE(fileBytes(QFile::decodeName(native(FileReplacer::safetyFolder()) + '/' + copy)),
                     QByteArray("new text\n"));
        }
        // Each message names its copy.
        for (const QString& message : std::as_const(errors))
            QVERIFY2(copyNamedIn(message).startsWith(FileReplacer::safetyFolder() + QLatin1Char('/')),
                     qPrintable(message));
    }

    // The inode flags chattr sets (no dump, no access time) stay with a file that
    // is replaced by a new one, and a flag the new file took from its folder goes.
    void inodeFlagsStay_data()
    {
        QTest::addColumn<int>("fileFlags");
        QTest::addColumn<int>("folderFlags");
        QTest::newRow("no dump (d)") << int(FS_NODUMP_FL) << 0;
        QTest::newRow("no dump and no access time (dA)") << int(FS_NODUMP_FL | FS_NOATIME_FL) << 0;
        QTest::newRow("none, in a no-dump folder") << 0 << int(FS_NODUMP_FL);
        QTest::newRow("no access time, in a no-dump folder") << int(FS_NOATIME_FL) << int(FS_NODUMP_FL);
    }

    void inodeFlagsStay()
    {
        QFETCH(int, fileFlags);
        QFETCH(int, folderFlags);
        const QString folder = freshFolder();
        const QString file = folder + QStringLiteral("/notes.txt");
        QVERIFY(putFile(file, "old text\n"));
        const int plain = flagsOf(native(file));
        if (plain < 0)
            QSKIP(qPrintable(QStringLiteral("this file system keeps no inode flags: %1")
                                 .arg(QString::fromLocal8Bit(std::strerror(errno)))));
        if (!addFlags(native(file), fileFlags) || !addFlags(native(folder), folderFlags))
            QSKIP(qPrintable(QStringLiteral("this file system does not take these flags: %1")
                                 .arg(QString::fromLocal8Bit(std::strerror(errno)))));
        const int mask = FS_NODUMP_FL | FS_NOATIME_FL;
        const int before = flagsOf(native(file));
        QCOMPARE(before & mask, fileFlags);   // the fixture took
        const ino_t inode = statOf(file).st_ino;

        QString error;
        QVERIFY2(saveText(file, QStringLiteral("new text\n"), &error), qPrintable(error));
        QCOMPARE(fileBytes(file), QByteArray("new text\n"));
        QVERIFY(statOf(file).st_ino != inode);   // replaced, not written in place
        QCOMPARE(flagsOf(native(file)) & mask, fileFlags);
        QCOMPARE(flagsOf(native(file)), before);
    }
};

int main(int argc, char** argv)
{
    if (argc == 7 && std::strcmp(argv[1], "--save-as") == 0)
        return saveAsAnotherUser(argv);
    QCoreApplication app(argc, argv);
    tst_SaveKeepsFile tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_savekeepsfile.moc"
