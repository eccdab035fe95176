#include "styled/StyledEditField.h"

#include "app/MenuBar1.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QKeyEvent>

StyledEditField::StyledEditField(QWidget* parent) : QPlainTextEdit(parent)
{
    // One history only: ours.
    setUndoRedoEnabled(false);
    connect(this, &QPlainTextEdit::selectionChanged, &MenuBar1::instance(),
            &MenuBar1::requestRefresh);
}

void StyledEditField::enableMenuItems()
{
    MenuBar1& bar = MenuBar1::instance();
    const bool selection = textCursor().hasSelection();
    bar.item(QStringLiteral("EditCut"))->setEnabled(selection && !isReadOnly());
    bar.item(QStringLiteral("EditCopy"))->setEnabled(selection);
    bar.item(QStringLiteral("EditClear"))->setEnabled(selection && !isReadOnly());
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    bar.item(QStringLiteral("EditPaste"))->setEnabled(data && data->hasText() && !isReadOnly());
}

bool StyledEditField::event(QEvent* event)
{
    if (event->type() == QEvent::ShortcutOverride) {
        // QPlainTextEdit claims Ctrl+Z, Ctrl+V and friends for itself. Keys that a
        // menu item owns must reach the item, whose handlers record the step; make
        // the item's enabled state current first, since Qt fires enabled items only.
        auto* key = static_cast<QKeyEvent*>(event);
        const QKeySequence pressed(key->keyCombination());
        if (MenuBar1::instance().itemForShortcut(pressed)) {
            MenuBar1::instance().refresh();
            event->ignore();
            return true;
        }
    }
    return QPlainTextEdit::event(event);
}

void StyledEditField::replaceSelectionUnrecorded(const QString& text)
{
    QTextCursor cursor = textCursor();
    emit unrecordedChange(cursor.selectionStart());
    cursor.insertText(text);
    setTextCursor(cursor);
}

void StyledEditField::replaceAllUnrecorded(const QString& text)
{
    emit unrecordedChange(0);
    setPlainText(text);
}
