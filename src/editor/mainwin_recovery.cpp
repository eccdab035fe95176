// SPDX-License-Identifier: GPL-3.0-or-later
// mainwin: copies of unsaved text kept for recovery, and bringing them back.
#include "editor/mainwin.h"

#include "base/ImplicitInstance.h"
#include "base/ModalSeam.h"
#include "editor/RecoveryStore.h"
#include "styled/StyledEditField.h"
#include "base/BusyCursor.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>

namespace {

// How long typing must pause before the copy is written.
constexpr int PauseMs = 1000;
// While typing goes on without such a pause, the copy is written this long after
// the first change it does not hold yet: a crash loses at most this much typing.
constexpr qint64 MostDelayMs = 2000;
// Groups of chunk handles made between two events while a snapshot is prepared:
// a millisecond or two.
constexpr int PrepareSteps = 2;

} // namespace

// One window's side of the recovery store: notices changes, writes the copy a
// moment after typing pauses (and every 2 s while it does not), and decides at
// closing where the text goes.
class RecoveryKeeper : public QObject {
public:
    explicit RecoveryKeeper(mainwin* window) : QObject(window), m_window(window)
    {
        m_timer.setSingleShot(true);
        connect(&m_timer, &QTimer::timeout, this, [this] { writeNow(); });
        // The first snapshot of a big text makes a handle on each of its chunks;
        // done a little at a time between keys, it is not done all at once in a
        // key's way when the copy is due.
        connect(&m_preparing, &QTimer::timeout, this, [this] {
            if (m_window->editarea()->prepareTextSnapshot(PrepareSteps))
                m_preparing.stop();
        });
        connect(window->editarea(), &StyledEditField::textChangedAt, this,
                [this] { changed(); });
        connect(window, &UndoWindow::Close, this, [this] { closed(); });
    }

    bool unsaved() const { return m_unsaved; }
    bool stampUnknown() const { return m_stampUnknown; }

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
            if (!m_waitingSince.isValid())
                m_waitingSince.start();
            const qint64 left = MostDelayMs - m_waitingSince.elapsed();
            m_timer.start(int(qBound<qint64>(0, left, qint64(PauseMs))));
            if (!m_preparing.isActive())
                m_preparing.start(0);
        } else {
            m_timer.stop();
            m_waitingSince.invalidate();
            dropCopy();
        }
    }

    // Asks for the copy of the text as it is now; the worker writes it.
    void writeNow()
    {
        RecoveryStore* store = current();
        if (!store || !m_unsaved || m_written == m_changes)
            return;
        if (m_slot.isEmpty())
            m_slot = store->newSlot();
        store->write(m_slot, copyNow());
        m_written = m_changes;
        m_waitingSince.invalidate();
    }

    void onDisk()
    {
        m_timer.stop();
        m_waitingSince.invalidate();
        m_unsaved = false;
        m_stampUnknown = false;
        m_written = m_changes;
        dropCopy();
    }

    // Before the window closes: its unsaved text is kept where it belongs (a copy
    // for the next start when the program ends, Unsaved at Close Window), or
    // wherever it still can be; when nothing can take it, the window stays open
    // (false) and the person is told why.
    bool mayClose()
    {
        RecoveryStore* store = current();
        if (!store || !m_unsaved)
            return true;
        m_timer.stop();
        QStringList reasons;
        if (store->quitting()) {
            if (keepCopy(store, &reasons))
                return true;
            QString where;
            if (keepInUnsaved(store, &where, &reasons)) {
                ModalSeam::current().message(
                    tr("The unsaved text of \"%1\" could not be kept for the next start (%2). "
                       "It was kept in \"%3\".")
                        .arg(m_window->windowTitle(), reasons.join(QStringLiteral("; ")),
                             QDir::toNativeSeparators(where)));
                return true;
            }
        } else {
            QString where;
            if (keepInUnsaved(store, &where, &reasons))
                return true;
            if (keepCopy(store, &reasons)) {
                ModalSeam::current().message(
                    tr("The unsaved text of a closed window could not be kept in \"Unsaved\" "
                       "(%1). It comes back at the next start.")
                        .arg(reasons.join(QStringLiteral("; "))));
                return true;
            }
        }
        ModalSeam::current().message(
            tr("The unsaved text of \"%1\" cannot be kept anywhere (%2).\n\nThe window stays "
               "open. Save As can write its text to another place.")
                .arg(m_window->windowTitle(), reasons.join(QStringLiteral("; "))));
        return false;
    }

    void closed()
    {
        m_timer.stop();
        if (m_kept || !m_store)
            return;
        if (m_unsaved)
            writeNow();   // not asked before closing: the copy stays for the next start
        else
            dropCopy();
    }

    // Text that is about to give way to another file's goes to Unsaved, as it
    // would at Close Window: Open asks nothing, so nothing else would keep it.
    // False, with a message, when it could be kept nowhere: Open then stops.
    bool replacing()
    {
        m_timer.stop();
        RecoveryStore* store = current();
        if (!store || !m_unsaved)
            return true;
        QStringList reasons;
        QString where;
        if (keepInUnsaved(store, &where, &reasons)) {
            m_unsaved = false;
            m_kept = false;
            return true;
        }
        if (keepCopy(store, &reasons)) {
            ModalSeam::current().message(
                tr("The unsaved text of this window could not be kept in \"Unsaved\" (%1). "
                   "It comes back at the next start.")
                    .arg(reasons.join(QStringLiteral("; "))));
            // The copy is no longer this window's text: it waits for the next start.
            m_slot.clear();
            m_unsaved = false;
            m_kept = false;
            return true;
        }
        ModalSeam::current().message(
            tr("The unsaved text of this window cannot be kept anywhere (%1), so no other "
               "file is opened in its place.")
                .arg(reasons.join(QStringLiteral("; "))));
        return false;
    }

    void hold(const RecoveredDocument& copy, const QString& slot)
    {
        current();
        m_timer.stop();
        m_slot = slot;
        m_unsaved = true;
        // A copy that did not know how its file stood cannot tell whether another
        // program changed it since: the first Save asks.
        m_stampUnknown = !copy.file.isEmpty() && copy.stamp.state == FileStamp::Unknown;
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
                connect(store, &RecoveryStore::keepNow, this, [this] { writeNow(); });
        }
        return store;
    }

    // The copy for the next start, written now unless the one there is this text.
    bool keepCopy(RecoveryStore* store, QStringList* reasons)
    {
        if (!store->usable()) {
            reasons->append(store->refusal());
            return false;
        }
        if (m_slot.isEmpty())
            m_slot = store->newSlot();
        if (m_written == m_changes && store->holds(m_slot)) {
            m_kept = true;
            return true;
        }
        QString error;
        if (!store->writeNow(m_slot, copyNow(), &error)) {
            reasons->append(error);
            return false;
        }
        m_written = m_changes;
        m_kept = true;
        return true;
    }

    bool keepInUnsaved(RecoveryStore* store, QString* where, QStringList* reasons)
    {
        QString error;
        BusyCursor busy(m_window->editarea()->TextLength());
        if (!store->keepAsUnsaved(m_slot, copyNow(), where, &error)) {
            reasons->append(error);
            return false;
        }
        m_slot.clear();
        m_kept = true;
        return true;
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
        // A snapshot, not the text: it costs a copy of the tree's nodes (the
        // handles on its chunks were made ahead), and the worker reads it while
        // typing goes on.
        copy.snapshot = m_window->editarea()->textSnapshot();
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
    bool m_stampUnknown = false;
    bool m_kept = false;     // the text was kept before closing
    quint64 m_changes = 0;
    quint64 m_written = 0;   // m_changes when the copy was last asked for
    QTimer m_timer;
    QTimer m_preparing;
    QElapsedTimer m_waitingSince;   // since the first change the copy does not hold
};

void mainwin::recoveryWatch()
{
    m_recovery = new RecoveryKeeper(this);
}

void mainwin::recoveryOnDisk()
{
    m_recovery->onDisk();
}

bool mainwin::recoveryReplacing()
{
    return m_recovery->replacing();
}

bool mainwin::recoveredStampUnknown() const
{
    return m_recovery->stampUnknown();
}

bool mainwin::CancelClose()
{
    return !m_recovery->mayClose();
}

bool mainwin::quitKeepingText()
{
    RecoveryStore* store = RecoveryStore::active();
    // Windows closing now keep their unsaved text for the next start.
    if (store)
        store->setQuitting();
    QApplication::closeAllWindows();
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (qobject_cast<mainwin*>(widget) && widget->isVisible()) {
            // A window whose text could be kept nowhere stayed open, and said why.
            if (store)
                store->setQuitting(false);
            return false;
        }
    QCoreApplication::exit(0);
    return true;
}

bool mainwin::holdsUnsavedText() const
{
    return m_recovery->unsaved();
}

void mainwin::holdRecovered(const RecoveredDocument& copy, const QString& slot)
{
    // A copy read back is a text built as Open builds one: taken over, not copied.
    if (copy.pieces)
        m_editarea->replaceAllUnrecordedBuilt([&copy](PieceTree& fresh) {
            fresh.swap(*copy.pieces);
            return true;
        });
    else
        m_editarea->replaceAllUnrecorded(copy.text);
    // Held with the stamp it had when the copy was made, so Save asks first if
    // another program changed the file while this text waited.
    holdDocument(copy.file, copy.format, copy.stamp);
    if (!copy.file.isEmpty() && this == ImplicitInstance<mainwin>::get())
        currentfile = copy.file;
    m_editarea->setSelStart(int(qBound(qint64(0), copy.caret, qint64(m_editarea->TextLength()))));
    m_recovery->hold(copy, slot);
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
