// SPDX-License-Identifier: GPL-3.0-or-later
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
#include <QScreen>
#include <QStyle>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <limits>
#include <memory>
#include <optional>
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
    m_replaceField->setToolTip(QStringLiteral(
        "The text a group matched: \\1 or $1, or ${1}, for group 1 and so on.\n"
        "\\\\ stands for a backslash, $$ for a dollar sign."));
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
    // One step the person can take back. The new text was built beside the
    // search, never held whole in another form; the old one is kept as stored.
    // A text too long to save is refused there, and the person told.
    target->adoptTextAsStep(built, QStringLiteral("Replace"));
}

namespace {
// A search and what it made, shared by the interface and the worker.
struct Job {
    std::atomic<bool> cancel{false};
    std::atomic<bool> finished{false};
    RegexReplace::Outcome outcome;
    PieceTree built;   // the new text, touched by the worker only until finished
    std::shared_ptr<const TextSnapshot> text;
};

// The threads searches run on, owned by the application object: a cancelled
// search may still be inside one try of the engine, and the program must not
// end under it (the blocks it builds into are process-wide). At quit each
// search still running is told to stop, and the pool's end waits for them.
class SearchThreads : public QThreadPool {
public:
    static SearchThreads& instance()
    {
        static QPointer<SearchThreads> pool;
        if (!pool) {
            pool = new SearchThreads(QCoreApplication::instance());
            QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, pool,
                             [] { pool->stopAll(); });
        }
        return *pool;
    }

    void run(const std::shared_ptr<Job>& job, std::function<void()> work)
    {
        m_jobs.erase(std::remove_if(m_jobs.begin(), m_jobs.end(),
                                    [](const std::weak_ptr<Job>& j) { return j.expired(); }),
                     m_jobs.end());
        m_jobs.push_back(job);
        start(std::move(work));
    }

    ~SearchThreads() override { stopAll(); }

private:
    explicit SearchThreads(QObject* owner) : QThreadPool(owner)
    {
        // A new search never waits behind a cancelled one still in the engine.
        setMaxThreadCount(qMax(8, QThread::idealThreadCount()));
    }

    void stopAll()
    {
        for (const std::weak_ptr<Job>& held : m_jobs)
            if (const std::shared_ptr<Job> job = held.lock())
                job->cancel = true;
        waitForDone();
    }

    std::vector<std::weak_ptr<Job>> m_jobs;   // on the interface thread only
};
} // namespace

RegexReplace::Outcome replaceWindow::replaceAway(StyledEditField* area, const QString& pattern,
                                                  const QString& replacement, PieceTree& built)
{
    // The search runs beside the interface: some patterns take the engine very
    // long on a big text although each of its tries stays within its limits. The
    // person then sees a progress dialog (after half a second) and can cancel,
    // which leaves the text as it was. A cancelled search still running in the
    // engine finishes on its own thread and its result is dropped.
    //
    // The worker reads a snapshot of the text, whose chunks it shares, and builds
    // the new text from them: what the replacements leave as it was is copied
    // straight from the old chunks, or referred to where long. A text changed or
    // closed meanwhile ends the search the same as Cancel.
    // Windows of the text read for the search, widened to UTF-16 into one buffer:
    // small enough that the buffer stays in the cache and costs few fresh pages.
    constexpr qint64 SearchWindow = qint64(1) << 19;
    auto job = std::make_shared<Job>();
    job->text = area->textSnapshot();
    const QPointer<StyledEditField> watched = area;
    const int revision = area->Revision();
    SearchThreads::instance().run(job, [job, pattern, replacement] {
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
    });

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
