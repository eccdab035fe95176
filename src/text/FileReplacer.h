// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QtGlobal>

#include <sys/stat.h>

// Puts new bytes in a file's place so that nothing but its bytes changes: owner,
// group, mode (set-id and sticky bits too), ACLs, extended attributes and inode
// flags (chattr's) stay, every hard link sees the new bytes, and a symbolic link
// stays a link to the file it names.
//
// Where a fresh file beside the old one can carry all of that (one link, an owner
// and mode this user can give it, attributes and flags that copy, a folder that
// takes a new file), the bytes go into that file, which replaces the old one by a rename only
// once it is whole and on disk: a failure leaves the old file as it was. Where it
// cannot, the old file is written in place, after its bytes are kept in a private
// safety copy: a failure puts them back, and the copy stays where errorString()
// says, so the old text can be had even if putting it back failed too.
//
// A file that does not exist yet is made by the rename, with the permissions any
// new file gets there. Qt Core and POSIX only.
class FileReplacer
{
public:
    enum class Way { None, Replace, InPlace };

    explicit FileReplacer(const QString& path);
    ~FileReplacer();   // cancels what was not committed
    FileReplacer(const FileReplacer&) = delete;
    FileReplacer& operator=(const FileReplacer&) = delete;

    // Decides how the file is written and gets ready to take its bytes. On failure
    // nothing was changed and errorString() says why.
    bool open();
    // Appends bytes; false (with errorString()) when the disk took not all of them.
    bool write(const char* data, qint64 size);
    // The descriptor the bytes go to, for advice to the kernel.
    int handle() const { return m_fd; }
    // Makes what was written the file's content, on disk. *left, if given, gets the
    // status of the file as it is left. On failure the old content stays (see the class).
    bool commit(struct stat* left = nullptr);
    // Gives up: the old file stays, or is put back.
    void cancel();

    Way way() const { return m_way; }
    // Why the last step failed, as a phrase to go after "could not be saved: ",
    // without a final full stop.
    QString errorString() const { return m_error; }
    // After a failure in place: what became of the file and where its old bytes
    // are kept, as whole sentences; empty when the file was never touched.
    QString aftermath() const { return m_aftermath; }
    // Whether a failed write in place was undone: the file holds its old bytes again
    // (with a new modification time).
    bool restored() const { return m_restored; }
    // The safety copy kept after a failed write in place, else empty.
    QString safetyCopy() const { return m_keptCopy; }

    // Where safety copies go: a private folder in the per-user data folder (the
    // temporary folder when that cannot be used).
    static QString safetyFolder();

private:
    bool tryReplace(const struct stat& old);
    bool openInPlace(const struct stat& old);
    bool makeSafetyCopy();
    bool putBack();
    void dropSafetyCopy();
    void removeTemporary();
    bool fail(const QString& reason);
    static QString shortText(qint64 held, qint64 written);

    QString m_path;
    QByteArray m_target;      // the file itself, symbolic links followed
    QByteArray m_temporary;   // the new file beside it (Replace)
    Way m_way = Way::None;
    int m_fd = -1;
    qint64 m_written = 0;
    bool m_touched = false;   // bytes went into the old file (InPlace)
    bool m_restored = false;
    struct stat m_old {};     // the old file as it was found
    bool m_existed = false;
    QList<QPair<QByteArray, QByteArray>> m_attributes;   // its extended attributes
    QByteArray m_safety;      // native path of the safety copy
    QByteArray m_safetyFolder;   // a folder made for the copy alone, to remove with it
    int m_safetyFd = -1;
    QString m_error;
    QString m_aftermath;
    QString m_keptCopy;
};
