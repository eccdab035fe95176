// SPDX-License-Identifier: GPL-3.0-or-later
#include "undo/UndoStack.h"

#include "base/ModalSeam.h"
#include "base/RuntimeException.h"
#include "base/RuntimeExceptionPlus.h"
#include "commands/MenuBar1.h"
#include "undo/UndoProvider.h"
#include "undo/UndoWindow.h"
#include "undo/UndoableAction.h"

#include <QAction>
#include <QStackedWidget>
#include <QTabWidget>
#include <QWidget>

using RuntimeExceptionPlus::guarded;

namespace {
void setCaption(QAction* item, const QString& caption)
{
    if (item)
        item->setText(caption);
}
} // namespace

UndoStack::UndoStack(UndoWindow* window, qint64 limit)
{
    guarded("UndoStack.UndoStack", [&] {
        m_index = -1;
        m_saveIndex = -1;
        m_myWindow = window;
        m_undoLimit = limit;
    });
}

UndoStack::~UndoStack() = default;

void UndoStack::Record(std::shared_ptr<UndoableAction> action, const QString& menuText)
{
    guarded("UndoStack.Record", [&] {
        if (!action)
            throw NilObjectException(QStringLiteral("Record was given no action"));
        if (!menuText.isEmpty())
            action->menuText = menuText;

        // The provider of the previous action stops extending it.
        if (m_index >= 0) {
            const std::shared_ptr<UndoableAction> top = m_actions[m_index];
            if (top->sender.get() != action->sender.get())
                top->sender->EndCurrentAction();
        }

        if (m_undoing && m_index >= 0) {
            // The reversal of the entry being undone or redone takes its place
            // and keeps the caption the person saw.
            action->menuText = m_actions[m_index]->menuText;
            m_actions[m_index] = action;
        } else {
            if (m_index < m_saveIndex)
                m_dirty = true; // the saved state is in the redo history about to go
            // Otherwise dirty stays as it is: once the saved state is unreachable
            // it stays unreachable until the next save.
            m_actions.erase(m_actions.begin() + (m_index + 1), m_actions.end());
            m_actions.append(action);
            ++m_index;
        }

        if (m_undoLimit >= 1) {
            while (m_index >= m_undoLimit) {
                m_actions.removeFirst();
                --m_index;
                m_dirty = true;
            }
        }

        tellWindow();
        requestMenuRefresh();
    });
}

void UndoStack::Undo()
{
    guarded("UndoStack.Undo", [&] {
        if (!HasUndo()) {
            ModalSeam::current().beep();
            ModalSeam::current().message(
                QStringLiteral("UndoStack.Undo:  Undo called, but no undo action available"));
        } else {
            const quint64 generation = m_generation;
            m_undoing = true;
            try {
                const std::shared_ptr<UndoableAction> action = m_actions[m_index];
                showProvidersPage(action);
                action->sender->Undo(action);
            } catch (...) {
                // Not undone: the entry stays done and the stack idle.
                m_undoing = false;
                throw;
            }
            if (generation == m_generation) // a Reset meanwhile leaves nothing to move
                --m_index;
            m_undoing = false;
            requestMenuRefresh();
        }
        tellWindow();
    });
}

bool UndoStack::HasUndo()
{
    return guarded("UndoStack.HasUndo", [&] {
        if (m_index >= 0)
            setCaption(::EditUndo(), QStringLiteral("Undo ") + m_actions[m_index]->menuText);
        else
            setCaption(::EditUndo(), QStringLiteral("Can't Undo"));
        return m_index >= 0;
    });
}

bool UndoStack::HasRedo()
{
    return guarded("UndoStack.HasRedo", [&] {
        const qint64 last = m_actions.size() - 1;
        if (m_index < last)
            setCaption(::EditRedo(), QStringLiteral("Redo ") + m_actions[m_index + 1]->menuText);
        else
            setCaption(::EditRedo(), QStringLiteral("Can't Redo"));
        return m_index < static_cast<qint64>(m_actions.size()) - 1;
    });
}

void UndoStack::Redo()
{
    guarded("UndoStack.Redo", [&] {
        if (!HasRedo()) {
            ModalSeam::current().beep();
            ModalSeam::current().message(
                QStringLiteral("UndoStack.Redo:  Redo called, but no redo action available"));
        } else {
            const quint64 generation = m_generation;
            m_undoing = true;
            ++m_index;
            try {
                const std::shared_ptr<UndoableAction> action = m_actions[m_index];
                action->sender->Undo(action);
            } catch (...) {
                // Not redone: the entry goes back to the redo history, the stack idle.
                m_undoing = false;
                if (generation == m_generation)
                    --m_index;
                throw;
            }
            m_undoing = false;
            requestMenuRefresh();
        }
        tellWindow();
    });
}

void UndoStack::Reset()
{
    guarded("UndoStack.Reset", [&] {
        m_actions.clear();
        m_index = -1;
        m_saveIndex = -1;
        ++m_generation;
        setCaption(::EditUndo(), QStringLiteral("Can't Undo"));
        setCaption(::EditRedo(), QStringLiteral("Can't Redo"));
    });
}

void UndoStack::SetUndoLimit(qint64 limit)
{
    guarded("UndoStack.setUndoLimit", [&] { m_undoLimit = limit; });
}

void UndoStack::SavedChanges()
{
    guarded("UndoStack.savedChanges", [&] {
        m_saveIndex = m_index;
        m_dirty = false;
    });
}

bool UndoStack::HasChanged()
{
    return guarded("UndoStack.hasChanged", [&] { return m_index != m_saveIndex || m_dirty; });
}

void UndoStack::tellWindow()
{
    if (m_myWindow)
        m_myWindow->SetAquaChangeFlag();
}

void UndoStack::requestMenuRefresh()
{
    MenuBar1::instance().requestRefresh();
}

// Before a control reverses a change, the person should see where it happens:
// its window comes to the front and the page panel holding it shows its page.
void UndoStack::showProvidersPage(const std::shared_ptr<UndoableAction>& action)
{
    auto* control = dynamic_cast<QWidget*>(action->sender.get());
    if (!control || control->isWindow())
        return;
    QWidget* window = control->window();
    // Only a window not yet in front is brought there: asking the window system
    // again for every step of a burst (undo all) costs a round trip each.
    if (!window->isVisible())
        window->show();
    if (!window->isActiveWindow()) {
        window->raise();
        window->activateWindow();
    }

    // The nearest page panel around the control; plain layout containers in
    // between are part of the page.
    for (QWidget* page = control; page && page != window; page = page->parentWidget()) {
        auto* panel = qobject_cast<QStackedWidget*>(page->parentWidget());
        if (!panel)
            continue;
        if (auto* tabs = qobject_cast<QTabWidget*>(panel->parentWidget()))
            tabs->setCurrentWidget(page);
        else
            panel->setCurrentWidget(page);
        return;
    }
}
