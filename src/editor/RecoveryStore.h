#pragma once
#include "text/TextFile.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QLockFile>
#include <QObject>
#include <QString>
#include <QThreadPool>

#include <functional>
#include <memory>

// One window's text that is not in its file: what a recovery copy holds.
struct RecoveredDocument {
    QString text;        // line breaks as "\n"
    QString file;        // absolute path of the file the text belongs to; empty if none
    TextFormat format;   // how that file is stored
    // The file as the window last read or wrote it, so that a Save after the copy
    // is brought back still notices what another program did to it meanwhile.
    FileStamp stamp;
    qint64 caret = 0;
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
// Copies are written atomically (a temporary file renamed into place) by one
// worker thread, in the order asked for, so a write never holds up the interface
// and a later removal never races an earlier write of the same copy.
//
// Close Window keeps a window's unsaved text as a plain file in the "Unsaved"
// folder instead, named after the document and the time; those are pruned after
// 30 days.
//
// A recovery folder that is a symbolic link, belongs to someone else, can be
// written by others or cannot be written is refused: the store keeps nothing and
// says so once per run; editing goes on. A copy that is damaged or not one of
// ours is set aside and reported, never read into a window.
class RecoveryStore : public QObject {
    Q_OBJECT
public:
    // root: the recovery folder; unsavedFolder: where Close Window keeps text.
    RecoveryStore(const QString& root, const QString& unsavedFolder, QObject* parent = nullptr);
    // Waits for the writes asked for, then lets go of its folder: copies left in it
    // are there for the next start.
    ~RecoveryStore() override;

    // The per-user places: a folder of ours in the application's local data, and
    // "Unsaved" in the folder the Open dialog starts in.
    static QString defaultRoot();
    static QString defaultUnsavedFolder();

    // The store of this run (the one made last and still alive), or nullptr: then
    // windows keep no copies.
    static RecoveryStore* active();

    bool usable() const { return m_usable; }
    // Why the recovery folder was refused; empty when usable.
    QString refusal() const { return m_refusal; }
    QString instanceFolder() const { return m_folder; }
    QString unsavedFolder() const { return m_unsaved; }

    // The copies of editors no longer running, moved into this store's folder,
    // oldest folder first. Damaged or foreign files are moved to "damaged" and
    // reported in one message. Reports a refused folder (once per run).
    struct Taken {
        QString slot;
        RecoveredDocument document;
    };
    QList<Taken> takeOver();

    // A new name for one window's copy.
    QString newSlot();
    // Writes (replaces) the copy in slot; returns at once.
    void write(const QString& slot, const RecoveredDocument& document);
    // Removes the copy in slot, after any write of it asked for before.
    void remove(const QString& slot);
    // Close Window: writes document as a plain file into the Unsaved folder, then
    // removes the copy in slot (empty: none). If the plain file cannot be written
    // the copy stays, to come back at the next start, and a message says so.
    void keepAsUnsaved(const QString& slot, const RecoveredDocument& document);
    // Waits until every write and removal asked for is done.
    void finishWrites();

    // Removes plain files older than 30 days from the Unsaved folder (only files
    // named as keepAsUnsaved names them). Returns how many went.
    int pruneUnsaved(const QDateTime& now = QDateTime::currentDateTime());

    // The program is ending (Quit, the session ends, a signal): windows that close
    // now keep their copies for the next start rather than going to Unsaved.
    void setQuitting() { m_quitting = true; }
    bool quitting() const { return m_quitting; }
    // Asks every window to write its copy now and waits until they are written.
    void keepEverythingNow();

    // The bytes of a copy: magic, version, format, caret, lengths, path, text
    // (UTF-16, so any text comes back as it was) and a SHA-1 of all before it.
    static QByteArray encode(const RecoveredDocument& document);
    // The same bytes handed to sink in pieces; false as soon as sink says false.
    static bool encodeTo(const RecoveredDocument& document,
                         const std::function<bool(const char* data, qint64 size)>& sink);
    // false with *error for anything that is not a whole, undamaged copy.
    static bool decode(const QByteArray& bytes, RecoveredDocument* document, QString* error);

    // The name keepAsUnsaved gives a document's text at a time (no folder).
    static QString unsavedName(const QString& file, const QDateTime& time);

signals:
    // Every window with unsaved text writes its copy now (keepEverythingNow).
    void keepNow();

private:
    void open(const QString& root);
    // Writes document's copy to path atomically; false with *error if it could not.
    static bool writeCopy(const QString& path, const RecoveredDocument& document, QString* error);
    // Shows text once per run for problems with the recovery folder.
    void complainOnce(const QString& text);
    // From the worker thread: complainOnce on the interface thread.
    void complainLater(const QString& text, bool once);

    QString m_root;
    QString m_unsaved;
    QString m_folder;
    QString m_id;
    std::unique_ptr<QLockFile> m_lock;
    bool m_usable = false;
    bool m_quitting = false;
    bool m_complained = false;
    QString m_refusal;
    int m_nextSlot = 0;
    QThreadPool m_worker;
};
