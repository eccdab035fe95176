// SPDX-License-Identifier: GPL-3.0-or-later
#include "EditorBench.h"

#include "GigabyteBench.h"
#include "RestoreBench.h"

#include "BenchMeasure.h"

#include "PaintCounter.h"
#include "ScrollBarDrag.h"
#include "app/App.h"
#include "base/ImplicitInstance.h"
#include "commands/MenuBar1.h"
#include "editor/mainwin.h"
#include "styled/StyledEditField.h"
#include "tools/findwindow.h"
#include "tools/replaceWindow.h"
#include "tools/statswindow.h"

#include <QAbstractEventDispatcher>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSaveFile>
#include <QSysInfo>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>

using namespace BenchMeasure;

namespace {

void closeWindows()
{
    QApplication::closeAllWindows();
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->isVisible())
            widget->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    settle();
}

bool activate(QWidget* window)
{
    window->show();
    window->raise();
    window->activateWindow();
    QApplication::setActiveWindow(window);
    const bool active = QTest::qWaitForWindowActive(window, 5000);
    settle();
    return active;
}

// A new implicit main window, alone, active, its text area focused.
mainwin* freshWindow()
{
    closeWindows();
    mainwin* window = App::mainwin();
    activate(window);
    window->editarea()->setFocus();
    settle();
    return window;
}

// The menu item with enabling brought up to date, or nullptr when it is disabled.
QAction* enabledItem(const char* name)
{
    MenuBar1::instance().refresh();
    QAction* action = MenuBar1::instance().item(QString::fromLatin1(name));
    return action && action->isEnabled() ? action : nullptr;
}

qint64 textLength(const mainwin* window)
{
    return window->editarea()->TextLength();
}

void placeCaret(StyledEditField* area, int position)
{
    area->setSelStart(position);
    area->ensureCaretVisible();
    settle();
}

QByteArray readBytes(const QString& path)
{
    QFile in(path);
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
}

// CPU time this process has used, in milliseconds.
double processCpuMs()
{
    timespec now {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// The share of one core the process uses while the event loop runs for ms
// milliseconds with nothing asked of it (timers such as the caret's blink run).
double idleCpuPercent(int ms)
{
    const double before = processCpuMs();
    QElapsedTimer timer;
    timer.start();
    QTest::qWait(ms);
    return 100.0 * (processCpuMs() - before) / msSince(timer);
}

QString megabytes(qint64 kb)
{
    return QString::number(double(kb) / 1024.0, 'f', 0) + QStringLiteral(" MB");
}

QString firstLineOf(const QString& path, const QByteArray& prefix)
{
    const QByteArray all = readBytes(path);
    for (const QByteArray& line : all.split('\n'))
        if (line.startsWith(prefix))
            return QString::fromUtf8(line.mid(line.indexOf(':') + 1)).simplified();
    return QString();
}

} // namespace

EditorBench::EditorBench(const Options& options)
    : m_options(options), m_files(BenchInputs::files(options.bigMB))
{
    m_total.start();
}

QStringList EditorBench::caseNames()
{
    return {QStringLiteral("plain"), QStringLiteral("typing"), QStringLiteral("undo"),
            QStringLiteral("open"),  QStringLiteral("tools"),  QStringLiteral("memory"),
            QStringLiteral("engine"), QStringLiteral("view"), QStringLiteral("scroll"),
            QStringLiteral("gigabyte"), QStringLiteral("replace"), QStringLiteral("restore")};
}

bool EditorBench::wants(const QString& name) const
{
    return m_options.cases.isEmpty() || m_options.cases.contains(name);
}

QString EditorBench::pathOf(const BenchInputs::File& file) const
{
    return QDir(m_folder.path()).filePath(file.name);
}

const BenchInputs::File& EditorBench::small() const
{
    return m_files[0];
}

const BenchInputs::File& EditorBench::oneMB() const
{
    return m_files[1];
}

const BenchInputs::File& EditorBench::tenMB() const
{
    return m_files[2];
}

const BenchInputs::File& EditorBench::single() const
{
    return m_files[3];
}

const BenchInputs::File& EditorBench::big() const
{
    return m_files.size() > 4 ? m_files[4] : (m_options.bigMB == 1 ? m_files[1] : m_files[2]);
}

QList<const BenchInputs::File*> EditorBench::openedFiles() const
{
    QList<const BenchInputs::File*> files = {&oneMB(), &tenMB(), &single()};
    if (!files.contains(&big()))
        files << &big();   // in a short run the big file may be one of the others
    return files;
}

int EditorBench::run()
{
    for (const QString& name : m_options.cases) {
        if (!caseNames().contains(name)) {
            std::fprintf(stderr, "vorlen_bench: unknown case '%s' (cases: %s)\n",
                         qUtf8Printable(name), qUtf8Printable(caseNames().join(u',')));
            return 2;
        }
    }
    if (!m_folder.isValid()) {
        std::fprintf(stderr, "vorlen_bench: no temporary folder: %s\n",
                     qUtf8Printable(m_folder.errorString()));
        return 1;
    }
    progress(QStringLiteral("writing the inputs to %1").arg(m_folder.path()));
    QString error;
    if (!BenchInputs::generate(m_folder.path(), m_options.bigMB, &error)) {
        std::fprintf(stderr, "vorlen_bench: %s\n", qUtf8Printable(error));
        return 1;
    }
    const QString loadAtStart = QString::fromLatin1(readBytes(QStringLiteral("/proc/loadavg")))
                                    .section(u' ', 0, 2);

    // Small documents first, then the big one stays open for the cases that use it.
    if (wants(QStringLiteral("plain")))
        plainLimits();
    else if (wants(QStringLiteral("replace")))
        scanReference(QString::fromUtf8(readBytes(pathOf(big()))));
    if (wants(QStringLiteral("engine")))
        engine();
    if (wants(QStringLiteral("view")))
        view();
    if (wants(QStringLiteral("typing")))
        typing(small(), QStringLiteral("small"), false);
    if (wants(QStringLiteral("undo"))) {
        undoPaste();
        undoSteps();
    }
    if (wants(QStringLiteral("open")))
        opening();
    if (wants(QStringLiteral("scroll")))
        scrolling();
    if (wants(QStringLiteral("typing")))
        typing(big(), QStringLiteral("big"), false);
    if (wants(QStringLiteral("tools")) || wants(QStringLiteral("replace")))
        tools();
    if (wants(QStringLiteral("typing")))
        typing(single(), QStringLiteral("single"), false);
    closeWindows();
    if (wants(QStringLiteral("memory")))
        memory();
    std::unique_ptr<GigabyteBench> gigabyte;
    if (wants(QStringLiteral("gigabyte"))) {
        gigabyte = std::make_unique<GigabyteBench>(m_folder.path(), m_options.program,
                                                   m_options.gigabyteMB);
        if (!gigabyte->run())
            for (const QString& problem : gigabyte->problems())
                fail(QStringLiteral("gigabyte: ") + problem);
    }
    std::unique_ptr<RestoreBench> restore;
    if (wants(QStringLiteral("restore"))) {
        restore = std::make_unique<RestoreBench>(m_folder.path(), pathOf(big()), big().label,
                                                 m_options.program);
        if (!restore->run())
            for (const QString& problem : restore->problems())
                fail(QStringLiteral("restore: ") + problem);
    }

    buildTable();
    if (gigabyte)
        gigabyte->addRows(m_table);
    if (restore)
        restore->addRows(m_table);
    const QString loadAtEnd = QString::fromLatin1(readBytes(QStringLiteral("/proc/loadavg")))
                                  .section(u' ', 0, 2);
    m_table.note(QStringLiteral("load average at start %1, at end %2; whole bench %3.")
                     .arg(loadAtStart, loadAtEnd, BenchTable::duration(msSince(m_total))));
    std::fputs(qUtf8Printable(header()), stdout);
    std::fputs(qUtf8Printable(m_table.render()), stdout);
    std::fflush(stdout);
    return m_problems.isEmpty() ? 0 : 1;
}

EditorBench::Figure EditorBench::measure(const QString& label, int maxRuns, double budgetMs,
                                         const std::function<void()>& prepare,
                                         const std::function<double()>& timed)
{
    QList<double> samples;
    QElapsedTimer spent;
    spent.start();
    Figure figure;
    for (int run = 0; run < maxRuns && (run == 0 || msSince(spent) < budgetMs); ++run) {
        if (prepare)
            prepare();
        const double ms = timed();
        if (std::isnan(ms)) {
            figure.remark = QStringLiteral("run %1 failed").arg(run + 1);
            break;
        }
        samples << ms;
        progress(QStringLiteral("%1: run %2: %3").arg(label).arg(run + 1)
                     .arg(BenchTable::duration(ms)));
    }
    figure.ms = median(samples);
    figure.runs = int(samples.size());
    return figure;
}

void EditorBench::record(const QString& id, const Figure& figure)
{
    m_figures.insert(id, figure);
}

void EditorBench::fail(const QString& what)
{
    progress(QStringLiteral("PROBLEM: ") + what);
    m_problems << what;
}

double EditorBench::openThroughMenu(mainwin* window, const QString& path, qint64 expectedLength,
                                    QString* problem)
{
    QAction* open = enabledItem("FileOpen");
    if (!open) {
        *problem = QStringLiteral("File > Open is disabled");
        return NaN;
    }
    m_modal.openAnswers.clear();
    m_modal.openAnswers.enqueue(path);
    const qsizetype messages = m_modal.messages.size();
    QElapsedTimer timer;
    timer.start();
    open->trigger();
    settle();
    window->repaint();
    const double ms = msSince(timer);
    if (textLength(window) != expectedLength) {
        *problem = QStringLiteral("the text area holds %1 characters, not %2 (%3)")
                       .arg(textLength(window)).arg(expectedLength)
                       .arg(m_modal.messages.value(messages));
        return NaN;
    }
    return ms;
}

mainwin* EditorBench::windowWith(const BenchInputs::File& file)
{
    if (m_window && m_windowFile == file.name && m_window->isVisible())
        return m_window;
    progress(QStringLiteral("opening %1 (untimed)").arg(file.label));
    mainwin* window = freshWindow();
    QString problem;
    if (std::isnan(openThroughMenu(window, pathOf(file), file.bytes, &problem))) {
        fail(QStringLiteral("opening %1: %2").arg(file.label, problem));
        return nullptr;
    }
    m_window = window;
    m_windowFile = file.name;
    activate(window);
    window->editarea()->setFocus();
    settle();
    return window;
}

// ---------------------------------------------------------------- the cases

void EditorBench::scanReference(const QString& text)
{
    const QString term = QString::fromLatin1(BenchInputs::EndWord);
    const qsizetype termAt = text.size() - term.size() - 1;
    record(QStringLiteral("scan"),
           measure(QStringLiteral("plain scan"), 5, 20000, {}, [&] {
               QElapsedTimer timer;
               timer.start();
               const qsizetype at = text.indexOf(term);
               const double ms = msSince(timer);
               return at == termAt ? ms : NaN;
           }));
}

void EditorBench::plainLimits()
{
    for (const BenchInputs::File& file : m_files) {
        if (file.name == small().name)
            continue;
        const QString path = pathOf(file);
        const bool isBig = file.bytes > 50'000'000;
        const Figure figure = measure(
            QStringLiteral("plain read+decode %1").arg(file.label), isBig ? 3 : 7, 20000, {},
            [&] {
                QElapsedTimer timer;
                timer.start();
                QFile in(path);
                if (!in.open(QIODevice::ReadOnly))
                    return NaN;
                const QString text = QString::fromUtf8(in.readAll());
                const double ms = msSince(timer);
                return text.size() == file.bytes ? ms : NaN;
            });
        record(QStringLiteral("read:") + file.name, figure);
    }

    const QByteArray bytes = readBytes(pathOf(big()));
    const QString text = QString::fromUtf8(bytes);
    scanReference(text);

    const QString many = QString::fromLatin1(BenchInputs::ManyWord);
    QString capitalised = many;
    capitalised[0] = capitalised[0].toUpper();
    m_manyMatches = text.count(many, Qt::CaseInsensitive);
    QString work;
    record(QStringLiteral("plainreplace"),
           measure(QStringLiteral("plain replace"), 3, 20000,
                   [&] { work = QString(text.constData(), text.size()); },
                   [&] {
                       QElapsedTimer timer;
                       timer.start();
                       work.replace(many, capitalised, Qt::CaseInsensitive);
                       return msSince(timer);
                   }));
    work.clear();

    const QString target = QDir(m_folder.path()).filePath(QStringLiteral("plain-write.txt"));
    record(QStringLiteral("write"),
           measure(QStringLiteral("plain write"), 3, 20000, [&] { QFile::remove(target); },
                   [&] {
                       QElapsedTimer timer;
                       timer.start();
                       QFile out(target);
                       if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)
                           || out.write(bytes) != bytes.size())
                           return NaN;
                       out.close();
                       return msSince(timer);
                   }));
    record(QStringLiteral("writesync"),
           measure(QStringLiteral("plain write + sync"), 3, 20000, [&] { QFile::remove(target); },
                   [&] {
                       QElapsedTimer timer;
                       timer.start();
                       QSaveFile out(target);
                       if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size()
                           || !out.commit())
                           return NaN;
                       return msSince(timer);
                   }));
    QFile::remove(target);
}

void EditorBench::typing(const BenchInputs::File& file, const QString& key, bool endOnly)
{
    mainwin* window = windowWith(file);
    if (!window)
        return;
    StyledEditField* area = window->editarea();
    activate(window);
    area->setFocus();
    settle();
    const bool isBig = file.bytes > 1'000'000;
    const int maxKeys = isBig ? 150 : 400;
    // A key can take seconds on one huge line: three keys tell that story.
    const double budgetMs = endOnly ? 5000 : isBig ? 20000 : 3000;
    const int minKeys = endOnly ? 3 : 5;
    const qint64 length = textLength(window);

    // Keys one by one, a frame apart (as the window paints at most once a frame),
    // each timed from the event to its text painted and the editor idle again.
    auto keys = [&](const QString& id, bool backspace, int count, bool budgeted) {
        PaintCounter paints(area->viewport());
        QList<double> samples;
        double spent = 0;
        const qint64 before = textLength(window);
        for (int i = 0; i < count && (!budgeted || i < minKeys || spent < budgetMs); ++i) {
            BenchMeasure::runFor(BenchMeasure::FrameMs);
            const int paintsBefore = paints.paints();
            QElapsedTimer timer;
            timer.start();
            if (backspace)
                QTest::keyClick(area, Qt::Key_Backspace);
            else
                QTest::keyClick(area, 'x');
            BenchMeasure::waitForPaint([&] { return paints.paints(); }, paintsBefore, 250, settle);
            samples << msSince(timer);
            spent += samples.last();
        }
        Figure figure;
        figure.ms = median(samples);
        figure.runs = int(samples.size());
        const qint64 expected = before + (backspace ? -1 : 1) * qint64(samples.size());
        if (textLength(window) != expected)
            fail(QStringLiteral("%1: the text has %2 characters, %3 expected")
                     .arg(id).arg(textLength(window)).arg(expected));
        if (paints.paints() < samples.size())
            figure.remark = QStringLiteral("%1 paints of the text for %2 keys")
                                .arg(paints.paints()).arg(samples.size());
        progress(QStringLiteral("%1: %2 keys, median %3").arg(id).arg(samples.size())
                     .arg(BenchTable::duration(figure.ms)));
        record(id, figure);
        return int(samples.size());
    };

    placeCaret(area, int(length));
    int typed = keys(QStringLiteral("type-end:") + key, false, maxKeys, true);
    keys(QStringLiteral("bksp-end:") + key, true, typed, false);
    if (!endOnly) {
        placeCaret(area, int(length / 2));
        typed = keys(QStringLiteral("type-mid:") + key, false, maxKeys, true);
        keys(QStringLiteral("bksp-mid:") + key, true, typed, false);
    }
    if (textLength(window) != length)
        fail(QStringLiteral("typing on %1 did not come back to the opened text").arg(file.label));
}

void EditorBench::undoPaste()
{
    mainwin* window = freshWindow();
    m_window = window;
    m_windowFile.clear();
    const QString text = QString::fromUtf8(readBytes(pathOf(tenMB())));
    QGuiApplication::clipboard()->setText(text);
    settle();

    QAction* paste = enabledItem("EditPaste");
    if (!paste) {
        fail(QStringLiteral("Edit > Paste is disabled with text on the clipboard"));
        return;
    }
    QElapsedTimer timer;
    timer.start();
    paste->trigger();
    settle();
    window->repaint();
    Figure pasted;
    pasted.ms = msSince(timer);
    pasted.runs = 1;
    if (textLength(window) != text.size()) {
        fail(QStringLiteral("Paste of 10 MB left %1 characters").arg(textLength(window)));
        return;
    }
    record(QStringLiteral("paste"), pasted);
    progress(QStringLiteral("paste 10 MB: %1").arg(BenchTable::duration(pasted.ms)));

    auto step = [&](const char* item, qint64 expected) {
        QAction* action = enabledItem(item);
        if (!action) {
            fail(QStringLiteral("%1 is disabled after the 10 MB paste").arg(QLatin1String(item)));
            return NaN;
        }
        QElapsedTimer timer;
        timer.start();
        action->trigger();
        settle();
        window->repaint();
        const double ms = msSince(timer);
        if (textLength(window) != expected) {
            fail(QStringLiteral("%1 of the 10 MB paste left %2 characters, %3 expected")
                     .arg(QLatin1String(item)).arg(textLength(window)).arg(expected));
            return NaN;
        }
        return ms;
    };
    QList<double> undos, redos;
    for (int run = 0; run < 3; ++run) {
        const double undo = step("EditUndo", 0);
        if (std::isnan(undo))
            break;
        undos << undo;
        const double redo = step("EditRedo", text.size());
        if (std::isnan(redo))
            break;
        redos << redo;
        progress(QStringLiteral("undo/redo 10 MB paste: %1 / %2")
                     .arg(BenchTable::duration(undo), BenchTable::duration(redo)));
    }
    record(QStringLiteral("paste-undo"), Figure{median(undos), int(undos.size()), {}});
    record(QStringLiteral("paste-redo"), Figure{median(redos), int(redos.size()), {}});
    QGuiApplication::clipboard()->clear();
    closeWindows();
}

void EditorBench::undoSteps()
{
    constexpr int steps = 10000;
    mainwin* window = windowWith(oneMB());
    if (!window)
        return;
    m_windowFile.clear();   // the text changes here
    StyledEditField* area = window->editarea();
    const qint64 length = textLength(window);
    const QString before = area->Text();
    if (area->LineCount() <= steps) {
        fail(QStringLiteral("the 1 MB text has too few lines for %1 steps").arg(steps));
        return;
    }
    placeCaret(area, 0);

    // One character on each line from the top: the Down key between them is a caret
    // move, which ends the typing group, so every character is a step of its own.
    // (Typing them all on one line would time the layout of a 10,000-character
    // line rather than the history.)
    progress(QStringLiteral("typing %1 separate steps (untimed)").arg(steps));
    for (int i = 0; i < steps; ++i) {
        QTest::keyClick(area, char('a' + i % 26));
        QTest::keyClick(area, Qt::Key_Down);
        settle();
    }
    if (textLength(window) != length + steps) {
        fail(QStringLiteral("typing %1 steps left %2 characters, %3 expected")
                 .arg(steps).arg(textLength(window)).arg(length + steps));
        return;
    }
    const QString after = area->Text();

    // Each command as a person gives it while its item is enabled; a history that
    // ran out early or undid more than a step at a time shows in the count.
    auto all = [&](const char* item, const QString& expected) {
        QAction* action = enabledItem(item);
        int done = 0;
        QElapsedTimer timer;
        timer.start();
        while (action && done < steps && action->isEnabled()) {
            action->trigger();
            settle();
            ++done;
        }
        window->repaint();
        Figure figure;
        figure.ms = msSince(timer);
        figure.runs = 1;
        if (done != steps || area->Text() != expected) {
            fail(QStringLiteral("%1 all: %2 commands ran of %3 and the text %4")
                     .arg(QLatin1String(item)).arg(done).arg(steps)
                     .arg(area->Text() == expected
                              ? QStringLiteral("came back")
                              : QStringLiteral("did not come back")));
            figure.remark = QStringLiteral("%1 of %2 steps").arg(done).arg(steps);
        }
        progress(QStringLiteral("%1 all %2 steps: %3").arg(QLatin1String(item)).arg(done)
                     .arg(BenchTable::duration(figure.ms)));
        return figure;
    };
    record(QStringLiteral("steps-undo"), all("EditUndo", before));
    record(QStringLiteral("steps-redo"), all("EditRedo", after));
}

void EditorBench::opening()
{
    for (const BenchInputs::File* file : openedFiles()) {
        const bool isBig = file->bytes > 50'000'000;
        mainwin* window = nullptr;
        QString problem;
        const Figure figure = measure(
            QStringLiteral("open %1").arg(file->label), isBig ? 3 : 5, isBig ? 90000 : 30000,
            [&] { window = freshWindow(); },
            [&] { return openThroughMenu(window, pathOf(*file), file->bytes, &problem); });
        if (!problem.isEmpty())
            fail(QStringLiteral("open %1: %2").arg(file->label, problem));
        record(QStringLiteral("open:") + file->name, figure);
        if (window && problem.isEmpty()) {
            // Open is done when the editor is idle again, not only when it returns.
            m_idleCpu.insert(file->name, idleCpuPercent(1500));
            m_window = window;
            m_windowFile = file->name;
        }
    }
}

void EditorBench::scrolling()
{
    mainwin* window = windowWith(big());
    if (!window)
        return;
    StyledEditField* area = window->editarea();
    activate(window);
    placeCaret(area, 0);
    // Three drags of 60 moves each: far apart, every frame shows lines not yet laid out.
    constexpr int Positions = 60;
    QList<double> frames;
    QList<double> cpu, layouts, units;
    int unpainted = 0, cached = 0, rowsShown = 0;
    for (int round = 0; round < 3; ++round) {
        const ScrollBarDrag::Result drag = ScrollBarDrag::drag(area, Positions, settle);
        if (!drag.problem.isEmpty()) {
            fail(QStringLiteral("dragging the scroll bar over %1: %2").arg(big().label, drag.problem));
            return;
        }
        rowsShown = drag.rowsShown;
        for (const ScrollBarDrag::Frame& frame : drag.frames) {
            frames << frame.ms;
            cpu << frame.cpuMs;
            layouts << double(frame.layouts);
            units << double(frame.units);
            if (frame.linesMoved != 0 && frame.paints == 0)
                ++unpainted;
            // A move of more than a screen that laid out nothing painted from a cache.
            if (frame.linesMoved > rowsShown && frame.layouts == 0)
                ++cached;
        }
        progress(QStringLiteral("scroll bar drag %1: median frame %2, worst %3, top line at the end %4")
                     .arg(round + 1)
                     .arg(BenchTable::duration(median(frames.mid(round * Positions))),
                          BenchTable::duration(*std::max_element(frames.begin() + round * Positions,
                                                                 frames.end())))
                     .arg(drag.finalTopLine));
    }
    Figure middle, worst;
    middle.ms = median(frames);
    worst.ms = *std::max_element(frames.begin(), frames.end());
    middle.runs = worst.runs = int(frames.size());
    middle.remark = QStringLiteral("%1 rows shown; per frame a median of %2 lines laid out (%3 units) "
                                   "and of %4 CPU time (worst %5)")
                        .arg(rowsShown)
                        .arg(median(layouts), 0, 'f', 0)
                        .arg(median(units), 0, 'f', 0)
                        .arg(BenchTable::duration(median(cpu)),
                             BenchTable::duration(*std::max_element(cpu.begin(), cpu.end())));
    if (unpainted)
        worst.remark = QStringLiteral("%1 frames moved the text and painted nothing").arg(unpainted);
    if (cached)
        worst.remark += QStringLiteral("%1%2 frames moved more than a screen and laid out nothing")
                            .arg(worst.remark.isEmpty() ? QString() : QStringLiteral("; "))
                            .arg(cached);
    if (unpainted || cached)
        fail(QStringLiteral("dragging the scroll bar: ") + worst.remark);
    record(QStringLiteral("scroll:median"), middle);
    record(QStringLiteral("scroll:worst"), worst);
}

void EditorBench::tools()
{
    const BenchInputs::File& file = big();
    mainwin* window = windowWith(file);
    if (!window)
        return;
    StyledEditField* area = window->editarea();
    const qint64 length = textLength(window);
    const QString term = QString::fromLatin1(BenchInputs::EndWord);
    // The replace case runs the Replace rows alone.
    const bool allTools = wants(QStringLiteral("tools"));

    // Find Next: Find opened from the menu with the word typed in it (untimed),
    // the caret at the top; timed from the click on "Next" to the word selected
    // and shown.
    if (!allTools) {
    } else if (QAction* find = enabledItem("EditFind")) {
        find->trigger();
        settle();
        findwindow* finder = ImplicitInstance<findwindow>::existing();
        if (!finder) {
            fail(QStringLiteral("Find > Find opened no window"));
        } else {
            finder->Search()->setText(term);
            const Figure figure = measure(
                QStringLiteral("Find Next"), 3, 60000,
                [&] {
                    placeCaret(area, 0);
                    activate(finder);
                },
                [&] {
                    QElapsedTimer timer;
                    timer.start();
                    finder->PushButton2()->click();
                    settle();
                    window->repaint();
                    const double ms = msSince(timer);
                    return area->SelText() == term ? ms : NaN;
                });
            if (figure.runs == 0 || !figure.remark.isEmpty())
                fail(QStringLiteral("Find Next did not select the word at the end"));
            record(QStringLiteral("find"), figure);
            finder->close();
            settle();
        }
    } else {
        fail(QStringLiteral("Find > Find is disabled"));
    }

    // Statistics: timed from the command to its window shown with the counts.
    if (allTools) {
        QAction* stats = nullptr;
        const QString lines = QString::number(area->LineCount());
        const Figure figure = measure(
            QStringLiteral("Statistics"), 3, 60000,
            [&] {
                if (statswindow* shown = ImplicitInstance<statswindow>::existing())
                    shown->close();
                activate(window);
                area->setFocus();
                settle();
                stats = enabledItem("statmenu");
            },
            [&] {
                if (!stats)
                    return NaN;
                QElapsedTimer timer;
                timer.start();
                stats->trigger();
                settle();
                statswindow* shown = ImplicitInstance<statswindow>::existing();
                if (!shown)
                    return NaN;
                shown->repaint();
                const double ms = msSince(timer);
                return shown->statlines()->text() == lines ? ms : NaN;
            });
        if (figure.runs == 0 || !figure.remark.isEmpty())
            fail(QStringLiteral("Statistics did not show %1 lines").arg(lines));
        record(QStringLiteral("stats"), figure);
        if (statswindow* shown = ImplicitInstance<statswindow>::existing())
            shown->close();
        settle();
    }

    // Save: File > Save over the opened file, after an edit as a person saves
    // (Save is enabled by the history: one key typed and taken back, untimed).
    if (allTools) {
        const QString path = pathOf(file);
        if (!enabledItem("FileSave")) {
            activate(window);
            placeCaret(area, int(length));
            QTest::keyClick(area, 'x');
            QTest::keyClick(area, Qt::Key_Backspace);
            settle();
        }
        bool throughMenu = true;
        QAction* save = nullptr;
        Figure figure = measure(
            QStringLiteral("Save"), 3, 60000,
            [&] {
                activate(window);
                area->setFocus();
                settle();
                save = enabledItem("FileSave");
                throughMenu = throughMenu && save;
            },
            [&] {
                if (QFileInfo(mainwin::currentfile).absoluteFilePath()
                    != QFileInfo(path).absoluteFilePath())
                    return NaN;
                QElapsedTimer timer;
                timer.start();
                if (save)
                    save->trigger();
                else
                    window->docsave();
                settle();
                const double ms = msSince(timer);
                return QFileInfo(path).size() == file.bytes ? ms : NaN;
            });
        if (!throughMenu)
            figure.remark = QStringLiteral("File > Save was disabled: the window's docsave() ran");
        if (figure.runs == 0)
            fail(QStringLiteral("Save did not write the opened file back"));
        record(QStringLiteral("save"), figure);
    }

    // Replace: the window opened from the menu with the pattern and its
    // replacement typed (untimed); timed from the click on "Replace" to the new
    // text shown. "lorem" -> "Lorem" (letter case ignored) matches as often on
    // every run; so does "l[o]rem", the same word as a regular expression the
    // engine has to run (a plain word skips it).
    const QString many = QString::fromLatin1(BenchInputs::ManyWord);
    QString capitalised = many;
    capitalised[0] = capitalised[0].toUpper();
    QString pattern = many;
    pattern.replace(1, 1, QStringLiteral("[%1]").arg(many[1]));
    const QList<QPair<QString, QString>> replaces = {{QStringLiteral("replace"), many},
                                                     {QStringLiteral("regexreplace"), pattern}};
    for (const auto& [id, find] : replaces) {
        QAction* replace = enabledItem("EditFindReplace");
        if (!replace) {
            fail(QStringLiteral("Find > Replace is disabled"));
            break;
        }
        replace->trigger();
        settle();
        replaceWindow* replacer = ImplicitInstance<replaceWindow>::existing();
        if (!replacer) {
            fail(QStringLiteral("Find > Replace opened no window"));
            break;
        }
        replacer->findField()->setText(find);
        replacer->replaceField()->setText(capitalised);
        m_windowFile.clear();   // the text changes here
        const qsizetype messages = m_modal.messages.size();
        const Figure figure = measure(
            QStringLiteral("Replace ") + find, 2, 90000, [&] { activate(replacer); },
            [&] {
                QElapsedTimer timer;
                timer.start();
                replacer->PushButton1()->click();
                settle();
                window->repaint();
                const double ms = msSince(timer);
                const bool replaced = textLength(window) == length
                    && m_modal.messages.size() == messages
                    && area->LineText(0).contains(capitalised);
                return replaced ? ms : NaN;
            });
        if (figure.runs == 0 || !figure.remark.isEmpty())
            fail(QStringLiteral("Replace did not replace \"%1\"").arg(find));
        record(id, figure);
        replacer->close();
        settle();
    }
}

void EditorBench::memory()
{
    for (const BenchInputs::File* file : openedFiles()) {
        progress(QStringLiteral("memory: opening %1 in a fresh process").arg(file->label));
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // The big file's child also replaces and undoes: what the history keeps.
        const bool replaceAndUndo = file == &big();
        child.start(m_options.program,
                    {QString::fromLatin1(replaceAndUndo ? "--open-replace-undo" : "--open-only"),
                     pathOf(*file)});
        Memory memory;
        memory.bytes = file->bytes;
        if (!child.waitForFinished(15 * 60 * 1000) || child.exitStatus() != QProcess::NormalExit
            || child.exitCode() != 0) {
            child.kill();
            child.waitForFinished();
            memory.problem = QStringLiteral("the child did not finish well");
        } else {
            for (const QByteArray& pair : child.readAllStandardOutput().simplified().split(' ')) {
                const qsizetype equals = pair.indexOf('=');
                const QByteArray name = pair.left(equals);
                const qint64 value = pair.mid(equals + 1).toLongLong();
                if (name == "baseline_kb")
                    memory.baselineKb = value;
                else if (name == "rss_kb")
                    memory.rssKb = value;
                else if (name == "hwm_kb")
                    memory.hwmKb = value;
                else if (name == "replace_rss_kb")
                    memory.replaceRssKb = value;
                else if (name == "undo_rss_kb")
                    memory.undoRssKb = value;
                else if (name == "undo_hwm_kb")
                    memory.undoHwmKb = value;
            }
            memory.ok = memory.hwmKb > 0 && memory.baselineKb > 0
                && (!replaceAndUndo || memory.undoHwmKb > 0);
            if (!memory.ok)
                memory.problem = QStringLiteral("the child printed no figures");
        }
        if (!memory.ok)
            fail(QStringLiteral("memory %1: %2").arg(file->label, memory.problem));
        m_memory.insert(file->name, memory);
    }
}

void EditorBench::engine()
{
    m_engine = std::make_unique<EngineBench>(pathOf(big()), big().bytes, big().label,
                                             pathOf(small()), m_options.program);
    if (!m_engine->run())
        for (const QString& problem : m_engine->problems())
            fail(QStringLiteral("engine: ") + problem);
}

void EditorBench::view()
{
    m_view = std::make_unique<ViewBench>(pathOf(big()), big().label, pathOf(single()), single().label,
                                         pathOf(small()));
    if (!m_view->run())
        for (const QString& problem : m_view->problems())
            fail(QStringLiteral("view: ") + problem);
}

int EditorBench::openOnly(const QString& path, bool replaceAndUndo)
{
    BenchModal modal;
    mainwin* window = App::mainwin();
    activate(window);
    window->editarea()->setFocus();
    settle();
    const qint64 baseline = statusKb("VmRSS");
    QAction* open = enabledItem("FileOpen");
    if (!open) {
        std::fprintf(stderr, "vorlen_bench: File > Open is disabled\n");
        return 1;
    }
    modal.openAnswers.enqueue(path);
    QElapsedTimer timer;
    timer.start();
    open->trigger();
    settle();
    window->repaint();
    const double ms = msSince(timer);
    std::printf("open_ms=%.3f baseline_kb=%lld rss_kb=%lld hwm_kb=%lld chars=%lld", ms,
                static_cast<long long>(baseline), static_cast<long long>(statusKb("VmRSS")),
                static_cast<long long>(statusKb("VmHWM")),
                static_cast<long long>(textLength(window)));
    if (replaceAndUndo) {
        QAction* replace = enabledItem("EditFindReplace");
        if (!replace) {
            std::fprintf(stderr, "vorlen_bench: Find > Replace is disabled\n");
            return 1;
        }
        replace->trigger();
        settle();
        replaceWindow* replacer = ImplicitInstance<replaceWindow>::existing();
        const QString many = QString::fromLatin1(BenchInputs::ManyWord);
        QString capitalised = many;
        capitalised[0] = capitalised[0].toUpper();
        replacer->findField()->setText(many);
        replacer->replaceField()->setText(capitalised);
        replacer->PushButton1()->click();
        settle();
        if (!window->editarea()->LineText(0).contains(capitalised)) {
            std::fprintf(stderr, "vorlen_bench: Replace did not replace\n");
            return 1;
        }
        const qint64 replaced = statusKb("VmRSS");
        replacer->close();
        activate(window);
        QAction* undo = enabledItem("EditUndo");
        if (!undo) {
            std::fprintf(stderr, "vorlen_bench: Edit > Undo is disabled after Replace\n");
            return 1;
        }
        undo->trigger();
        settle();
        if (window->editarea()->LineText(0).contains(capitalised)) {
            std::fprintf(stderr, "vorlen_bench: Undo did not take Replace back\n");
            return 1;
        }
        std::printf(" replace_rss_kb=%lld undo_rss_kb=%lld undo_hwm_kb=%lld",
                    static_cast<long long>(replaced), static_cast<long long>(statusKb("VmRSS")),
                    static_cast<long long>(statusKb("VmHWM")));
    }
    std::printf("\n");
    std::fflush(stdout);
    return 0;
}

// ---------------------------------------------------------------- the table

QString EditorBench::header() const
{
    const QString cpu = firstLineOf(QStringLiteral("/proc/cpuinfo"), "model name");
    const qint64 memoryKb = firstLineOf(QStringLiteral("/proc/meminfo"), "MemTotal")
                                .section(u' ', 0, 0).toLongLong();
#ifdef NDEBUG
    const QString build = QStringLiteral("release");
#else
    const QString build = QStringLiteral("DEBUG (figures not representative)");
#endif
    return QStringLiteral("Vorlen bench, %1\n"
                          "machine: %2, %3 cores, %4 GiB; %5\n"
                          "Qt %6, platform %7, %8 build; inputs: 80-character lines (+LF), "
                          "MB = 10^6 bytes\n\n")
        .arg(QDateTime::currentDateTime().toString(Qt::ISODate),
             cpu.isEmpty() ? QSysInfo::currentCpuArchitecture() : cpu)
        .arg(QThread::idealThreadCount())
        .arg(double(memoryKb) / 1024.0 / 1024.0, 0, 'f', 1)
        .arg(QSysInfo::prettyProductName(), QString::fromLatin1(qVersion()),
             QGuiApplication::platformName(), build);
}

void EditorBench::buildTable()
{
    auto figure = [this](const QString& id) { return m_figures.value(id); };
    auto runs = [](const Figure& f) { return f.runs ? QString::number(f.runs) : QString(); };
    auto remark = [this](const QString& what, const Figure& f) {
        if (!f.remark.isEmpty())
            m_table.note(what + QStringLiteral(": ") + f.remark);
    };
    const QString bigLabel = QStringLiteral("%1 MB").arg(m_options.bigMB);

    const QList<const BenchInputs::File*> opened = openedFiles();
    if (wants(QStringLiteral("open"))) {
        m_table.section(QStringLiteral("Open: File > Open with the path chosen, to the text "
                                       "shown and the editor idle"));
        for (const BenchInputs::File* file : opened) {
            const Figure open = figure(QStringLiteral("open:") + file->name);
            const Figure read = figure(QStringLiteral("read:") + file->name);
            const double ratio = open.ms / read.ms;
            m_table.add({QStringLiteral("open ") + file->label, BenchTable::duration(open.ms),
                         runs(open),
                         QStringLiteral("read+decode ") + BenchTable::duration(read.ms),
                         BenchTable::times(ratio), QStringLiteral("≤ 10× (long goal)"),
                         BenchTable::verdict(ratio, 10)});
            remark(QStringLiteral("open ") + file->label, open);
            if (m_idleCpu.contains(file->name))
                m_table.add({QStringLiteral("  then idle 1.5 s, caret blinking: CPU"),
                             QString::number(m_idleCpu.value(file->name), 'f', 0)
                                 + QStringLiteral(" %"),
                             QStringLiteral("1"), {}, {}, QStringLiteral("about 0 %"), {}});
        }
    }
    if (wants(QStringLiteral("memory"))) {
        m_table.section(QStringLiteral("Peak memory with the file open (a fresh process per "
                                       "file; growth over the empty editor / file size)"));
        for (const BenchInputs::File* file : opened) {
            const Memory memory = m_memory.value(file->name);
            if (!memory.ok) {
                m_table.add({QStringLiteral("memory ") + file->label, QStringLiteral("-"), {},
                             memory.problem, {}, {}, {}});
                continue;
            }
            const double peak = double(memory.hwmKb - memory.baselineKb) * 1024.0 / memory.bytes;
            const double held = double(memory.rssKb - memory.baselineKb) * 1024.0 / memory.bytes;
            m_table.add({QStringLiteral("peak memory ") + file->label,
                         BenchTable::times(peak) + QStringLiteral(" file"), QStringLiteral("1"),
                         QStringLiteral("held %1, VmHWM %2, empty %3")
                             .arg(BenchTable::times(held), megabytes(memory.hwmKb),
                                  megabytes(memory.baselineKb)),
                         {}, QStringLiteral("below each peer (compare.sh)"), {}});
            if (memory.undoHwmKb == 0)
                continue;
            // Undo puts the kept old text back as it was stored: the peak may grow
            // by the new pieces Replace made, never by another copy of the text.
            const double afterUndo = double(memory.undoHwmKb - memory.baselineKb) * 1024.0 / memory.bytes;
            const double pieces = double(memory.replaceRssKb - memory.rssKb) * 1024.0 / memory.bytes;
            m_table.add({QStringLiteral("  then Replace and Undo: peak"),
                         BenchTable::times(afterUndo) + QStringLiteral(" file"), QStringLiteral("1"),
                         QStringLiteral("Replace's new pieces %1, held after Undo %2")
                             .arg(BenchTable::times(pieces),
                                  BenchTable::times(double(memory.undoRssKb - memory.baselineKb)
                                                    * 1024.0 / memory.bytes)),
                         {}, QStringLiteral("≤ 1.2× + new pieces"),
                         BenchTable::verdict(afterUndo, 1.2 + pieces)});
        }
    }
    if (wants(QStringLiteral("typing")))
        typingRows();
    if (wants(QStringLiteral("undo")))
        undoRows();
    if (wants(QStringLiteral("scroll")))
        scrollRows();
    if (wants(QStringLiteral("tools")) || wants(QStringLiteral("replace"))) {
        m_table.section(QStringLiteral("Tools over %1 (their windows and commands, to the "
                                       "result shown)").arg(bigLabel));
        const Figure scan = figure(QStringLiteral("scan"));
        const Figure write = figure(QStringLiteral("write"));
        struct Tool {
            QString id, what;
            Figure reference;
            QString referenceName;
            double target;   // times the reference
        };
        const Tool tools[] = {
            {QStringLiteral("find"), QStringLiteral("Find Next, whole word only at the end"), scan,
             QStringLiteral("plain scan "), 3},
            {QStringLiteral("replace"),
             m_manyMatches ? QStringLiteral("Replace \"%1\" (%2 matches)")
                                 .arg(QLatin1String(BenchInputs::ManyWord))
                                 .arg(m_manyMatches)
                           : QStringLiteral("Replace \"%1\"")
                                 .arg(QLatin1String(BenchInputs::ManyWord)),
             scan, QStringLiteral("plain scan "), 5},
            {QStringLiteral("regexreplace"),
             QStringLiteral("Replace \"%1\", a regular expression")
                 .arg(QString(QLatin1String(BenchInputs::ManyWord))
                          .replace(1, 1, QStringLiteral("[%1]").arg(QLatin1Char(BenchInputs::ManyWord[1])))),
             scan, QStringLiteral("plain scan "), 3},
            {QStringLiteral("stats"), QStringLiteral("Statistics"), scan,
             QStringLiteral("plain scan "), 3},
            {QStringLiteral("save"), QStringLiteral("Save"), write,
             QStringLiteral("plain write "), 3},
        };
        for (const Tool& tool : tools) {
            const Figure f = figure(tool.id);
            if (f.runs == 0 && !wants(QStringLiteral("tools")))
                continue;   // the replace case alone
            const double ratio = f.ms / tool.reference.ms;
            m_table.add({tool.what, BenchTable::duration(f.ms), runs(f),
                         tool.referenceName + BenchTable::duration(tool.reference.ms),
                         BenchTable::times(ratio), QStringLiteral("≤ %1×").arg(tool.target),
                         BenchTable::verdict(ratio, tool.target)});
            remark(tool.what, f);
        }
        const Figure sync = figure(QStringLiteral("writesync"));
        if (figure(QStringLiteral("save")).runs && sync.runs)
            m_table.note(QStringLiteral("Save writes through QSaveFile, which syncs to disk: "
                                        "against a plain write with sync (%1) it is %2.")
                             .arg(BenchTable::duration(sync.ms),
                                  BenchTable::times(figure(QStringLiteral("save")).ms / sync.ms)));
    }
    if (m_engine)
        m_engine->addRows(m_table);
    if (m_view)
        m_view->addRows(m_table);
    if (wants(QStringLiteral("plain"))) {
        m_table.section(QStringLiteral("Plain limits (Qt and the file system alone)"));
        for (const BenchInputs::File* file : opened) {
            const Figure read = figure(QStringLiteral("read:") + file->name);
            m_table.add({QStringLiteral("read+decode ") + file->label + QStringLiteral(" (QFile::readAll, QString::fromUtf8)"),
                         BenchTable::duration(read.ms), runs(read), {}, {}, {}, {}});
        }
        const QList<QPair<QString, QString>> plain = {
            {QStringLiteral("scan"),
             QStringLiteral("scan %1 for the end word (QString::indexOf)").arg(bigLabel)},
            {QStringLiteral("plainreplace"),
             QStringLiteral("replace \"%1\" in %2 (QString::replace, case ignored)")
                 .arg(QLatin1String(BenchInputs::ManyWord), bigLabel)},
            {QStringLiteral("write"), QStringLiteral("write %1 (QFile)").arg(bigLabel)},
            {QStringLiteral("writesync"),
             QStringLiteral("write %1 and sync (QSaveFile, as Save does)").arg(bigLabel)},
        };
        for (const auto& [id, what] : plain) {
            const Figure f = figure(id);
            m_table.add({what, BenchTable::duration(f.ms), runs(f), {}, {}, {}, {}});
        }
    }
    for (const QString& problem : m_problems)
        m_table.note(QStringLiteral("PROBLEM: ") + problem);
}

void EditorBench::typingRows()
{
    m_table.section(QStringLiteral("Typing: one key (event, history, text change, status line, "
                                   "repaint), per key"));
    const QString bigLabel = QStringLiteral("%1 MB").arg(m_options.bigMB);
    const QList<QPair<QString, QString>> kinds = {
        {QStringLiteral("type-end"), QStringLiteral("type at the end")},
        {QStringLiteral("type-mid"), QStringLiteral("type in the middle")},
        {QStringLiteral("bksp-end"), QStringLiteral("backspace at the end")},
        {QStringLiteral("bksp-mid"), QStringLiteral("backspace in the middle")},
    };
    for (const auto& [id, what] : kinds) {
        const Figure small = m_figures.value(id + QStringLiteral(":small"));
        const Figure big = m_figures.value(id + QStringLiteral(":big"));
        const double ratio = big.ms / small.ms;
        m_table.add({what + QStringLiteral(", 10 KB"), BenchTable::duration(small.ms),
                     small.runs ? QString::number(small.runs) : QString(), {}, {}, {}, {}});
        m_table.add({what + QStringLiteral(", ") + bigLabel, BenchTable::duration(big.ms),
                     big.runs ? QString::number(big.runs) : QString(),
                     QStringLiteral("10 KB ") + BenchTable::duration(small.ms),
                     BenchTable::times(ratio), QStringLiteral("≤ 2×"),
                     BenchTable::verdict(ratio, 2)});
        if (!small.remark.isEmpty())
            m_table.note(what + QStringLiteral(", 10 KB: ") + small.remark);
        if (!big.remark.isEmpty())
            m_table.note(what + QStringLiteral(", ") + bigLabel + QStringLiteral(": ") + big.remark);
    }
    // The same target on one long line: no work per key that grows with the line.
    for (const auto& [id, what] : kinds) {
        const Figure line = m_figures.value(id + QStringLiteral(":single"));
        if (!line.runs)
            continue;
        const Figure small = m_figures.value(id + QStringLiteral(":small"));
        m_table.add({what + QStringLiteral(", 10 MB one line"), BenchTable::duration(line.ms),
                     QString::number(line.runs),
                     QStringLiteral("10 KB ") + BenchTable::duration(small.ms),
                     BenchTable::times(line.ms / small.ms), QStringLiteral("≤ 2×"),
                     BenchTable::verdict(line.ms / small.ms, 2)});
        if (!line.remark.isEmpty())
            m_table.note(what + QStringLiteral(", 10 MB one line: ") + line.remark);
    }
}

void EditorBench::scrollRows()
{
    m_table.section(QStringLiteral("Scrolling: the scroll bar dragged with the mouse from top to "
                                   "bottom of %1 MB, 60 moves, 3 times; a frame is a move to the "
                                   "text painted").arg(m_options.bigMB));
    const Figure middle = m_figures.value(QStringLiteral("scroll:median"));
    const Figure worst = m_figures.value(QStringLiteral("scroll:worst"));
    const QString frames = middle.runs ? QString::number(middle.runs) : QString();
    m_table.add({QStringLiteral("median frame"), BenchTable::duration(middle.ms), frames, {}, {},
                 QStringLiteral("≤ 16 ms"), BenchTable::verdict(middle.ms, 16)});
    m_table.add({QStringLiteral("worst frame"), BenchTable::duration(worst.ms), frames, {}, {},
                 QStringLiteral("≤ 16 ms"), BenchTable::verdict(worst.ms, 16)});
    if (!middle.remark.isEmpty())
        m_table.note(QStringLiteral("Scroll bar drag: ") + middle.remark + QStringLiteral("."));
    if (!worst.remark.isEmpty())
        m_table.note(QStringLiteral("Scroll bar drag: ") + worst.remark + QStringLiteral("."));
}

void EditorBench::undoRows()
{
    m_table.section(QStringLiteral("Undo and redo (Edit menu commands, to the editor idle)"));
    auto add = [this](const QString& id, const QString& what, const QString& reference) {
        const Figure f = m_figures.value(id);
        m_table.add({what, BenchTable::duration(f.ms), f.runs ? QString::number(f.runs) : QString(),
                     reference, {}, {}, {}});
        if (!f.remark.isEmpty())
            m_table.note(what + QStringLiteral(": ") + f.remark);
    };
    add(QStringLiteral("paste"), QStringLiteral("Paste 10 MB into an empty window"), {});
    add(QStringLiteral("paste-undo"), QStringLiteral("Undo of the 10 MB paste"), {});
    add(QStringLiteral("paste-redo"), QStringLiteral("Redo of the 10 MB paste"), {});
    const double stepsUndo = m_figures.value(QStringLiteral("steps-undo")).ms;
    const double stepsRedo = m_figures.value(QStringLiteral("steps-redo")).ms;
    add(QStringLiteral("steps-undo"), QStringLiteral("Undo all of 10,000 typing steps (1 MB, one per line)"),
        QStringLiteral("per step ") + BenchTable::duration(stepsUndo / 10000));
    add(QStringLiteral("steps-redo"), QStringLiteral("Redo all of 10,000 typing steps (1 MB, one per line)"),
        QStringLiteral("per step ") + BenchTable::duration(stepsRedo / 10000));
}
