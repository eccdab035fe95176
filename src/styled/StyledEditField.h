#pragma once
#include "app/MenuReceiver.h"

#include <QPlainTextEdit>

// A multi-line text area that works with styled text.
class StyledEditField : public QPlainTextEdit, public MenuReceiver {
    Q_OBJECT
public:
    explicit StyledEditField(QWidget* parent = nullptr);

    // While focused, the area enables Cut, Copy and Clear for a selection and
    // Paste when the clipboard holds text.
    void enableMenuItems() override;

    // Every change made on the person's behalf that the history does not record
    // (Tab expansion, case conversion, dates, Replace, Open) goes through these two,
    // so the window can keep its history truthful (see unrecordedChange).
    void replaceSelectionUnrecorded(const QString& text);
    void replaceAllUnrecorded(const QString& text);

signals:
    // Sent just before an unrecorded change that starts at offset position.
    void unrecordedChange(int position);

protected:
    bool event(QEvent* event) override;
};
