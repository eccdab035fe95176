#include "tools/statswindow.h"

#include "app/Controls.h"
#include "app/ExceptionBoundary.h"
#include "app/WindowAccessible.h"
#include "editor/mainwin.h"
#include "styled/StyledEditField.h"
#include "tools/BusyCursor.h"

#include <QLabel>
#include <QPushButton>
#include <QTextBoundaryFinder>

namespace {

// Code units that always stand alone as a character when next to another such
// unit (apart from CR LF): none of them is a combining mark, a joiner, a prefix,
// a regional indicator, a Hangul jamo or half of a surrogate pair. Most texts are
// made of nothing else, and then every unit but the LF of a CR LF is a character.
bool standsAlone(char16_t c)
{
    return c < 0x0300                      // Latin, controls, spacing modifiers
           || (c >= 0x0370 && c <= 0x0482) // Greek, Cyrillic letters
           || (c >= 0x048A && c <= 0x052F) // more Cyrillic letters
           || (c >= 0x4E00 && c <= 0x9FFF) // CJK ideographs
           || (c >= 0xAC00 && c <= 0xD7A3); // Hangul syllables
}

qint64 graphemeClusters(QStringView text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.data(), text.size());
    qint64 clusters = 0;
    while (finder.toNextBoundary() != -1)
        ++clusters;
    return clusters;
}

} // namespace

using Controls::makeButton;
using Controls::makeLabel;

statswindow::statswindow(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("statswindow"));
    WindowAccessible::markAsWindow(this);
    setWindowTitle(QStringLiteral("Statistics"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                   | Qt::WindowMinMaxButtonsHint | Qt::CustomizeWindowHint);
    resize(288, 170);
    setMinimumSize(64, 64);
    setMaximumSize(32000, 32000);

    m_statchars = makeLabel(this, "statchars", "Untitled", QRect(122, 84, 100, 20));
    m_statwords = makeLabel(this, "statwords", "Untitled", QRect(122, 20, 100, 20));
    m_statlines = makeLabel(this, "statlines", "Untitled", QRect(122, 52, 100, 20));
    m_Label2 = makeLabel(this, "Label2", "Words: ", QRect(20, 20, 100, 20));
    m_linecount = makeLabel(this, "linecount", "Lines: ", QRect(20, 52, 100, 20));
    m_Label4 = makeLabel(this, "Label4", "Characters: ", QRect(20, 84, 100, 20));
    m_Label4->setWordWrap(true);

    m_PushButton1 = makeButton(this, "PushButton1", "Close", QRect(188, 116, 80, 34));
    m_PushButton1->setFocus();
    connect(m_PushButton1, &QPushButton::clicked, this,
            [this] { ExceptionBoundary::guard([this] { PushButton1_Action(); }); });

    Controls::closeOnEscape(this);
    Open();
}

void statswindow::Open()
{
    m_counted = mainwin::lastActive();
    const QString text = m_counted->editarea()->Text();
    const BusyCursor busy(text.size());
    const Counts counts = count(text);
    m_statlines->setText(QString::number(counts.lines));
    m_statwords->setText(QString::number(counts.words));
    m_statchars->setText(QString::number(counts.characters));
}

statswindow::Counts statswindow::count(QStringView text)
{
    Counts counts;
    if (text.isEmpty())
        return counts;
    // One pass for line feeds, spaces and whether segmenting can be skipped.
    // Qt's segmentation looks at the script of the surrounding text (a mark after a
    // space can join it or not), so a text with any other unit is segmented whole.
    const char16_t* units = text.utf16();
    const qsizetype size = text.size();
    qint64 lineFeeds = 0, spaces = 0, crlf = 0;
    bool allStandAlone = true;
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = units[i];
        if (c == u'\n' || c == u'\u2029') {
            ++lineFeeds;
            if (i > 0 && units[i - 1] == u'\r')
                ++crlf;
        } else if (c == u' ') {
            ++spaces;
        } else if (!standsAlone(c)) {
            allStandAlone = false;
        }
    }
    counts.characters = allStandAlone ? size - crlf : graphemeClusters(text);
    counts.lines = lineFeeds + 1;
    counts.words = spaces + 1;
    return counts;
}

void statswindow::PushButton1_Action()
{
    close();
}
