#include "tools/replaceWindow.h"

#include "base/BusyCursor.h"
#include "base/Controls.h"
#include "base/ExceptionBoundary.h"
#include "base/ModalSeam.h"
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
#include <condition_variable>
#include <limits>
#include <memory>
#include <mutex>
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
    area->adoptTextUnrecorded(built);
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
    // The text is read only here, on the interface's thread: the search asks for
    // each window and waits while this thread reads it between events. A text
    // changed or closed meanwhile is not read again, and ends the search.
    struct Job {
        std::atomic<bool> cancel{false};
        std::atomic<bool> finished{false};
        RegexReplace::Outcome outcome;
        PieceTree built;   // the new text, touched by the worker only until finished
        std::mutex mutex;
        std::condition_variable answered;
        qint64 from = 0, to = 0;   // the window asked for
        bool asked = false;
        bool readable = false;
        QString window;
        // Touched on the interface's thread only.
        QPointer<StyledEditField> area;
        int revision = 0;
    };
    auto job = std::make_shared<Job>();
    job->area = area;
    job->revision = area->Revision();
    const auto serve = [job] {
        std::unique_lock<std::mutex> lock(job->mutex);
        if (!job->asked || job->cancel)
            return;
        job->readable = job->area && job->area->Revision() == job->revision;
        if (job->readable)
            job->window = job->area->TextRange(int(job->from), int(job->to - job->from));
        job->asked = false;
        lock.unlock();
        job->answered.notify_all();
    };
    const RegexReplace::TextReader read = [job, serve](qint64 from, qint64 to, QString& into) {
        std::unique_lock<std::mutex> lock(job->mutex);
        job->from = from;
        job->to = to;
        job->asked = true;
        QMetaObject::invokeMethod(qApp, serve, Qt::QueuedConnection);
        job->answered.wait(lock, [&] { return !job->asked || job->cancel; });
        if (job->asked || !job->readable)
            return false;
        into = std::exchange(job->window, QString());
        return true;
    };
    const qint64 length = area->TextLength();
    std::thread([job, read, length, pattern, replacement] {
        job->outcome = RegexReplace::replaceAll(
            length, read, pattern, replacement, &job->cancel, RegexReplace::DefaultWindow,
            [&built = job->built](const QString& piece) { built.appendOriginal(piece); });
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
        {
            const std::lock_guard<std::mutex> lock(job->mutex);
            job->cancel = true;
        }
        job->answered.notify_all();
        waiting.quit();
    });
    if (!job->finished) {
        poll.start(10);
        waiting.exec();
    }
    if (!job->finished) {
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
