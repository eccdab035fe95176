#include "styled/EditFieldLayout.h"

#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QtMath>
#include <climits>

EditFieldLayout::EditFieldLayout(QTextDocument* document, std::function<qreal()> width)
    : QPlainTextDocumentLayout(document), m_width(std::move(width))
{
}

void EditFieldLayout::documentChanged(int from, int charsRemoved, int charsAdded)
{
    QTextDocument* doc = document();
    const QTextBlock first = doc->findBlock(from);
    const QTextBlock last = doc->findBlock(qMax(0, from + charsRemoved + charsAdded - 1));
    if (first == last && doc->blockCount() == m_blockCount && first.isValid() && first.length()) {
        const QRectF before = blockBoundingRect(first);
        const int linesBefore = doc->lineCount();
        layoutLine(first);
        if (doc->lineCount() != linesBefore)
            emit documentSizeChanged(documentSize());
        if (blockBoundingRect(first).height() == before.height())
            emit updateBlock(first);
        else
            emit update(QRectF(0., -doc->documentMargin(), 1000000000., 1000000000.));
        return;
    }
    QPlainTextDocumentLayout::documentChanged(from, charsRemoved, charsAdded);
    m_blockCount = doc->blockCount();
}

// The base class's own layout of one line, without the width bookkeeping.
void EditFieldLayout::layoutLine(const QTextBlock& block)
{
    const QTextDocument* doc = document();
    const qreal margin = doc->documentMargin();
    QTextLayout* layout = block.layout();
    layout->setTextOption(doc->defaultTextOption());
    qreal available = m_width ? m_width() : 0;
    if (available <= 0)
        available = qreal(INT_MAX);
    available -= 2 * margin;

    qreal height = 0;
    layout->beginLayout();
    for (;;) {
        QTextLine line = layout->createLine();
        if (!line.isValid())
            break;
        line.setLeadingIncluded(true);
        line.setLineWidth(available);
        line.setPosition(QPointF(margin, height));
        height += line.height();
        if (line.leading() < 0)
            height += qCeil(line.leading());
    }
    layout->endLayout();
    const_cast<QTextBlock&>(block).setLineCount(block.isVisible() ? layout->lineCount() : 0);
}
