#include "tools/replaceWindow.h"

#include "app/Controls.h"
#include "app/ExceptionBoundary.h"
#include "app/ModalSeam.h"
#include "app/WindowAccessible.h"
#include "editor/mainwin.h"
#include "styled/StyledEditField.h"
#include "tools/BusyCursor.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QList>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QScreen>
#include <QStyle>
#include <QTimer>

#include <limits>
#include <memory>
#include <thread>

namespace {

using Controls::makeButton;
using Controls::makeField;
using Controls::makeLabel;

// One piece of a replacement pattern: literal text, or the text of a group.
struct Piece {
    QStringView literal;
    int group = 0; // 0: literal
};

// The replacement pattern cut into pieces, reading group references the way
// QString::replace(QRegularExpression, QString) does: a backslash and one or two
// digits naming an existing group (the longer when both do); anything else is literal.
QList<Piece> replacementPieces(const QString& replacement, int groups)
{
    QList<Piece> pieces;
    const QStringView after(replacement);
    qsizetype literalStart = 0;
    for (qsizetype i = 0; i + 1 < after.size(); ++i) {
        if (after[i] != u'\\')
            continue;
        int number = after[i + 1].digitValue();
        if (number <= 0 || number > groups)
            continue;
        qsizetype length = 2;
        if (i + 2 < after.size()) {
            const int second = after[i + 2].digitValue();
            if (second >= 0 && number * 10 + second <= groups) {
                number = number * 10 + second;
                length = 3;
            }
        }
        if (i > literalStart)
            pieces.append({after.mid(literalStart, i - literalStart), 0});
        pieces.append({QStringView(), number});
        literalStart = i + length;
        i += length - 1;
    }
    if (literalStart < after.size())
        pieces.append({after.mid(literalStart), 0});
    return pieces;
}

} // namespace

replaceWindow::replaceWindow(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("replaceWindow"));
    WindowAccessible::markAsWindow(this);
    setWindowTitle(QStringLiteral("Replace"));
    // Close and minimise only: the window keeps its size.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                   | Qt::WindowMinimizeButtonHint | Qt::CustomizeWindowHint);
    setFixedSize(400, 180);

    m_Label1 = makeLabel(this, "Label1", "Find:", QRect(20, 14, 100, 20));
    m_Label2 = makeLabel(this, "Label2", "Replace:", QRect(20, 67, 100, 20));
    m_findField = makeField(this, "findField", QRect(20, 33, 269, 22));
    m_replaceField = makeField(this, "replaceField", QRect(20, 85, 269, 22));
    m_Label1->setBuddy(m_findField);
    m_Label2->setBuddy(m_replaceField);

    m_PushButton1 = makeButton(this, "PushButton1", "Replace", QRect(301, 79, 80, 28));
    m_PushButton3 = makeButton(this, "PushButton3", "OK", QRect(301, 134, 80, 26));
    m_PushButton3->setDefault(true);

    setTabOrder(m_findField, m_replaceField);
    setTabOrder(m_replaceField, m_PushButton1);
    setTabOrder(m_PushButton1, m_PushButton3);
    m_findField->setFocus();

    connect(m_PushButton1, &QPushButton::clicked, this,
            [this] { ExceptionBoundary::guard([this] { PushButton1_Action(); }); });
    connect(m_PushButton3, &QPushButton::clicked, this,
            [this] { ExceptionBoundary::guard([this] { PushButton3_Action(); }); });

    Controls::closeOnEscape(this);
    // Centred on the main screen.
    if (QScreen* screen = QGuiApplication::primaryScreen())
        setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size(),
                                        screen->availableGeometry()));
}

void replaceWindow::keyPressEvent(QKeyEvent* event)
{
    // A plain widget window has no default-button handling of its own; Return and
    // Enter that no control took (the fields pass them on) press "OK".
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        ExceptionBoundary::guard([this] { m_PushButton3->click(); });
        return;
    }
    QWidget::keyPressEvent(event);
}

replaceWindow::Outcome replaceWindow::replaceAll(const QString& text, const QString& pattern,
                                                 const QString& replacement,
                                                 const std::atomic<bool>* cancel)
{
    Outcome outcome;
    if (pattern.isEmpty()) {
        outcome.problem = QStringLiteral("The search pattern is empty.");
        return outcome;
    }
    const QRegularExpression expression(pattern, QRegularExpression::CaseInsensitiveOption);
    if (!expression.isValid()) {
        outcome.problem = QStringLiteral("The search pattern is not valid: %1 at position %2.")
                              .arg(expression.errorString())
                              .arg(expression.patternErrorOffset());
        return outcome;
    }

    // Built match by match rather than with QString::replace: when the engine gives
    // up on its work limits part of the way through, QString::replace keeps the
    // replacements made so far and drops the rest without a word. Here the text
    // must come out either fully replaced or untouched.
    const QList<Piece> pieces = replacementPieces(replacement, expression.captureCount());
    QString result;
    qsizetype copied = 0;
    bool emptyMatchAtEnd = false;
    QRegularExpressionMatchIterator matches = expression.globalMatch(text);
    while (matches.hasNext()) {
        if (cancel && *cancel) {
            outcome = Outcome();
            outcome.cancelled = true;
            return outcome;
        }
        const QRegularExpressionMatch match = matches.next();
        if (outcome.matches == 0)
            result.reserve(text.size());
        ++outcome.matches;
        result.append(QStringView(text).mid(copied, match.capturedStart() - copied));
        for (const Piece& piece : pieces)
            result.append(piece.group ? match.capturedView(piece.group) : piece.literal);
        copied = match.capturedEnd();
        emptyMatchAtEnd = match.capturedLength() == 0 && copied == text.size();
    }
    // The iterator ends either at the true end of the search (valid) or where the
    // engine stopped on an error: its match limit or its stack limit. After an empty
    // match at the very end the iterator also reports invalid, having tried to go
    // one past the end; that is a true end too.
    if (!matches.isValid() && !emptyMatchAtEnd) {
        outcome.matches = 0;
        outcome.problem = QStringLiteral(
            "The search was stopped: the pattern needs more work on this text than the "
            "search engine allows. The text is unchanged.");
        return outcome;
    }
    if (outcome.matches == 0) {
        outcome.result = text;
        return outcome;
    }
    result.append(QStringView(text).mid(copied));
    outcome.result = std::move(result);
    return outcome;
}

void replaceWindow::PushButton1_Action()
{
    // The window is held by a guarded pointer: the search lets events through, and
    // a window closed meanwhile gets nothing.
    const QPointer<mainwin> target = mainwin::lastActive();
    const QString text = target->editarea()->Text();
    const int revision = target->editarea()->Revision();
    Outcome outcome;
    {
        const BusyCursor busy(text.size());
        outcome = replaceAway(text, m_findField->text(), m_replaceField->text());
    }
    // Before the progress dialog shows, a click can still reach the text: a
    // result made from the text as it was would throw that change away.
    if (outcome.cancelled || !target || target->editarea()->Revision() != revision)
        return;
    if (!outcome.problem.isEmpty()) {
        ModalSeam::current().message(outcome.problem);
        return;
    }
    // Nothing matched: the text would come back the same, so leave it (and the
    // caret, and the history) alone.
    if (outcome.matches == 0)
        return;
    const BusyCursor busy(outcome.result.size());
    StyledEditField* area = target->editarea();
    // The person keeps their place: the caret where it was (or at the end of a text
    // that became shorter) and the view where it was, not both back at the top.
    const int caret = area->CaretPos();
    const int firstShown = area->verticalScrollBar()->value();
    const int across = area->horizontalScrollBar()->value();
    area->replaceAllUnrecorded(outcome.result);
    int place = qMin(caret, area->TextLength());
    if (place > 0 && area->CharAt(place).isLowSurrogate())
        --place;   // never between the halves of a character
    area->setSelStart(place);
    area->verticalScrollBar()->setValue(firstShown);
    area->horizontalScrollBar()->setValue(across);
}

replaceWindow::Outcome replaceWindow::replaceAway(const QString& text, const QString& pattern,
                                                  const QString& replacement)
{
    // The search runs beside the interface: some patterns take the engine very
    // long on a big text although each of its tries stays within its limits. The
    // person then sees a progress dialog (after half a second) and can cancel,
    // which leaves the text as it was. A cancelled search still running in the
    // engine finishes on its own and its result is dropped.
    struct Job {
        std::atomic<bool> cancel{false};
        std::atomic<bool> finished{false};
        Outcome outcome;
    };
    auto job = std::make_shared<Job>();
    std::thread([job, text, pattern, replacement] {
        job->outcome = replaceAll(text, pattern, replacement, &job->cancel);
        job->finished = true;
    }).detach();

    QProgressDialog progress(QStringLiteral("Replacing…"), QStringLiteral("Cancel"), 0, 0, this);
    progress.setWindowTitle(windowTitle());
    progress.setWindowModality(Qt::ApplicationModal); // nobody edits the text meanwhile
    progress.setMinimumDuration(500);
    progress.setValue(0); // starts the clock that shows it
    QEventLoop waiting;
    QTimer poll;
    connect(&poll, &QTimer::timeout, &waiting, [&] {
        if (job->finished)
            waiting.quit();
    });
    connect(&progress, &QProgressDialog::canceled, &waiting, [&] {
        job->cancel = true;
        waiting.quit();
    });
    if (!job->finished) {
        poll.start(10);
        waiting.exec();
    }
    if (!job->finished) {
        Outcome cancelled;
        cancelled.cancelled = true;
        return cancelled;
    }
    return std::move(job->outcome);
}

void replaceWindow::PushButton3_Action()
{
    close();
}
