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
