// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QString>

// A value too rich for the plain kinds of Variant that a Variant can still carry,
// shared and immutable: the styled text of the text area (StyledText in
// src/styled implements this) is the one in use. The undo framework only needs
// its plain text and length; whoever put it in a Variant gets the full type
// back with Variant::payload<T>().
class VariantPayload {
public:
    virtual ~VariantPayload();
    // The plain text of the value.
    virtual QString toString() const = 0;
    // Its length in characters (as text positions count them).
    virtual qint64 length() const = 0;
};
