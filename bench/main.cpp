// SPDX-License-Identifier: GPL-3.0-or-later
// vorlen_bench: the benchmark of the editor on big files. See EditorBench.
#include "BenchInputs.h"
#include "EditorBench.h"
#include "EngineBench.h"
#include "GigabyteBench.h"
#include "RestoreBench.h"
#include "app/App.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>

namespace {

const char usage[] =
    "usage: vorlen_bench [--big-mb N] [--gigabyte-mb N] [--cases LIST]\n"
    "       vorlen_bench --generate DIR [--big-mb N]\n"
    "       vorlen_bench --open-only FILE | --open-replace-undo FILE\n"
    "       vorlen_bench --open-big FILE\n"
    "       vorlen_bench --engine-only FILE\n"
    "       vorlen_bench --restore-only FOLDER\n"
    "\n"
    "Without options: writes its inputs to a temporary folder, runs every case and\n"
    "prints one table. The platform is offscreen unless QT_QPA_PLATFORM says otherwise.\n"
    "  --big-mb N       size of the big file in MB (default 100)\n"
    "  --gigabyte-mb N  size of the gigabyte case's file in MB, a multiple of 10 (default 1000)\n"
    "  --cases LIST     comma-separated cases to run: plain,typing,undo,open,tools,memory,engine,view,\n"
    "                   scroll,gigabyte,replace,restore\n"
    "  --generate DIR   only write the input files into DIR and list them\n"
    "  --open-only FILE open FILE through File > Open, print time and memory, quit\n"
    "  --open-replace-undo FILE  the same, then Replace and Undo, with memory after each\n"
    "  --open-big FILE  the same, printing the time to the first screen and to fully open\n"
    "  --engine-only FILE  stream FILE into the text engine's storage alone, print time\n"
    "                   and memory, quit\n"
    "  --restore-only FOLDER  bring back the recovery copies in FOLDER as a start does,\n"
    "                   print time and memory, quit\n";

// The offscreen platform warns about every raise() and size hint it cannot honour;
// those lines would bury the bench's own progress, everything else goes through.
QtMessageHandler defaultHandler = nullptr;

void quietHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (message.startsWith(QLatin1String("This plugin does not support")))
        return;
    defaultHandler(type, context, message);
}

} // namespace

int main(int argc, char** argv)
{
    EditorBench::Options options;
    QString generateFolder;
    QString openOnlyFile;
    bool replaceAndUndo = false;
    QString openBigFile;
    QString engineOnlyFile;
    QString restoreOnlyFolder;
    for (int i = 1; i < argc; ++i) {
        const QString argument = QString::fromLocal8Bit(argv[i]);
        const bool hasValue = i + 1 < argc;
        if (argument == QLatin1String("--big-mb") && hasValue) {
            options.bigMB = QString::fromLocal8Bit(argv[++i]).toInt();
        } else if (argument == QLatin1String("--cases") && hasValue) {
            options.cases = QString::fromLocal8Bit(argv[++i]).split(u',', Qt::SkipEmptyParts);
        } else if (argument == QLatin1String("--generate") && hasValue) {
            generateFolder = QString::fromLocal8Bit(argv[++i]);
        } else if (argument == QLatin1String("--gigabyte-mb") && hasValue) {
            options.gigabyteMB = QString::fromLocal8Bit(argv[++i]).toInt();
        } else if (argument == QLatin1String("--open-big") && hasValue) {
            openBigFile = QString::fromLocal8Bit(argv[++i]);
        } else if (argument == QLatin1String("--open-only") && hasValue) {
            openOnlyFile = QString::fromLocal8Bit(argv[++i]);
        } else if (argument == QLatin1String("--open-replace-undo") && hasValue) {
            openOnlyFile = QString::fromLocal8Bit(argv[++i]);
            replaceAndUndo = true;
        } else if (argument == QLatin1String("--restore-only") && hasValue) {
            restoreOnlyFolder = QString::fromLocal8Bit(argv[++i]);
        } else if (argument == QLatin1String("--engine-only") && hasValue) {
            engineOnlyFile = QString::fromLocal8Bit(argv[++i]);
        } else {
            std::fputs(usage, argument == QLatin1String("--help") ? stdout : stderr);
            return argument == QLatin1String("--help") ? 0 : 2;
        }
    }
    if (options.gigabyteMB < 10 || options.gigabyteMB % 10 != 0) {
        std::fputs("vorlen_bench: --gigabyte-mb needs a multiple of 10 megabytes\n", stderr);
        return 2;
    }
    if (options.bigMB < 1) {
        std::fputs("vorlen_bench: --big-mb needs a whole number of megabytes\n", stderr);
        return 2;
    }

    if (!generateFolder.isEmpty()) {
        QString error;
        if (!BenchInputs::generate(generateFolder, options.bigMB, &error)) {
            std::fprintf(stderr, "vorlen_bench: %s\n", qUtf8Printable(error));
            return 1;
        }
        for (const BenchInputs::File& file : BenchInputs::files(options.bigMB))
            std::printf("%s\n", qUtf8Printable(file.name));
        return 0;
    }

    if (!engineOnlyFile.isEmpty()) {
        // No windows: the figures are the storage's alone.
        QCoreApplication app(argc, argv);
        const int status = EngineBench::buildOnly(engineOnlyFile);
        std::fflush(nullptr);
        std::_Exit(status);
    }

    // Runs headless unless told otherwise, so it needs no display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    defaultHandler = qInstallMessageHandler(quietHandler);
    App app(argc, argv);
    if (!openBigFile.isEmpty()) {
        const int status = GigabyteBench::openChild(openBigFile);
        std::fflush(nullptr);
        std::_Exit(status);
    }
    if (!restoreOnlyFolder.isEmpty())
        return RestoreBench::restoreChild(restoreOnlyFolder);
    if (!openOnlyFile.isEmpty()) {
        const int status = EditorBench::openOnly(openOnlyFile, replaceAndUndo);
        std::fflush(nullptr);
        std::_Exit(status);   // the child's figures are out; tearing down 100 MB helps nobody
    }
    options.program = QCoreApplication::applicationFilePath();
    int status;
    {
        EditorBench bench(options);
        status = bench.run();
    }
    std::fflush(nullptr);
    std::_Exit(status);
}
