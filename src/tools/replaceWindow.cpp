#include "tools/replaceWindow.h"

#include "base/BusyCursor.h"
#include "base/Controls.h"
#include "base/ExceptionBoundary.h"
#include "base/ModalSeam.h"
#include "engine/TextRebuild.h"
#include "styled/StyledEditField.h"
#include "tools/ToolTarget.h"
#include "tools/ToolWindow.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QList>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <QScrollBar>
#include <QScreen>
#include <QStyle>
#include <QTimer>

#include <algorithm>
#include <limits>
#include <memory>
#include <optional>
#include <thread>
#include <utility>


namespace {

using Controls::makeButton;
using Controls::makeField;
using Controls::makeLabel;

} // namespace

replaceWindow::replaceWindow(QWidget* parent) : QWidget(parent, Qt::Window)
{
    ToolWindow::setUp(this, "replaceWindow", "Replace", ToolWindow::Sizing::Fixed, 400, 180);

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

    ToolWindow::onClick(this, m_PushButton1, [this] { PushButton1_Action(); });
    ToolWindow::onClick(this, m_PushButton3, [this] { PushButton3_Action(); });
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

void replaceWindow::PushButton1_Action()
{
    // The window is held by a guarded pointer: the search lets events through, and
    // a window closed meanwhile gets nothing.
    const QPointer<StyledEditField> target = ToolTarget::field();
    const int revision = target->Revision();
    RegexReplace::Outcome outcome;
    PieceTree built;
    {
        const BusyCursor busy(target->TextLength());
        outcome = replaceAway(target, m_findField->text(), m_replaceField->text(), built);
    }
    // Before the progress dialog shows, a click can still reach the text: a
    // result made from the text as it was would throw that change away.
    if (outcome.cancelled || !target || target->Revision() != revision)
        return;
    if (!outcome.problem.isEmpty()) {
        ModalSeam::current().message(outcome.problem);
        return;
    }
    // Nothing matched: the text would come back the same, so leave it (and the
    // caret, and the history) alone.
    if (outcome.matches == 0)
        return;
    const BusyCursor busy(built.length());
    StyledEditField* area = target;
    // The person keeps their place: the caret where it was (or at the end of a text
    // that became shorter) and the view where it was, not both back at the top.
    const int caret = area->CaretPos();
    const int firstShown = area->verticalScrollBar()->value();
    const int across = area->horizontalScrollBar()->value();
    // The new text was built beside the search, never held whole in another form.
    if (!area->adoptTextUnrecorded(built))
        return;   // the new text would be too long to save, and the person was told
    int place = qMin(caret, area->TextLength());
    if (place > 0 && area->CharAt(place).isLowSurrogate())
        --place;   // never between the halves of a character
    area->setSelStart(place);
    area->verticalScrollBar()->setValue(firstShown);
    area->horizontalScrollBar()->setValue(across);
}

RegexReplace::Outcome replaceWindow::replaceAway(StyledEditField* area, const QString& pattern,
                                                  const QString& replacement, PieceTree& built)
{
    // The search runs beside the interface: some patterns take the engine very
    // long on a big text although each of its tries stays within its limits. The
    // person then sees a progress dialog (after half a second) and can cancel,
    // which leaves the text as it was. A cancelled search still running in the
    // engine finishes on its own and its result is dropped.
    //
    // The worker reads a snapshot of the text, whose chunks it shares, and builds
    // the new text from them: what the replacements leave as it was is copied
    // straight from the old chunks, or referred to where long. A text changed or
    // closed meanwhile ends the search the same as Cancel.
    struct Job {
        std::atomic<bool> cancel{false};
        std::atomic<bool> finished{false};
        RegexReplace::Outcome outcome;
        PieceTree built;   // the new text, touched by the worker only until finished
        std::shared_ptr<const TextSnapshot> text;
    };
    // Windows of the text read for the search, widened to UTF-16 into one buffer:
    // small enough that the buffer stays in the cache and costs few fresh pages.
    constexpr qint64 SearchWindow = qint64(1) << 19;
    auto job = std::make_shared<Job>();
    job->text = area->textSnapshot();
    const QPointer<StyledEditField> watched = area;
    const int revision = area->Revision();
    std::thread([job, pattern, replacement] {
        const TextSnapshot& text = *job->text;
        TextRebuild rebuild(job->text);
        job->outcome = RegexReplace::replaceAll(
            text.length(),
            [&text](qint64 from, qint64 to, QString& into) {
                into.resize(0);   // its room serves the next window
                text.read(from, to, into);
                return true;
            },
            pattern, replacement, &job->cancel, SearchWindow,
            RegexReplace::Rebuilder{[&rebuild](qint64 from, qint64 to) { rebuild.keep(from, to); },
                                    [&rebuild](QStringView piece) { rebuild.put(piece); }});
        if (job->outcome.matches > 0 && job->outcome.problem.isEmpty() && !job->outcome.cancelled)
            rebuild.finish(job->built);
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
        if (job->finished) {
            waiting.quit();
        } else if (!watched || watched->Revision() != revision) {
            job->cancel = true;
            waiting.quit();
        }
    });
    connect(&progress, &QProgressDialog::canceled, &waiting, [&] {
        job->cancel = true;
        waiting.quit();
    });
    if (!job->finished) {
        poll.start(10);
        waiting.exec();
    }
    if (!job->finished || job->cancel) {
        RegexReplace::Outcome cancelled;
        cancelled.cancelled = true;
        return cancelled;
    }
    built.swap(job->built);
    return std::move(job->outcome);
}

void replaceWindow::PushButton3_Action()
{
    close();
}
