#pragma once
#include <QString>
#include <atomic>
#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;

// The Replace window: replaces every match of the regular expression in
// findField (letter case ignored) with replaceField, group references \1 to \99
// expanded, in the whole text of the main window the person worked in last
// (mainwin::lastActive). "OK" (the default
// button, also the Return key) closes. It keeps nothing between clicks: open
// until closed, then gone.
class replaceWindow : public QWidget {
    Q_OBJECT
public:
    explicit replaceWindow(QWidget* parent = nullptr);

    // Controls, by name.
    QLabel* Label1() const { return m_Label1; }
    QLabel* Label2() const { return m_Label2; }
    QLineEdit* findField() const { return m_findField; }
    QLineEdit* replaceField() const { return m_replaceField; }
    QPushButton* PushButton1() const { return m_PushButton1; } // "Replace"
    QPushButton* PushButton3() const { return m_PushButton3; } // "OK"

    // The outcome of replacing every match of pattern in text. Either the text
    // was searched to the end (matches counts what was replaced, result holds the
    // new text) or the search could not be done (problem says why in a sentence
    // for the person, and result is null).
    struct Outcome {
        QString result;
        qsizetype matches = 0;
        QString problem;
        bool cancelled = false; // stopped by the person: result is null, no problem
    };
    // cancel, when given, is looked at between matches.
    static Outcome replaceAll(const QString& text, const QString& pattern,
                              const QString& replacement,
                              const std::atomic<bool>* cancel = nullptr);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void PushButton1_Action();
    // replaceAll on a worker thread, cancellable by the person.
    Outcome replaceAway(const QString& text, const QString& pattern, const QString& replacement);
    void PushButton3_Action();

    QLabel* m_Label1 = nullptr;
    QLabel* m_Label2 = nullptr;
    QLineEdit* m_findField = nullptr;
    QLineEdit* m_replaceField = nullptr;
    QPushButton* m_PushButton1 = nullptr;
    QPushButton* m_PushButton3 = nullptr;
};
