#include "BenchModal.h"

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

ModalSeam::CommandResult BenchModal::runCommand(const QString&, const QStringList&, int)
{
    return {};   // the bench runs no outside command
}
