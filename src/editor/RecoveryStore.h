// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "engine/TextSnapshot.h"
#include "text/TextFile.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QIODevice>
#include <QList>
#include <QLockFile>
#include <QMutex>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QThreadPool>

#include <functional>
#include <memory>

// One window's text that is not in its file: what a recovery copy holds.
struct RecoveredDocument {
    QString text;        // line breaks as "\n"
    // When set, the text is this instead (text is not used): a window's text as it
    // stood when the copy was asked for, read by the writer on its own thread.
    std::shared_ptr<const TextSnapshot> snapshot;
    // Or this: a copy read back, its text built as Open builds a file's, for a
    // window to take over (which leaves the tree empty).
    std::shared_ptr<PieceTree> pieces;
    QString file;        // absolute path of the file the text belongs to; empty if none
    TextFormat format;   // how that file is stored
    // The file as the window last read or wrote it, so that a Save after the copy
    // is brought back still notices what another program did to it meanwhile.
    FileStamp stamp;
    qint64 caret = 0;

    qint64 length() const
    {
        return snapshot ? snapshot->length() : pieces ? pieces->length() : text.size();
    }
    // The whole text, whichever way it is held.
    QString wholeText() const;
    // The text piece by piece, from the snapshot or from text.
    bool forEachStoredPiece(const PieceTree::StoredReader& reader) const;
};

// Keeps copies of unsaved text in a recovery folder, so that nothing typed is lost
// to Quit, the end of the session, a signal or a crash, and brings them back at
// the next start.
//
// Each running editor owns a folder of its own in the recovery folder, named by a
// random id and guarded by a lock file beside it that it holds for its whole life.
// A start takes over (renames into its own folder) only the copies of folders
// whose lock is free or stale, so two editors running at once never take or
// delete each other's copies.
//
// Copies are written atomically (a temporary file renamed into place) by a
// worker thread, so a write never holds up the interface. A copy that comes due
// while the worker is still writing goes to a second thread at once, and a write
// or removal asked for later always wins over an earlier one of the same copy,
// whichever thread ends first. A copy asked for while an earlier one of the same
// window still waits takes its place, so a slow disk never piles up work.
//
// Close Window keeps a window's unsaved text as a plain file in the "Unsaved"
// folder instead, named after the document and the time; each name is created
// afresh (never two texts in one file, also across editors), private to the
// person, and recorded, so that pruning after 30 days takes only files this
// program wrote and nobody changed since.
//
// A recovery folder that is a symbolic link, belongs to someone else, can be
// written by others or cannot be written is refused, with one message per run;
// the copies then go to a private folder of a unique name made beside it (or in
// the session's runtime folder), which every later start reads as well. Only when
// no such folder can be made are no copies kept; closing a window then keeps its
// text in Unsaved, or keeps the window open and says why. A copy that is damaged
// or not one of ours is set aside and reported, never read into a window; a copy
// whose text is what its file holds now is dropped without a word.
class RecoveryStore : public QObject {
    Q_OBJECT
public:
    // root: the recovery folder; unsavedFolder: where Close Window keeps text;
    // fallbackBases: where a private folder for the copies may be made when root
    // is refused (by default root's own folder and $XDG_RUNTIME_DIR).
    RecoveryStore(const QString& root, const QString& unsavedFolder);
    RecoveryStore(const QString& root, const QString& unsavedFolder, const QStringList& fallbackBases);
    // Waits for the writes asked for, then lets go of its folder: copies left in it
    // are there for the next start.
    ~RecoveryStore() override;

    // The per-user places: a folder of ours in the application's local data, and
    // "Unsaved" in the folder the Open dialog starts in.
    static QString defaultRoot();
    static QString defaultUnsavedFolder();
    static QStringList defaultFallbackBases(const QString& root);

    // The store of this run (the one made last and still alive), or nullptr: then
    // windows keep no copies.
    static RecoveryStore* active();

    // Whether copies can be kept (in root, or in a fallback folder).
    bool usable() const { return m_usable; }
    // Why root was refused (and where the copies go instead); empty when it was not.
    QString refusal() const { return m_refusal; }
    QString instanceFolder() const { return m_folder; }
    QString unsavedFolder() const { return m_unsaved; }

    // The copies of editors no longer running, moved into this store's folder,
    // oldest folder first; from root and from every fallback folder found.
    // Damaged or foreign files are moved to "damaged" and reported in one message;
    // so is, with where it went and why, a whole copy that cannot be held (longer
    // than the editor holds, more than the memory available, memory that ran out
    // while reading) or that a start ended while reading. Copies are read a block
    // at a time into the text's own storage. Copies whose text their file already
    // holds are removed. Reports a refused folder (once per run).
    struct Taken {
        QString slot;
        RecoveredDocument document;
    };
    QList<Taken> takeOver();

    // A new name for one window's copy.
    QString newSlot();
    // Writes (replaces) the copy in slot; returns at once.
    void write(const QString& slot, const RecoveredDocument& document);
    // Writes the copy in slot before returning, after every write asked for before;
    // false with *error when it could not.
    bool writeNow(const QString& slot, const RecoveredDocument& document, QString* error);
    // Whether the copy in slot is there, as last asked for (waits for the writes).
    bool holds(const QString& slot);
    // Removes the copy in slot, after any write of it asked for before.
    void remove(const QString& slot);
    // Close Window: writes document as a plain file into the Unsaved folder, named
    // after its file and time, then removes the copy in slot (empty: none). True
    // with *where the file; false with *error, and nothing removed, when it could
    // not be written.
    bool keepAsUnsaved(const QString& slot, const RecoveredDocument& document, QString* where,
                       QString* error, const QDateTime& time = QDateTime::currentDateTime());
    // Waits until every write and removal asked for is done.
    void finishWrites();

    // Removes, from the Unsaved folder, files keepAsUnsaved wrote that are older
    // than 30 days and still as it wrote them. Returns how many went.
    int pruneUnsaved(const QDateTime& now = QDateTime::currentDateTime());

    // The program is ending (Quit, the session ends, a signal): windows that close
    // now keep their copies for the next start rather than going to Unsaved.
    void setQuitting(bool quitting = true) { m_quitting = quitting; }
    bool quitting() const { return m_quitting; }
    // Asks every window to write its copy now and waits until they are written.
    void keepEverythingNow();

    // The bytes of a copy: magic, version, format, caret, lengths, path, text (in
    // blocks of Latin-1 or UTF-16, so any text comes back as it was) and a checksum
    // of all before it. decode also reads the copies of the version before, all
    // UTF-16 with a SHA-1.
    static QByteArray encode(const RecoveredDocument& document);
    // The same bytes handed to sink in pieces; false as soon as sink says false.
    static bool encodeTo(const RecoveredDocument& document,
                         const std::function<bool(const char* data, qint64 size)>& sink);
    // false with *error for anything that is not a whole, undamaged copy, and for
    // a file path that is not absolute and plain (no ".", ".." or empty parts, no NUL).
    static bool decode(const QByteArray& bytes, RecoveredDocument* document, QString* error);
    // The same from a file of size bytes, read a block at a time: the text goes
    // into document->pieces, one byte a character where the copy has it so, never
    // held whole in another form. Before reading the text, a copy longer than the
    // editor holds or than the memory available can take is refused with *unfit
    // set. Memory that runs out while reading throws std::bad_alloc.
    static bool read(QIODevice& in, qint64 size, RecoveredDocument* document, QString* error,
                     bool* unfit);
    // Whether document's file holds exactly the bytes a Save of its text would write.
    static bool sameAsFile(const RecoveredDocument& document);

    // The name keepAsUnsaved gives a document's text at a time (no folder); a
    // name already taken gets " (2)", " (3)" ... before its extension.
    static QString unsavedName(const QString& file, const QDateTime& time);

signals:
    // Every window with unsaved text writes its copy now (keepEverythingNow).
    void keepNow();

private:
    void open();
    // Takes root (of ours, lockable) into use: a lock and a folder of this run in it.
    bool openIn(const QString& root, QString* problem);
    // The copies of dead editors under root, into this store's folder. A copy that
    // is whole but cannot be brought back (too long, too big for the memory left)
    // is set aside and named, with why, in *unfit.
    void takeFrom(const QString& root, QList<Taken>& taken, int& damaged, QStringList* unfit);
    // The fallback folders of earlier runs that later starts read.
    QStringList fallbackRoots() const;
    QString slotPath(const QString& slot) const { return m_folder + QLatin1Char('/') + slot; }
    // Writes document's copy into slot atomically, unless a newer copy of the slot
    // (or its removal) was put there first: then *superseded is set and nothing
    // changes. false with *error if it could not.
    bool writeCopy(const QString& slot, quint64 generation, const RecoveredDocument& document,
                   QString* error, bool* superseded);
    // Has the copy waiting for slot written by a thread of pool.
    void startWrite(QThreadPool& pool, const QString& slot, bool lowered);
    // Whether the slot's last write failed, under the lock: a worker and the
    // interface thread both write.
    void noteWritten(const QString& slot, bool written);
    // Shows text once per run for problems with the recovery folder.
    void complainOnce(const QString& text);
    // From the worker thread: complainOnce on the interface thread.
    void complainLater(const QString& text);

    QString m_root;
    QString m_unsaved;
    QStringList m_fallbackBases;
    QString m_inUse;   // the recovery folder this run keeps its copies in
    QString m_folder;
    QString m_id;
    std::unique_ptr<QLockFile> m_lock;
    bool m_usable = false;
    bool m_quitting = false;
    bool m_complained = false;
    QString m_refusal;
    int m_nextSlot = 0;
    // Guards the three below, which the workers read.
    QMutex m_mutex;
    struct Waiting {
        RecoveredDocument document;
        quint64 generation = 0;
    };
    QHash<QString, Waiting> m_waiting;   // copies asked for, not yet begun
    QSet<QString> m_failed;              // slots whose last write failed
    quint64 m_generation = 0;            // counts writes and removals asked for
    // Guards the one below: the newest write or removal of each slot that took effect.
    QMutex m_commitMutex;
    QHash<QString, quint64> m_newest;
    // Copies are written at a lower priority, as bookkeeping; a copy that comes due
    // while another is still being written (a big text, a busy machine) goes to a
    // thread of the program's own priority, so one every 2 s still begins on time.
    QThreadPool m_worker;
    QThreadPool m_late;
};
