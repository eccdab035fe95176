// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "BenchInputs.h"
#include "BenchModal.h"
#include "BenchTable.h"
#include "EngineBench.h"
#include "ViewBench.h"

#include <QElapsedTimer>
#include <QMap>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <limits>
#include <memory>

class mainwin;

// The in-process benchmark: drives the real application object and real main
// windows the way a person does (File > Open answered with a path, key events on
// the text area, menu commands, the buttons of the tool windows), times each
// path from the trigger to the editor idle with the result painted, and prints
// one table with the plain limits beside the figures.
//
// It works on files it generates in a temporary folder. Peak memory is measured
// in a fresh child process per file (the same executable with --open-only),
// because the high-water mark is process-wide.
//
// States: set up (inputs not yet written), running the chosen cases one after
// the other (figures gathered), reported (the table printed).
class EditorBench {
public:
    struct Options {
        int bigMB = 100;        // size of the big file
        int gigabyteMB = 1000;  // size of the gigabyte case's file
        QStringList cases;      // the cases to run; empty runs all of caseNames()
        QString program;        // this executable, for the child processes
    };

    explicit EditorBench(const Options& options);

    // Runs the chosen cases and prints the table; the exit status.
    int run();

    // The child mode: opens path in the main window through File > Open, waits
    // for the editor to settle and prints the figures on one line of stdout
    // ("open_ms=… baseline_kb=… rss_kb=… hwm_kb=… chars=…").
    // With replaceAndUndo, then replaces the word that comes back about once a
    // line through the Replace window and undoes it, and adds the figures after
    // each ("replace_rss_kb=… undo_rss_kb=… undo_hwm_kb=…").
    static int openOnly(const QString& path, bool replaceAndUndo = false);

    static QStringList caseNames();

private:
    struct Figure {
        double ms = std::numeric_limits<double>::quiet_NaN();
        int runs = 0;
        QString remark;    // what went wrong, or a detail worth a note
    };
    struct Memory {
        bool ok = false;
        qint64 bytes = 0, baselineKb = 0, rssKb = 0, hwmKb = 0;
        // After Replace and its Undo (the big file only; 0 when not measured).
        qint64 replaceRssKb = 0, undoRssKb = 0, undoHwmKb = 0;
        QString problem;
    };

    bool wants(const QString& name) const;
    QString pathOf(const BenchInputs::File& file) const;
    const BenchInputs::File& small() const;
    const BenchInputs::File& oneMB() const;
    const BenchInputs::File& tenMB() const;
    const BenchInputs::File& single() const;
    const BenchInputs::File& big() const;
    // The files whose opening is measured, each once.
    QList<const BenchInputs::File*> openedFiles() const;

    // The cases.
    void plainLimits();
    // The plain scan of the big file the tools are measured against.
    void scanReference(const QString& text);
    // Keystrokes at the end (and in the middle unless endOnly) of file; key names
    // the figures ("small", "big", "single").
    void typing(const BenchInputs::File& file, const QString& key, bool endOnly);
    void undoPaste();
    void undoSteps();
    void opening();
    // The text area's scroll bar dragged from top to bottom of the big file.
    void scrolling();
    void tools();
    void memory();
    // The text engine's storage alone (see EngineBench).
    void engine();
    // The text engine's view alone (see ViewBench).
    void view();

    // A main window holding file, opened untimed unless it already holds it.
    mainwin* windowWith(const BenchInputs::File& file);
    // Opens path through File > Open in window; the time to the text shown and
    // the editor idle, or NaN (with *problem) when the text did not arrive.
    double openThroughMenu(mainwin* window, const QString& path, qint64 expectedLength,
                           QString* problem);
    // Runs timed up to maxRuns times, stopping early once budgetMs have gone by
    // (always at least once); prepare runs untimed before each. timed returns
    // milliseconds, or NaN to stop with a failure.
    Figure measure(const QString& label, int maxRuns, double budgetMs,
                   const std::function<void()>& prepare,
                   const std::function<double()>& timed);
    void record(const QString& id, const Figure& figure);
    void fail(const QString& what);

    void buildTable();
    void typingRows();
    void undoRows();
    void scrollRows();
    QString header() const;

    Options m_options;
    QTemporaryDir m_folder;
    BenchModal m_modal;
    BenchTable m_table;
    QList<BenchInputs::File> m_files;
    QMap<QString, Figure> m_figures;
    QMap<QString, Memory> m_memory;
    std::unique_ptr<EngineBench> m_engine;
    std::unique_ptr<ViewBench> m_view;
    QMap<QString, double> m_idleCpu;   // % of a core after each open, by file name
    QStringList m_problems;
    qsizetype m_manyMatches = 0;   // of ManyWord in the big file, letter case ignored
    QPointer<mainwin> m_window;   // the window last opened with m_windowFile
    QString m_windowFile;
    QElapsedTimer m_total;
};
