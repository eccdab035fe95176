#pragma once
#include <QString>

class QTextDocument;

// The text of a document as the tools read it: one copy, line breaks as "\n".
namespace DocumentText {

// Like QTextDocument::toPlainText, but a no-break space stays a no-break space
// (toPlainText turns it into a plain space, so writing its result back would
// change characters the person never touched). Offsets equal document positions.
QString plainText(const QTextDocument& document);

} // namespace DocumentText
