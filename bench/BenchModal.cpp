// SPDX-License-Identifier: GPL-3.0-or-later
#include "BenchModal.h"

#include <QTimer>

#include <cstdio>

BenchModal::BenchModal()
{
    ModalSeam::install(this);
}

BenchModal::~BenchModal()
{
    ModalSeam::install(nullptr);
}

void BenchModal::beep()
{
    ++beeps;
}

void BenchModal::message(const QString& text, const QString& /*detail*/)
{
    messages << text;
    std::fprintf(stderr, "vorlen_bench: the editor said: %s\n", qUtf8Printable(text));
}

bool BenchModal::ask(const QString& text, const QString&)
{
    // Nothing the bench measures asks a question; one that does is cancelled and shown.
    messages << text;
    std::fprintf(stderr, "vorlen_bench: the editor asked: %s\n", qUtf8Printable(text));
    return false;
}

QString BenchModal::openFile(const QString&, const QString&)
{
    return openAnswers.isEmpty() ? QString() : openAnswers.dequeue();
}

QString BenchModal::saveFile(const QString&, const QString&)
{
    return saveAnswers.isEmpty() ? QString() : saveAnswers.dequeue();
}

void BenchModal::startCommand(const QString&, const QStringList&, int, QObject* context,
                              CommandDone done)
{
    // The bench runs no outside command: it reports one that could not be started.
    QTimer::singleShot(0, context, [done = std::move(done)] { done(CommandResult()); });
}
