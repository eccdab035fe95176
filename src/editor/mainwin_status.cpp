// mainwin: the status line and the Tab key.
#include "editor/mainwin.h"

#include "undo/UndoableEditField.h"

#include <QComboBox>
#include <QLabel>
#include <QTextBlock>

void mainwin::editarea_SelChange(StyledEditField* field)
{
    // Lines and columns count from 1; only the start of a selection counts.
    const int start = field->SelStart();
    const QTextBlock line = field->document()->findBlock(start);
    m_Linenumber->setText(QStringLiteral("ln: ") + QString::number(line.blockNumber() + 1));
    m_colnumber->setText(QStringLiteral("col: ") + QString::number(start - line.position() + 1));
}

bool mainwin::editarea_KeyDown(StyledEditField* field, const QString& key)
{
    if (key.isEmpty() || key.at(0) != QLatin1Char('\t'))
        return false;
    // The popup's row is the tab width: "4" to "14" spaces. Not recorded; the
    // window's history is checked against it (editarea_UnrecordedChange).
    const int width = m_Popuptab->currentText().toInt();
    if (width > 0)
        field->replaceSelectionUnrecorded(QString(width, QLatin1Char(' ')));
    return false;
}
