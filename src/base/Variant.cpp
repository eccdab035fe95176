// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/Variant.h"

#include "base/RuntimeException.h"

namespace {
[[noreturn]] void mismatch(const char* wanted)
{
    throw TypeMismatchException(QStringLiteral("the value is not %1").arg(QLatin1String(wanted)));
}
} // namespace

Variant::Variant(const QString& text) : m_type(Type::String), m_string(text)
{
}

Variant::Variant(const char* text)
    : m_type(text ? Type::String : Type::Nil), m_string(QString::fromUtf8(text))
{
}

Variant::Variant(double number) : m_type(Type::Double), m_double(number)
{
}

Variant Variant::fromPayload(std::shared_ptr<const VariantPayload> payload)
{
    Variant v;
    if (payload) {
        v.m_type = Type::Payload;
        v.m_payload = std::move(payload);
    }
    return v;
}

Variant Variant::fromObject(QObject* object)
{
    Variant v;
    if (object) {
        v.m_type = Type::Object;
        v.m_object = object;
    }
    return v;
}

Variant::Type Variant::type() const
{
    if (m_type == Type::Object && m_object.isNull())
        return Type::Nil;
    return m_type;
}

QString Variant::toString() const
{
    switch (type()) {
    case Type::Nil: return QString();
    case Type::String: return m_string;
    case Type::Integer: return QString::number(m_integer);
    case Type::Double: return QString::number(m_double, 'g', 15);
    case Type::Payload: return m_payload->toString();
    case Type::Object: break;
    }
    mismatch("text");
}

qint64 Variant::toInteger() const
{
    switch (type()) {
    case Type::Nil: return 0;
    case Type::Integer: return m_integer;
    case Type::Double: return static_cast<qint64>(m_double);
    default: break;
    }
    mismatch("a number");
}

double Variant::toDouble() const
{
    switch (type()) {
    case Type::Nil: return 0;
    case Type::Integer: return static_cast<double>(m_integer);
    case Type::Double: return m_double;
    default: break;
    }
    mismatch("a number");
}

QObject* Variant::toObject() const
{
    switch (type()) {
    case Type::Nil: return nullptr;
    case Type::Object: return m_object.data();
    default: break;
    }
    mismatch("an object");
}

std::shared_ptr<const VariantPayload> Variant::toPayload() const
{
    switch (type()) {
    case Type::Nil: return nullptr;
    case Type::Payload: return m_payload;
    default: break;
    }
    mismatch("a styled text");
}

bool Variant::operator==(const Variant& other) const
{
    const Type mine = type(), theirs = other.type();
    if (isNumber() && other.isNumber()) {
        if (mine == Type::Integer && theirs == Type::Integer)
            return m_integer == other.m_integer;
        return toDouble() == other.toDouble();
    }
    if (mine != theirs)
        return false;
    switch (mine) {
    case Type::Nil: return true;
    case Type::String: return m_string == other.m_string;
    case Type::Payload: return m_payload == other.m_payload;
    case Type::Object: return m_object == other.m_object;
    default: return false;
    }
}
