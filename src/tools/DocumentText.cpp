#include "tools/DocumentText.h"

#include <QTextDocument>

namespace DocumentText {

QString plainText(const QTextDocument& document)
{
    QString text = document.toRawText();
    for (QChar& c : text) {
        if (c == QChar::ParagraphSeparator || c == QChar::LineSeparator)
            c = u'\n';
    }
    return text;
}

} // namespace DocumentText
