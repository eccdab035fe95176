// SPDX-License-Identifier: GPL-3.0-or-later
// mainwin: the link between the text area and the window's history.
#include "editor/mainwin.h"

#include "commands/MenuBar1.h"
#include "styled/WholeText.h"
#include "undo/ChangeAction.h"
#include "undo/MoveAction.h"
#include "undo/UndoStack.h"
#include "undo/UndoableEditField.h"

#include <limits>
#include <utility>

namespace {
qint64 lengthOf(const Variant& contents)
{
    return contents.isPayload() ? contents.toPayload()->length() : qint64(contents.toString().size());
}

// What a step does to the text: the range it leaves behind, [start, end), and by how
// much it changes the length of what follows. False for steps without text.
bool reach(const UndoableAction& action, qint64& end, qint64& growth)
{
    if (auto change = dynamic_cast<const ChangeAction*>(&action)) {
        if (change->newContents.payload<WholeText>()) {
            // Undoing or redoing it puts a whole text back: nothing after it is
            // out of its reach, not even text added at the end since.
            end = std::numeric_limits<qint64>::max() / 2;
            growth = 0;
            return true;
        }
        end = change->pos + lengthOf(change->newContents);
        growth = lengthOf(change->newContents) - lengthOf(change->oldContents);
        return true;
    }
    if (auto move = dynamic_cast<const MoveAction*>(&action)) {
        end = qMax(move->oldPos, move->newPos) + move->length;
        growth = 0;
        return true;
    }
    return false;
}
} // namespace

bool mainwin::UnsavedBeyondHistory() const
{
    // Undoing past the steps the file holds changes the text as much as a new step.
    return m_unrecordedSinceDisk || uMgr->index() < m_stepOnDisk;
}

void mainwin::editarea_Modified(UndoableEditField*, std::shared_ptr<UndoableAction> action)
{
    uMgr->Record(action, QString());
}

// The one place where changes the history does not record meet the history: Tab,
// the dates and Open (all through the field's unrecorded paths), and any change
// the field saw happen unannounced. Replace and case conversion are steps of
// their own and never come here.
//
// A change is harmless when it starts at or after the point from which on no undo
// or redo will ever touch the text; there the history stays. Otherwise a later
// Undo would act on the wrong characters, so the history is dropped: Undo is then
// unavailable, never wrong.
//
// That point is not simply the largest step end: each step's end is an offset in
// the text of its own time. (Type "abc", go home, type "XXXXX": the first step ends
// at 3 and the second at 5, yet undoing both removes characters up to offset 8 of
// today's text.) So each end is carried forward through the steps after it, and
// the redo steps are carried back the same way.
void mainwin::editarea_UnrecordedChange(int position)
{
    // The history will not enable Save for this change; the window does.
    if (!std::exchange(m_unrecordedSinceDisk, true))
        MenuBar1::instance().requestRefresh();

    const UndoProvider* field = m_editarea;
    const QList<std::shared_ptr<UndoableAction>>& actions = uMgr->actions();
    const qint64 done = uMgr->index();
    qint64 end = 0;
    qint64 growth = 0;

    // Done steps, oldest first: in the text after step k, nothing before `safe`
    // is beyond the reach of undoing steps k, k-1, ... 0.
    qint64 safe = 0;
    for (qint64 k = 0; k <= done && k < actions.size(); ++k)
        if (actions[k]->sender.get() == field && reach(*actions[k], end, growth))
            safe = qMax(end, safe + growth);

    // Redo steps, newest first, carried back to today's text the same way.
    qint64 redoSafe = 0;
    for (qint64 j = actions.size() - 1; j > done; --j)
        if (actions[j]->sender.get() == field && reach(*actions[j], end, growth))
            redoSafe = qMax(end, redoSafe + growth);

    if (position < qMax(safe, redoSafe)) {
        uMgr->Reset();
        m_editarea->EndCurrentAction();
        MenuBar1::instance().requestRefresh();
    }
}
