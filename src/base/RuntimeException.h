// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QString>
#include <QByteArray>
#include <exception>

// The run-time exception family of the program: errors raised by program logic
// (a nil object where one was needed, a value of the wrong type). Each exception
// carries its own trail of method labels (see RuntimeExceptionPlus), so a trail
// lives and dies with the exception it describes.
class RuntimeException : public std::exception {
public:
    explicit RuntimeException(QString message = QString());
    const char* what() const noexcept override;
    const QString& message() const { return m_message; }
    virtual QString className() const { return QStringLiteral("RuntimeException"); }

    // Trail of method labels, each preceded by a line ending; empty when fresh.
    QString stackTrace;

private:
    QString m_message;
    QByteArray m_what;
};

// A nil object was used where an object was required.
class NilObjectException : public RuntimeException {
public:
    using RuntimeException::RuntimeException;
    QString className() const override { return QStringLiteral("NilObjectException"); }
};

// A value was taken as a class it does not belong to (cast or type mismatch).
class IllegalCastException : public RuntimeException {
public:
    using RuntimeException::RuntimeException;
    QString className() const override { return QStringLiteral("IllegalCastException"); }
};

class TypeMismatchException : public RuntimeException {
public:
    using RuntimeException::RuntimeException;
    QString className() const override { return QStringLiteral("TypeMismatchException"); }
};
