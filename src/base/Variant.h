// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "base/VariantPayload.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <cstddef>
#include <memory>
#include <type_traits>

// A dynamically typed value, the contents of an action: nil, a string, a whole
// or fractional number, a shared payload (styled text) or a reference to an
// object. Copies share payloads and object references.
//
// An object reference is weak (QPointer): once the object is destroyed the
// value reads as nil. Asking for a kind the value does not hold raises
// TypeMismatchException, except that nil reads as "", 0 and nullptr.
class Variant {
public:
    enum class Type { Nil, String, Integer, Double, Payload, Object };

    Variant() = default;
    Variant(std::nullptr_t) {} // NOLINT: nil
    Variant(const QString& text); // NOLINT: implicit, like the values it stands for
    Variant(const char* text);    // NOLINT
    template <class I, std::enable_if_t<std::is_integral_v<I>, int> = 0>
    Variant(I number) : m_type(Type::Integer), m_integer(static_cast<qint64>(number)) // NOLINT
    {
        static_assert(!std::is_same_v<I, bool>, "Variant holds no Booleans");
    }
    Variant(double number); // NOLINT
    template <class T, std::enable_if_t<std::is_base_of_v<VariantPayload, T>, int> = 0>
    Variant(std::shared_ptr<T> payload) // NOLINT
        : Variant(fromPayload(std::shared_ptr<const VariantPayload>(std::move(payload))))
    {
    }

    static Variant fromPayload(std::shared_ptr<const VariantPayload> payload);
    static Variant fromObject(QObject* object);

    // The kind held; an object reference whose object is gone reads as Nil.
    Type type() const;
    bool isNil() const { return type() == Type::Nil; }
    bool isString() const { return type() == Type::String; }
    bool isNumber() const { return type() == Type::Integer || type() == Type::Double; }
    bool isPayload() const { return type() == Type::Payload; }
    bool isObject() const { return type() == Type::Object; }

    // Text of a string, number or payload; "" for nil.
    QString toString() const;
    // A number (a fractional one truncated); 0 for nil.
    qint64 toInteger() const;
    double toDouble() const;
    // The object referred to; nullptr for nil or a destroyed object.
    QObject* toObject() const;
    // The payload, or nullptr when nil; TypeMismatchException for plain kinds.
    std::shared_ptr<const VariantPayload> toPayload() const;
    // The payload as T, or nullptr when it is not a T (or the value holds none).
    template <class T>
    std::shared_ptr<const T> payload() const
    {
        return std::dynamic_pointer_cast<const T>(m_payload);
    }

    // Same kind and value; payloads and objects compare by identity, numbers by value.
    bool operator==(const Variant& other) const;
    bool operator!=(const Variant& other) const { return !(*this == other); }

private:
    Type m_type = Type::Nil;
    QString m_string;
    qint64 m_integer = 0;
    double m_double = 0;
    std::shared_ptr<const VariantPayload> m_payload;
    QPointer<QObject> m_object;
};
