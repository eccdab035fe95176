// SPDX-License-Identifier: GPL-3.0-or-later
// mainwin: how the text area is viewed. The zoom is kept for the next start, a tab
// character stands at the popup's width, and a choice in the popup hands the keys
// back to the text.
#include "editor/mainwin.h"

#include "undo/UndoableEditField.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QSettings>

namespace {

const QString ZoomKey = QStringLiteral("view/zoom");

// Gives the focus to target once the person has chosen in a popup: an entry of
// its list (a click, or Return in the list), or Return on the closed popup. An
// arrow key or the wheel on the closed popup changes its value and leaves the
// focus there, so the next arrow goes on changing it.
class FocusAfterChoice : public QObject {
public:
    FocusAfterChoice(QComboBox* popup, QWidget* target) : QObject(popup), m_popup(popup), m_target(target)
    {
        popup->installEventFilter(this);
        // Installed after the list's own filters, these see a choosing key or
        // click before the list acts on it.
        popup->view()->installEventFilter(this);
        popup->view()->viewport()->installEventFilter(this);
        popup->view()->window()->installEventFilter(this);
        connect(popup, &QComboBox::activated, this, [this] {
            if (m_choosing)
                giveFocus();
        });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if (watched == m_popup) {
            if (type == QEvent::KeyPress) {
                const int key = static_cast<QKeyEvent*>(event)->key();
                if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                    giveFocus();
                    return true;
                }
            }
            if (type == QEvent::KeyPress || type == QEvent::Wheel)
                m_choosing = false;
        } else if (type == QEvent::Show) {
            m_choosing = false;   // the list opens: nothing chosen yet
        } else if (type == QEvent::MouseButtonRelease) {
            m_choosing = true;
        } else if (type == QEvent::KeyPress || type == QEvent::ShortcutOverride) {
            // (The list takes Return as it is offered as a shortcut, before the key press.)
            const int key = static_cast<QKeyEvent*>(event)->key();
            m_choosing = key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Select;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void giveFocus()
    {
        m_choosing = false;
        if (m_target)
            m_target->setFocus(Qt::PopupFocusReason);
    }

    QComboBox* m_popup;
    QPointer<QWidget> m_target;
    bool m_choosing = false;   // a key or click in the open list that may choose an entry
};

} // namespace

void mainwin::setUpView()
{
    m_editarea->setZoom(QSettings().value(ZoomKey, 0).toInt());
    connect(m_editarea, &TextView::zoomChanged, this, [](int steps) { QSettings().setValue(ZoomKey, steps); });

    // The popup's value as drawn ("12" too, though Tab inserts 14 spaces there).
    m_editarea->setTabWidth(m_Popuptab->currentText().toInt());
    connect(m_Popuptab, &QComboBox::currentTextChanged, this,
            [this](const QString& width) { m_editarea->setTabWidth(width.toInt()); });
    new FocusAfterChoice(m_Popuptab, m_editarea);
}
