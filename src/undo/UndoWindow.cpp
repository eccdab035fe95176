// SPDX-License-Identifier: GPL-3.0-or-later
#include "undo/UndoWindow.h"

#include "base/ExceptionBoundary.h"
#include "base/RuntimeExceptionPlus.h"
#include "commands/MenuBar1.h"
#include "undo/UndoStack.h"
#include "undo/UndoableAction.h"

#include <QAction>
#include <QCloseEvent>

using RuntimeExceptionPlus::guarded;

namespace {
std::unique_ptr<UndoStack> makeStack(UndoWindow* window, qint64 limit)
{
    return std::make_unique<UndoStack>(window, limit);
}

void setCaption(QAction* item, const QString& caption)
{
    if (item)
        item->setText(caption);
}

void enableItem(QAction* item, bool enabled)
{
    if (item)
        item->setEnabled(enabled);
}
} // namespace

UndoWindow::UndoWindow(qint64 limit, QWidget* parent)
try : UndoWindow(&makeStack, limit, parent) {
} catch (RuntimeException& e) {
    RuntimeExceptionPlus::Cascade(e, QStringLiteral("UndoWindow.UndoWindow"));
}

// The stack comes first, so that controls built by a subclass can already
// report to it.
UndoWindow::UndoWindow(StackFactory makeStack, qint64 limit, QWidget* parent)
    : QMainWindow(parent), uMgr(makeStack(this, limit)), m_selection(this)
{
    setAttribute(Qt::WA_DeleteOnClose); // closing discards the window and its history
    registerMenuHandler(QStringLiteral("EditUndo"), [this](int) { return _EditUndo_Action(); });
    registerMenuHandler(QStringLiteral("EditRedo"), [this](int) { return _EditRedo_Action(); });
    registerMenuHandler(QStringLiteral("FileClose"),
                        [this](int) { return _FileClose_Action(); });
    registerMenuHandler(QStringLiteral("FileSave"), [this](int) { return _FileSave_Action(); });
}

UndoWindow::~UndoWindow() = default;

bool UndoWindow::_EditUndo_Action()
{
    guarded("UndoWindow.EditUndo", [&] { uMgr->Undo(); });
    return false;
}

bool UndoWindow::_EditRedo_Action()
{
    guarded("UndoWindow.EditRedo", [&] { uMgr->Redo(); });
    return false;
}

bool UndoWindow::_FileClose_Action()
{
    guarded("UndoWindow.FileClose", [&] { close(); });
    return false;
}

bool UndoWindow::_FileSave_Action()
{
    guarded("UndoWindow.FileSave", [&] { SaveChanges(); });
    return false;
}

void UndoWindow::ClearChangeFlags()
{
    guarded("UndoWindow.ClearChangeFlags", [&] {
        uMgr->SavedChanges();
        SetAquaChangeFlag();
    });
}

void UndoWindow::SetAquaChangeFlag()
{
    guarded("UndoWindow.SetAquaChangeFlag", [] {});
}

void UndoWindow::SaveChanges()
{
    guarded("UndoWindow.SaveChanges", [&] { ClearChangeFlags(); });
}

void UndoWindow::ResetUndo()
{
    guarded("UndoWindow.ResetUndo", [&] {
        uMgr->Reset();
        ClearChangeFlags();
    });
}

bool UndoWindow::PromptToSaveChanges()
{
    return false;
}

void UndoWindow::SetUndoLimit(qint64 limit)
{
    guarded("UndoWindow.setUndoLimit", [&] { uMgr->SetUndoLimit(limit); });
}

QString UndoWindow::ClassName() const
{
    return QStringLiteral("UndoWindow");
}

void UndoWindow::FireModifiedEvent(std::shared_ptr<UndoableAction> action,
                                   const QString& menuText)
{
    guarded("UndoWindow.FireModifiedEvent", [&] {
        m_selection.selectionReported(action, menuText, [this](std::shared_ptr<UndoableAction> change) {
            emit Modified(change);
        });
    });
}

void UndoWindow::Undo(std::shared_ptr<UndoableAction> action)
{
    guarded("UndoWindow.Undo", [&] { m_selection.undo(action); });
}

UndoableRadioButton* UndoWindow::oldButton() const
{
    return m_selection.oldButton();
}

void UndoWindow::EndCurrentAction()
{
}

bool UndoWindow::CancelClose()
{
    return false;
}

bool UndoWindow::UnsavedBeyondHistory() const
{
    return false;
}

void UndoWindow::enableMenuItems()
{
    if (m_closed && !isVisible())
        return; // a closed window's history no longer speaks for the menus
    guarded("UndoWindow.EnableMenuItems", [&] {
        enableItem(::EditUndo(), uMgr->HasUndo());
        enableItem(::EditRedo(), uMgr->HasRedo());
        enableItem(::FileSave(), uMgr->HasUndo() || UnsavedBeyondHistory());
        emit EnableMenuItems();
    });
}

void UndoWindow::closeEvent(QCloseEvent* event)
{
    event->ignore(); // stays open unless the answer below says otherwise
    ExceptionBoundary::guard([&] {
        if (handleCancelClose())
            return;
        event->accept();
        m_closed = true;
        handleClose();
    });
}

bool UndoWindow::handleCancelClose()
{
    return guarded("UndoWindow.CancelClose", [&] {
        if (CancelClose())
            return true;
        return PromptToSaveChanges();
    });
}

void UndoWindow::handleClose()
{
    guarded("UndoWindow.Close", [&] {
        // The items are shared by every window: they keep these captions until
        // another window's history sets them again.
        setCaption(::EditUndo(), QStringLiteral("Can't Undo"));
        setCaption(::EditRedo(), QStringLiteral("Can't Redo"));
        emit Close();
    });
}
