#pragma once
#include <QPlainTextDocumentLayout>
#include <functional>

// The text area's document layout. It is QPlainTextDocumentLayout, except for the
// edit that stays inside one line (every keystroke): that line alone is laid out
// again. The base class also rescans every line of the document whenever the
// widest line gets narrower (a Backspace after joining two lines), which costs
// tens of milliseconds per key in a 100 MB file; that width only sizes a
// horizontal scroll bar, which a wrapping text area never shows.
class EditFieldLayout : public QPlainTextDocumentLayout {
    Q_OBJECT
public:
    // width: the width lines wrap at, 0 for no wrapping (the text area's viewport).
    EditFieldLayout(QTextDocument* document, std::function<qreal()> width);

protected:
    void documentChanged(int from, int charsRemoved, int charsAdded) override;

private:
    void layoutLine(const QTextBlock& block);

    std::function<qreal()> m_width;
    int m_blockCount = -1; // as the base last saw it; -1 before its first change
};
