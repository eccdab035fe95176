// mainwin: copies of unsaved text kept for recovery, and bringing them back.
#include "editor/mainwin.h"

#include "base/ImplicitInstance.h"
#include "commands/MenuBar1.h"
#include "editor/RecoveryStore.h"
#include "styled/StyledEditField.h"

#include <QAction>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>

namespace {

// How long typing must pause before the copy is written.
constexpr int PauseMs = 1000;
// Taking a text this long (UTF-16 units) out of the text area costs a moment the
// person could notice, so its copy is written at most this often while typing goes on.
constexpr int BigTextUnits = 4 << 20;
constexpr qint64 BigTextIntervalMs = 30000;

} // namespace

// One window's side of the recovery store: notices changes, writes the copy a
// moment after typing pauses, and decides at closing where the text goes.
class RecoveryKeeper : public QObject {
public:
    explicit RecoveryKeeper(mainwin* window) : QObject(window), m_window(window)
    {
        m_timer.setSingleShot(true);
        connect(&m_timer, &QTimer::timeout, this, [this] { writeNow(false); });
        connect(window->editarea(), &StyledEditField::textChangedAt, this,
                [this] { changed(); });
        connect(window, &UndoWindow::Close, this, [this] { closed(); });
        // A restored text is not on disk, but has no history that would enable Save.
        connect(window, &UndoWindow::EnableMenuItems, this, [this] {
            if (m_restored && m_unsaved)
                if (QAction* save = ::FileSave())
                    save->setEnabled(true);
        });
    }

    bool unsaved() const { return m_unsaved; }

    void changed()
    {
        RecoveryStore* store = current();
        if (!store)
            return;   // this run keeps no copies
        ++m_changes;
        // A window that holds no file and no text has nothing to lose.
        m_unsaved = !(m_window->m_openedfile.isEmpty() && m_window->editarea()->TextLength() == 0);
        if (m_unsaved) {
            // Named at the first change, so copies come back in the order their
            // windows were first changed.
            if (m_slot.isEmpty())
                m_slot = store->newSlot();
            m_timer.start(PauseMs);
        } else {
            m_timer.stop();
            dropCopy();
        }
    }

    void writeNow(bool force)
    {
        RecoveryStore* store = current();
        if (!store || !m_unsaved || m_written == m_changes)
            return;
        if (!force && m_window->editarea()->TextLength() > BigTextUnits && m_lastWrite.isValid()
            && m_lastWrite.elapsed() < BigTextIntervalMs) {
            m_timer.start(int(BigTextIntervalMs - m_lastWrite.elapsed()));
            return;
        }
        if (m_slot.isEmpty())
            m_slot = store->newSlot();
        store->write(m_slot, copyNow());
        m_written = m_changes;
        m_lastWrite.start();
    }

    void onDisk()
    {
        m_timer.stop();
        m_unsaved = false;
        m_restored = false;
        m_written = m_changes;
        dropCopy();
    }

    void closed()
    {
        m_timer.stop();
        RecoveryStore* store = current();
        if (!store)
            return;
        if (store->quitting()) {
            writeNow(true);   // kept for the next start
        } else if (m_unsaved) {
            store->keepAsUnsaved(m_slot, copyNow());
            m_slot.clear();
            m_unsaved = false;
        } else {
            dropCopy();
        }
    }

    // Text that is about to give way to another file's goes to Unsaved, as it
    // would at Close Window: Open asks nothing, so nothing else would keep it.
    void replacing()
    {
        m_timer.stop();
        RecoveryStore* store = current();
        if (!store || !m_unsaved)
            return;
        store->keepAsUnsaved(m_slot, copyNow());
        m_slot.clear();
        m_unsaved = false;
    }

    void hold(const QString& slot)
    {
        current();
        m_timer.stop();
        m_slot = slot;
        m_unsaved = true;
        m_restored = true;
        m_written = m_changes;   // the copy in slot is this text
    }

private:
    // The store of this run, or nullptr. A copy made for a store that is gone is
    // no longer this window's to touch.
    RecoveryStore* current()
    {
        RecoveryStore* store = RecoveryStore::active();
        if (store != m_store) {
            m_slot.clear();
            m_written = 0;
            if (m_store)
                disconnect(m_store, &RecoveryStore::keepNow, this, nullptr);
            m_store = store;
            if (store)
                connect(store, &RecoveryStore::keepNow, this, [this] { writeNow(true); });
        }
        return store;
    }

    void dropCopy()
    {
        if (!m_slot.isEmpty() && m_store)
            m_store->remove(m_slot);
        m_slot.clear();
    }

    RecoveredDocument copyNow() const
    {
        RecoveredDocument copy;
        copy.text = m_window->editarea()->Text();
        copy.file = m_window->m_openedfile;
        copy.format = m_window->m_openedformat;
        copy.stamp = m_window->m_openedstamp;
        copy.caret = m_window->editarea()->CaretPos();
        return copy;
    }

    mainwin* m_window;
    QPointer<RecoveryStore> m_store;
    QString m_slot;        // the name of this window's copy in m_store; empty if none
    bool m_unsaved = false;
    bool m_restored = false;
    quint64 m_changes = 0;
    quint64 m_written = 0;   // m_changes when the copy was last written
    QTimer m_timer;
    QElapsedTimer m_lastWrite;
};

void mainwin::recoveryWatch()
{
    m_recovery = new RecoveryKeeper(this);
}

void mainwin::recoveryOnDisk()
{
    m_recovery->onDisk();
}

void mainwin::recoveryReplacing()
{
    m_recovery->replacing();
}

bool mainwin::holdsUnsavedText() const
{
    return m_recovery->unsaved();
}

void mainwin::holdRecovered(const RecoveredDocument& copy, const QString& slot)
{
    m_editarea->replaceAllUnrecorded(copy.text);
    // Held with the stamp it had when the copy was made, so Save asks first if
    // another program changed the file while this text waited.
    holdDocument(copy.file, copy.format, copy.stamp);
    if (!copy.file.isEmpty() && this == ImplicitInstance<mainwin>::get())
        currentfile = copy.file;
    m_editarea->setSelStart(int(qBound(qint64(0), copy.caret, qint64(m_editarea->TextLength()))));
    m_recovery->hold(slot);
}

QList<mainwin*> mainwin::restoreRecovered(RecoveryStore& store)
{
    QList<mainwin*> windows;
    const QList<RecoveryStore::Taken> taken = store.takeOver();
    for (const RecoveryStore::Taken& copy : taken) {
        mainwin* window = nullptr;
        if (windows.isEmpty()) {
            mainwin* first = ImplicitInstance<mainwin>::get();
            if (first->m_openedfile.isEmpty() && first->editarea()->TextLength() == 0)
                window = first;
        }
        if (!window) {
            window = new mainwin;
            window->show();
        }
        window->holdRecovered(copy.document, copy.slot);
        windows << window;
    }
    if (!windows.isEmpty()) {
        windows.first()->raise();
        windows.first()->activateWindow();
    }
    return windows;
}
