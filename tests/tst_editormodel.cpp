// SPDX-License-Identifier: GPL-3.0-or-later
// The whole editor against a plain model: seeded runs of thousands of steps
// across two main windows (keys, mouse, clipboard, input method, drags within
// and between windows, Tab, the text tools, Replace, Save, Save As and Open,
// Undo and Redo from the menu and the toolbar). After every step each window's
// text must be what the model says, its history must hold the steps the model
// holds, the Edit menu must name the step Undo and Redo would take, and each
// window's file must hold what that window last saved there, under its title.
//
// The model knows nothing of Qt's text document: a string per window, a list of
// steps (position, text before, text after, or a move), the open typing or
// deletion group, the rule that a change the history does not record drops the
// history when it starts where a step could still reach, and the file the
// window holds with the text it last wrote there.
//
// VORLEN_MODEL_SEED and VORLEN_MODEL_STEPS run one seed of any length by hand.
#include "FieldDriver.h"
#include "ScriptedModal.h"
#include "TestMain.h"
#include "Windows.h"

#include "app/App.h"
#include "base/ImplicitInstance.h"
#include "commands/MenuBar1.h"
#include "editor/PictureCanvas.h"
#include "editor/mainwin.h"
#include "tools/replaceWindow.h"
#include "undo/UndoGlobals.h"
#include "undo/UndoStack.h"
#include "undo/UndoableEditField.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDate>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QMap>
#include <QLocale>
#include <QMimeData>
#include <QPushButton>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTime>

#include <limits>

namespace {
using FieldDriver::caption;
using FieldDriver::settle;

// --- the model ---

struct Step {
    QString name;
    bool move = false;
    int pos = 0;              // a text change: where
    QString before, after;    // ... what stood there and what stands there now
    int from = 0, to = 0;     // a move: the text's place before and after
    int length = 0;
    bool whole = false;       // rewrote the whole text: the caret keeps its place
};

// Where a position of the text before a step stands after it, and back. A
// position inside what the step rewrote goes to the rewritten text's end.
int forward(const Step& s, int p)
{
    if (s.move) {
        const int end = qMax(s.from, s.to) + s.length;
        return p > qMin(s.from, s.to) && p < end ? end : p;
    }
    if (p <= s.pos)
        return p;
    if (p >= s.pos + s.before.size())
        return p - int(s.before.size()) + int(s.after.size());
    return s.pos + int(s.after.size());
}

int backward(const Step& s, int p)
{
    if (s.move)
        return forward(s, p);
    Step reverse = s;
    std::swap(reverse.before, reverse.after);
    return forward(reverse, p);
}

// The end of what a step touches, in the text after it (done) or before it (undone).
int endAfter(const Step& s)
{
    return s.move ? qMax(s.from, s.to) + s.length : s.pos + int(s.after.size());
}
int endBefore(const Step& s)
{
    return s.move ? qMax(s.from, s.to) + s.length : s.pos + int(s.before.size());
}

struct WindowModel {
    QString text;
    QString file;    // the file the window holds; empty for none
    QString saved;   // what the window last read from or wrote to it
    QList<Step> steps;
    int index = -1; // the newest step done
    enum class Group { None, Typing, Deleting } group = Group::None;

    Step& top() { return steps[index]; }

    // A place chosen at random, moved off the middle of a surrogate pair: no
    // person can put the caret there.
    int snap(int p) const
    {
        return p > 0 && p < text.size() && text.at(p).isLowSurrogate() && text.at(p - 1).isHighSurrogate()
            ? p - 1 : p;
    }
    // How many code units one character takes before or after p.
    int characterBefore(int p) const
    {
        return p >= 2 && text.at(p - 1).isLowSurrogate() && text.at(p - 2).isHighSurrogate() ? 2
             : p > 0 ? 1 : 0;
    }
    int characterAfter(int p) const
    {
        return p + 1 < text.size() && text.at(p).isHighSurrogate() && text.at(p + 1).isLowSurrogate() ? 2
             : p < text.size() ? 1 : 0;
    }

    void record(const Step& step)
    {
        steps.resize(index + 1);
        steps.append(step);
        ++index;
    }

    void reset()
    {
        steps.clear();
        index = -1;
        group = Group::None;
    }

    // From where on in today's text no undo or redo will ever change anything.
    int reach() const
    {
        // A step that rewrote the whole text puts a whole text back: it reaches
        // everything, even what was added at the end since.
        for (const Step& s : steps)
            if (s.whole)
                return std::numeric_limits<int>::max();
        int done = 0;
        for (int k = 0; k <= index; ++k)
            done = qMax(endAfter(steps[k]), forward(steps[k], done));
        int undone = 0;
        for (int k = int(steps.size()) - 1; k > index; --k)
            undone = qMax(endBefore(steps[k]), backward(steps[k], undone));
        return qMax(done, undone);
    }

    // A change the history does not record, replacing length characters at pos.
    int resets = 0;
    void unrecorded(int pos, int length, const QString& with)
    {
        if (pos < reach() && !steps.isEmpty()) {
            reset();
            ++resets;
        }
        text.replace(pos, length, with);
    }

    void typed(int selStart, int selLength, const QString& key)
    {
        if (group == Group::Typing && selLength == 0
            && selStart == top().pos + top().after.size()) {
            top().after += key;
        } else {
            record({QStringLiteral("Typing"), false, selStart, text.mid(selStart, selLength), key});
            group = Group::Typing;
        }
        text.replace(selStart, selLength, key);
    }

    // One deletion as the text area's key does it: the selection, or one character.
    void deleted(int selStart, int selLength, bool forwardKey)
    {
        int removeAt = selStart;
        int removeLength = selLength;
        int start = selStart + 1; // 1-based, as the field's own bookkeeping has it
        int length = selLength;
        if (selLength == 0) {
            if (forwardKey) {
                removeLength = characterAfter(selStart);
                length = qMax(removeLength, 1);
            } else {
                removeLength = characterBefore(selStart);
                removeAt = selStart - removeLength;
                start = removeLength ? removeAt + 1 : 0;
                length = qMax(removeLength, 1);
            }
        }
        const QString removed = text.mid(removeAt, removeLength);
        text.remove(removeAt, removeLength);

        if (group == Group::Typing)
            group = Group::None;
        if (group == Group::Deleting) {
            const bool adjoins = forwardKey ? start - 1 == top().pos : start - 1 + length == top().pos;
            if (!adjoins)
                group = Group::None;
        }
        if (group != Group::Deleting) {
            if (start <= 0)
                return;
            record({QStringLiteral("Delete"), false, start - 1, removed, QString()});
            group = Group::Deleting;
        } else if (forwardKey) {
            top().before += removed;
        } else if (top().pos >= 1) {
            top().pos = start - 1;
            top().before.prepend(removed);
        }
    }

    // A step reported whole (paste, cut, clear, drops): it ends any group.
    void change(const QString& name, int pos, int length, const QString& with)
    {
        group = Group::None;
        record({name, false, pos, text.mid(pos, length), with});
        text.replace(pos, length, with);
    }

    void moved(int from, int to, int length)
    {
        group = Group::None;
        Step step;
        step.name = QStringLiteral("Drag");
        step.move = true;
        step.from = from;
        step.to = to;
        step.length = length;
        record(step);
        const QString piece = text.mid(from, length);
        text.remove(from, length);
        text.insert(to, piece);
    }

    // Undo or redo; the range the text area must then show selected.
    bool undo(int* selStart, int* selLength)
    {
        if (index < 0)
            return false;
        apply(steps[index--], false, selStart, selLength);
        return true;
    }

    bool redo(int* selStart, int* selLength)
    {
        if (index + 1 >= steps.size())
            return false;
        apply(steps[++index], true, selStart, selLength);
        return true;
    }

    void apply(const Step& s, bool forwards, int* selStart, int* selLength)
    {
        group = Group::None;
        if (s.move) {
            const int from = forwards ? s.from : s.to;
            const int to = forwards ? s.to : s.from;
            const QString piece = text.mid(from, s.length);
            text.remove(from, s.length);
            text.insert(to, piece);
            *selStart = to;
            *selLength = s.length;
        } else {
            const QString& gone = forwards ? s.before : s.after;
            const QString& comes = forwards ? s.after : s.before;
            text.replace(s.pos, gone.size(), comes);
            if (s.whole) {
                // *selStart holds the caret before; it stays, cut to the text and
                // never between the halves of a character.
                *selStart = qMin(*selStart, int(text.size()));
                if (*selStart > 0 && *selStart < text.size() && text.at(*selStart).isLowSurrogate())
                    --*selStart;
                *selLength = 0;
                return;
            }
            *selStart = s.pos;
            *selLength = int(comes.size());
        }
    }

    QString undoCaption() const
    {
        return index >= 0 ? QStringLiteral("Undo ") + steps[index].name : QStringLiteral("Can't Undo");
    }
    QString redoCaption() const
    {
        return index + 1 < steps.size() ? QStringLiteral("Redo ") + steps[index + 1].name
                                         : QStringLiteral("Can't Redo");
    }
};

// Title case, written out plainly for the letters these runs type.
QString titleCase(const QString& text)
{
    QString out = text;
    bool inWord = false;
    for (QChar& c : out) {
        if (c.isLetter()) {
            c = inWord ? c.toLower() : c.toUpper();
            inWord = true;
        } else {
            inWord = c.isDigit();
        }
    }
    return out;
}

// --- driving the editor ---

// Thousands of window switches make the offscreen platform say as often that it
// cannot raise a window; keep that out, and let every other message through, so
// the field's own warnings stay heard.
QtMessageHandler passOn = nullptr;
void withoutPlatformChatter(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (text.startsWith(QLatin1String("This plugin does not support")))
        return;
    passOn(type, context, text);
}

QPoint pointAt(UndoableEditField* field, int position)
{
    return FieldDriver::pointAt(field, position);
}

// A place the mouse can point at unambiguously: on screen, and read back as itself.
bool pointable(UndoableEditField* field, int position)
{
    const QPoint at = pointAt(field, position);
    return field->viewport()->rect().contains(at) && field->CharPosAtXY(at) == position;
}

// Types one character as a key press, also one outside ASCII or outside the
// basic plane (a surrogate pair).
void typeCharacter(QWidget* widget, const QString& c)
{
    if (c.size() == 1 && c.at(0).unicode() < 128)
        QTest::keyClick(widget, char(c.at(0).unicode()));
    else
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, c, Qt::NoModifier);
}

void dropInto(UndoableEditField* field, const QMimeData* data, int position, Qt::DropAction action)
{
    const Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction;
    const QPoint at = pointAt(field, position);
    QDragEnterEvent enter(at, offered, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(field->viewport(), &enter);
    QDragMoveEvent over(at, offered, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(field->viewport(), &over);
    QDropEvent dropped(at, offered, data, Qt::LeftButton, Qt::NoModifier);
    dropped.setDropAction(action);
    QCoreApplication::sendEvent(field->viewport(), &dropped);
}

QMimeData* textData(const QString& text)
{
    auto* data = new QMimeData;
    data->setText(text);
    return data;
}

struct Run {
    Run(quint32 seed, ScriptedModal* modal) : random(seed), modal(modal) {}
    QRandomGenerator random;
    ScriptedModal* modal;
    QTemporaryDir files;
    QList<mainwin*> windows;
    QList<WindowModel> models;
    int current = 0;
    bool undoing = false;
    QString clipboard;
    QStringList log;
    QStringList stepLog;  // what the step under way noted
    QStringList problems; // its notes marked "!!": any one fails the step
    int undos = 0, redos = 0;
    QMap<QString, int> kinds; // how often each kind of step ran

    UndoableEditField* field(int w) const { return windows[w]->editarea(); }
    int bounded(int n) { return n > 0 ? int(random.bounded(n)) : 0; }

    void note(const QString& what)
    {
        ++kinds[what.section(QLatin1Char(' '), 0, 0)];
        const QString line = QStringLiteral("[%1] %2").arg(current).arg(what);
        log << line;
        stepLog << line;
        if (what.startsWith(QLatin1String("!!")))
            problems << line;
        if (log.size() > 40)
            log.removeFirst();
    }

    // Brings window w to the front; the field that had the focus loses it,
    // which ends its group.
    void switchTo(int w)
    {
        if (w == current)
            return;
        models[current].group = WindowModel::Group::None;
        current = w;
        const bool focused = Windows::activate(windows[w]);
        note(QStringLiteral("switch"));
        if (!focused)
            note(QStringLiteral("!! the window never became active"));
    }

    void step();
    QString check();
};

void Run::step()
{
    if (bounded(10) == 0)
        switchTo(bounded(2));
    UndoableEditField* f = field(current);
    WindowModel& m = models[current];
    const int start = f->SelStart();
    const int length = f->SelLength();
    const int size = int(m.text.size());
    const QString selected = m.text.mid(start, length);
    // Undo and redo come in runs, as people use them.
    const int roll = size > 2500 ? 99 : undoing && bounded(2) ? 82 + bounded(16) : bounded(100);
    undoing = roll >= 82 && roll < 98;
    static const QStringList letters = {"a", "b", "c", "x", "y", "z", " ", "\u00e9", "B",
                                        "\U0001F600", "\u00a0"};

    if (roll < 25) {
        const int n = 1 + bounded(3);
        QString keys;
        for (int i = 0; i < n; ++i) {
            const QString c = letters.at(bounded(letters.size()));
            keys += c;
            m.typed(f->SelStart(), f->SelLength(), c);
            typeCharacter(f, c);
        }
        note(QStringLiteral("type '%1' at %2+%3").arg(keys).arg(start).arg(length));
    } else if (roll < 28) {
        // Shift+Return breaks the paragraph like Return.
        const bool shift = bounded(3) == 0;
        m.typed(start, length, QStringLiteral("\n"));
        QTest::keyClick(f, Qt::Key_Return, shift ? Qt::ShiftModifier : Qt::NoModifier);
        note(QStringLiteral("Return%1 at %2+%3").arg(shift ? " shift" : "").arg(start).arg(length));
    } else if (roll < 38) {
        const bool forwardKey = roll >= 33;
        const int n = 1 + bounded(2);
        for (int i = 0; i < n; ++i) {
            m.deleted(f->SelStart(), f->SelLength(), forwardKey);
            QTest::keyClick(f, forwardKey ? Qt::Key_Delete : Qt::Key_Backspace);
        }
        note(QStringLiteral("%1 x%2 at %3+%4").arg(forwardKey ? "Delete" : "Backspace").arg(n).arg(start).arg(length));
    } else if (roll < 46) {
        const Qt::Key keys[] = {Qt::Key_Left, Qt::Key_Right, Qt::Key_Up, Qt::Key_Down,
                                Qt::Key_Home, Qt::Key_End};
        const Qt::Key key = keys[bounded(6)];
        const bool shift = bounded(3) == 0;
        QTest::keyClick(f, key, shift ? Qt::ShiftModifier : Qt::NoModifier);
        m.group = WindowModel::Group::None;
        note(QStringLiteral("caret key %1%2").arg(int(key), 0, 16).arg(shift ? " shift" : ""));
    } else if (roll < 51) {
        // A place chosen elsewhere (a tool window): no key, so no group ends.
        const int from = m.snap(bounded(size + 1));
        FieldDriver::select(f, from, m.snap(qMin(size, from + bounded(8))));
        note(QStringLiteral("select %1..%2").arg(f->SelStart()).arg(f->SelStart() + f->SelLength()));
    } else if (roll < 53) {
        const QPoint at(bounded(f->viewport()->width()), bounded(f->viewport()->height()));
        QTest::mouseClick(f->viewport(), Qt::LeftButton, {}, at);
        m.group = WindowModel::Group::None;
        note(QStringLiteral("click at %1,%2").arg(at.x()).arg(at.y()));
    } else if (roll < 56) {
        if (length > 0) {
            m.change(QStringLiteral("Delete"), start, length, QString());
            clipboard = selected;
        }
        QTest::keyClick(f, Qt::Key_X, Qt::ControlModifier);
        note(QStringLiteral("Ctrl+X at %1+%2").arg(start).arg(length));
    } else if (roll < 58) {
        if (length > 0)
            clipboard = selected;
        QTest::keyClick(f, Qt::Key_C, Qt::ControlModifier);
        note(QStringLiteral("Ctrl+C at %1+%2").arg(start).arg(length));
    } else if (roll < 62) {
        if (bounded(3) == 0) {
            static const QString texts[] = {QStringLiteral("pasted"), QStringLiteral("two\r\nlines"),
                                            QStringLiteral("Z"), QStringLiteral("cr\rend\n"),
                                            QStringLiteral("tab\there\u00a0nbsp")};
            const QString text = texts[bounded(5)];
            QGuiApplication::clipboard()->setText(text);
            clipboard = text;
        }
        const QString stored = QString(clipboard).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
        if (!stored.isEmpty())
            m.change(QStringLiteral("Paste"), start, length, stored);
        QTest::keyClick(f, Qt::Key_V, Qt::ControlModifier);
        note(QStringLiteral("Ctrl+V '%1' at %2+%3").arg(stored).arg(start).arg(length));
    } else if (roll < 64) {
        if (length > 0)
            m.change(QStringLiteral("Clear"), start, length, QString());
        FieldDriver::choose("EditClear");
        note(QStringLiteral("Clear at %1+%2").arg(start).arg(length));
    } else if (roll < 66) {
        QClipboard* board = QGuiApplication::clipboard();
        if (board->supportsSelection()) {
            const QString text = bounded(2) ? QStringLiteral("mid") : QStringLiteral("m\nd");
            board->setText(text, QClipboard::Selection);
            const QPoint at(bounded(f->viewport()->width()), bounded(f->viewport()->height()));
            const int pos = f->CharPosAtXY(at);
            m.change(QStringLiteral("Paste"), pos, 0, text);
            QTest::mouseClick(f->viewport(), Qt::MiddleButton, {}, at);
            note(QStringLiteral("middle-click '%1' at %2").arg(text).arg(pos));
        }
    } else if (roll < 68) {
        const QString commit = bounded(2) ? QStringLiteral("\u00e0") : QStringLiteral("ka");
        m.typed(start, length, commit);
        QInputMethodEvent event;
        event.setCommitString(commit);
        QApplication::sendEvent(f, &event);
        note(QStringLiteral("input method '%1' at %2+%3").arg(commit).arg(start).arg(length));
    } else if (roll < 71) {
        // A drag of two or more characters within the field, to a place outside them.
        const int from = m.snap(bounded(size - 1));
        const int to = m.snap(qMin(size, from + 2 + bounded(6)));
        const int at = m.snap(bounded(size + 1));
        if (to - from < 2 || (at >= from && at <= to) || !pointable(f, from + 1) || !pointable(f, at))
            return;
        FieldDriver::select(f, from, to);
        QTest::mousePress(f->viewport(), Qt::LeftButton, Qt::NoModifier, pointAt(f, from + 1));
        std::unique_ptr<QMimeData> data(textData(m.text.mid(from, to - from)));
        m.moved(from, at > to ? at - (to - from) : at, to - from);
        dropInto(f, data.get(), at, Qt::MoveAction);
        note(QStringLiteral("drag %1..%2 to %3").arg(from).arg(to).arg(at));
    } else if (roll < 74) {
        // A drag to the other window, moving or copying.
        const int other = 1 - current;
        UndoableEditField* target = field(other);
        WindowModel& t = models[other];
        const int from = m.snap(bounded(size - 1));
        const int to = m.snap(qMin(size, from + 2 + bounded(6)));
        const int at = t.snap(bounded(int(t.text.size()) + 1));
        if (to - from < 2 || !pointable(f, from + 1) || !pointable(target, at))
            return;
        const bool move = bounded(2);
        FieldDriver::select(f, from, to);
        QTest::mousePress(f->viewport(), Qt::LeftButton, Qt::NoModifier, pointAt(f, from + 1));
        m.group = WindowModel::Group::None;
        const QString piece = m.text.mid(from, to - from);
        std::unique_ptr<QMimeData> data(textData(piece));
        t.change(QStringLiteral("Drag"), at, 0, piece);
        dropInto(target, data.get(), at, move ? Qt::MoveAction : Qt::CopyAction);
        if (move) {
            // What the drag's owner does when the drop reports a move elsewhere.
            m.change(QStringLiteral("Drag"), from, to - from, QString());
            f->removeText(f->SelStart(), f->SelStart() + f->SelLength());
        }
        note(QStringLiteral("drag %1..%2 %3 to the other window at %4").arg(from).arg(to).arg(move ? "moved" : "copied").arg(at));
    } else if (roll < 77) {
        if (bounded(3) == 0)
            windows[current]->Popuptab()->setCurrentIndex(bounded(windows[current]->Popuptab()->count()));
        const int width = windows[current]->Popuptab()->currentText().toInt();
        m.unrecorded(start, length, QString(width, u' '));
        m.group = WindowModel::Group::None;
        QTest::keyClick(f, Qt::Key_Tab);
        note(QStringLiteral("Tab %1 at %2+%3").arg(width).arg(start).arg(length));
    } else if (roll < 80) {
        static const char* const items[] = {"toolsuppercae", "toolslowercase", "toolscapitalize"};
        const int which = bounded(3);
        const QString converted = which == 0 ? selected.toUpper()
                                : which == 1 ? selected.toLower() : titleCase(selected);
        if (converted != selected)
            m.change(QStringLiteral("Case"), start, length, converted);
        FieldDriver::choose(items[which]);
        note(QStringLiteral("%1 at %2+%3").arg(items[which]).arg(start).arg(length));
    } else if (roll < 81 && bounded(2)) {
        const int how = m.file.isEmpty() ? 0 : bounded(4);
        if (how == 0) {
            // Save As, then Open of what was saved: the text comes back as it was;
            // the history goes unless no step reaches into the text. The window
            // holds that file from now on.
            const QString path = files.filePath(QStringLiteral("round-trip-%1.txt").arg(current));
            modal->messages.clear();
            modal->saveAnswers << path;
            FieldDriver::choose("FileSaveAs");
            modal->openAnswers << path;
            m.unrecorded(0, size, m.text);
            FieldDriver::choose("FileOpen");
            m.file = path;
            m.saved = m.text;
            if (!modal->messages.isEmpty())
                note(QStringLiteral("!! %1").arg(modal->messages.join(u' ')));
            note(QStringLiteral("save and open again"));
        } else if (how == 1) {
            // The toolbar's Save writes whatever the Save item's state.
            QTest::mouseClick(windows[current]->Canvas(3), Qt::LeftButton, {}, QPoint(16, 16));
            m.saved = m.text;
            note(QStringLiteral("Save from the toolbar"));
        } else {
            // Ctrl+S works only while Save is enabled.
            const bool enabled = FieldDriver::enabled("FileSave");
            QTest::keyClick(f, Qt::Key_S, Qt::ControlModifier);
            if (enabled)
                m.saved = m.text;
            note(QStringLiteral("Ctrl+S %1").arg(enabled ? "saved" : "while disabled"));
        }
    } else if (roll < 81) {
        static const char* const items[] = {"shortdate", "longdate", "inserttime"};
        const int which = bounded(3);
        const auto now = [which] {
            const QLocale locale = QLocale::system();
            return which == 0 ? locale.toString(QDate::currentDate(), QLocale::ShortFormat)
                 : which == 1 ? locale.toString(QDate::currentDate(), QLocale::LongFormat)
                              : locale.toString(QTime::currentTime(), QLocale::ShortFormat);
        };
        const QString before = now();
        FieldDriver::choose(items[which]);
        const QString after = now();
        // The minute may turn during the command.
        const QString inserted =
            f->Text().mid(start, before.size()) == before ? before : after;
        m.unrecorded(start, length, inserted);
        note(QStringLiteral("%1 at %2+%3").arg(items[which]).arg(start).arg(length));
    } else if (roll < 82) {
        // Replace works on the main window in front of it, the current one.
        struct Pattern { const char* find; const char* with; };
        static const Pattern patterns[] = {{"a", "Q"}, {"[xyz]+", ""}, {"(b)(c)", "\\2\\1"},
                                           {"\\n", " "}, {"\u00e9", "e"}, {" +", "_"}};
        const Pattern& p = patterns[bounded(6)];
        const QRegularExpression expression(QString::fromUtf8(p.find),
                                            QRegularExpression::CaseInsensitiveOption);
        if (m.text.contains(expression)) {
            const QString result = QString(m.text).replace(expression, QString::fromUtf8(p.with));
            m.change(QStringLiteral("Replace"), 0, int(m.text.size()), result);
            m.top().whole = true;
        }
        FieldDriver::choose("EditFindReplace");
        auto* replace = ImplicitInstance<replaceWindow>::existing();
        // The new window takes the focus, which ends the typing or deletion group.
        // A window manager sees to that; without one (Xvfb) it is done here.
        QApplication::setActiveWindow(replace);
        const bool focused = QTest::qWaitForWindowActive(replace);
        m.group = WindowModel::Group::None;
        replace->findField()->setText(QString::fromUtf8(p.find));
        replace->replaceField()->setText(QString::fromUtf8(p.with));
        replace->PushButton1()->click();
        replace->PushButton3()->click();
        settle();
        Windows::activate(windows[current]);
        note(QStringLiteral("Replace '%1' with '%2'").arg(QString::fromUtf8(p.find), QString::fromUtf8(p.with)));
        if (!focused)
            note(QStringLiteral("!! the Replace window never took the focus"));
    } else if (roll < 98) {
        const bool redo = roll >= 90;
        const bool toolbar = bounded(4) == 0;
        int selStart = f->CaretPos(), selLength = 0;
        const bool did = redo ? m.redo(&selStart, &selLength) : m.undo(&selStart, &selLength);
        if (toolbar)
            QTest::mouseClick(windows[current]->Canvas(redo ? 7 : 6), Qt::LeftButton, {}, QPoint(16, 16));
        else
            FieldDriver::choose(redo ? "EditRedo" : "EditUndo");
        settle();
        if (did) {
            (redo ? redos : undos)++;
            if (f->SelStart() != selStart || f->SelLength() != selLength)
                note(QStringLiteral("!! selection %1+%2, model %3+%4")
                         .arg(f->SelStart()).arg(f->SelLength()).arg(selStart).arg(selLength));
        }
        note(QStringLiteral("%1 from the %2").arg(redo ? "Redo" : "Undo", toolbar ? "toolbar" : "menu"));
    } else {
        // Keeps the text from growing without end: a long stretch deleted.
        const int from = m.snap(bounded(size));
        FieldDriver::select(f, from, m.snap(qMin(size, from + 1 + bounded(800))));
        m.deleted(f->SelStart(), f->SelLength(), true);
        QTest::keyClick(f, Qt::Key_Delete);
        note(QStringLiteral("Delete of %1..%2").arg(f->SelStart()).arg(f->SelStart() + f->SelLength()));
    }
}

// What differs between the editor and the model, or an empty string.
QString Run::check()
{
    settle();
    for (int w = 0; w < windows.size(); ++w) {
        const WindowModel& m = models[w];
        const QString text = field(w)->Text();
        if (text != m.text)
            return QStringLiteral("window %1's text is '%2', the model's '%3'").arg(w).arg(text, m.text);
        const QString title = m.file.isEmpty()
            ? QStringLiteral("Vorlen Text Editor")
            : QStringLiteral("Vorlen - ") + QFileInfo(m.file).fileName();
        if (windows[w]->windowTitle() != title)
            return QStringLiteral("window %1 is titled '%2', the model '%3'")
                .arg(w).arg(windows[w]->windowTitle(), title);
        if (!m.file.isEmpty()) {
            QFile file(m.file);
            const QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
            if (bytes != m.saved.toUtf8())
                return QStringLiteral("window %1's file holds '%2', the model '%3'")
                    .arg(w).arg(QString::fromUtf8(bytes), m.saved);
        }
        const UndoStack* stack = windows[w]->undoStack();
        if (FieldDriver::entries(windows[w]) != m.steps.size() || stack->index() != m.index)
            return QStringLiteral("window %1 holds %2 steps with %3 done; the model %4 with %5")
                .arg(w).arg(FieldDriver::entries(windows[w])).arg(stack->index())
                .arg(m.steps.size()).arg(m.index);
    }
    const WindowModel& m = models[current];
    const QString undo = caption("EditUndo");
    const QString redo = caption("EditRedo");
    if (undo != m.undoCaption() || redo != m.redoCaption())
        return QStringLiteral("the Edit menu reads '%1' and '%2'; the model '%3' and '%4'")
            .arg(undo, redo, m.undoCaption(), m.redoCaption());
    if (!modal->questions.isEmpty())
        return QStringLiteral("asked: ") + modal->questions.join(u'|');
    if (!problems.isEmpty())
        return problems.join(QStringLiteral("; "));
    return QString();
}
} // namespace

class EditorModelTest : public QObject {
    Q_OBJECT
    ScriptedModal modal;

private slots:
    void init()
    {
        QTest::failOnWarning(QRegularExpression(QStringLiteral("unannounced")));
        QGuiApplication::clipboard()->clear();
        modal.clear();
        UndoGlobals::mouseButtonHeld = [] { return false; };
        UndoGlobals::draggingAction.reset();
    }
    void cleanup()
    {
        Windows::closeAll();
        UndoGlobals::setDragOverField(false);
    }

    void editorFollowsTheModel_data();
    void editorFollowsTheModel();
};

void EditorModelTest::editorFollowsTheModel_data()
{
    QTest::addColumn<quint32>("seed");
    QTest::addColumn<int>("steps");
    bool fromEnvironment = false;
    const quint32 seed = quint32(qEnvironmentVariableIntValue("VORLEN_MODEL_SEED", &fromEnvironment));
    const int steps = qEnvironmentVariableIsSet("VORLEN_MODEL_STEPS")
        ? qEnvironmentVariableIntValue("VORLEN_MODEL_STEPS") : 5000;
    if (fromEnvironment) {
        QTest::addRow("seed %u", seed) << seed << steps;
        return;
    }
    for (quint32 s : {1u, 2u, 3u, 4u})
        QTest::addRow("seed %u", s) << s << steps;
}

void EditorModelTest::editorFollowsTheModel()
{
    QFETCH(quint32, seed);
    QFETCH(int, steps);
    passOn = qInstallMessageHandler(withoutPlatformChatter);
    const auto restore = qScopeGuard([] { qInstallMessageHandler(passOn); });

    Run run(seed, &modal);
    run.windows << App::mainwin() << Windows::openMainWindow();
    run.models.resize(2);
    const QString starts[] = {QStringLiteral("The start.\nSecond line\n\nfourth"),
                              QStringLiteral("another window")};
    for (int w = 0; w < 2; ++w) {
        FieldDriver::setText(run.windows[w]->editarea(), starts[w]);
        run.models[w].text = starts[w];
    }
    run.current = 1;
    run.switchTo(0);

    for (int n = 0; n < steps; ++n) {
        run.step();
        const QString problem = run.check();
        if (!problem.isEmpty() || QTest::currentTestFailed()) {
            const QString report = QStringLiteral("seed %1, step %2: %3\nthe step noted:\n  %4\nlast steps:\n  %5")
                                       .arg(seed).arg(n)
                                       .arg(problem, run.stepLog.join(QStringLiteral("\n  ")),
                                            run.log.join(QStringLiteral("\n  ")));
            QFAIL(qPrintable(report));
        }
        run.stepLog.clear();
        run.problems.clear();
    }
    QStringList kinds;
    for (auto k = run.kinds.cbegin(); k != run.kinds.cend(); ++k)
        kinds << QStringLiteral("%1 %2").arg(k.key()).arg(k.value());
    qInfo("seed %u: %d steps, %d undos and %d redos checked, %d drags, %d histories dropped; %s",
          seed, steps, run.undos, run.redos, run.kinds.value(QStringLiteral("drag")),
          run.models[0].resets + run.models[1].resets, qPrintable(kinds.join(QStringLiteral(", "))));
    QVERIFY(run.undos > steps / 50);
    if (QGuiApplication::clipboard()->supportsSelection())
        QVERIFY(run.kinds.value(QStringLiteral("middle-click")) > 0);
}

VORLEN_TEST_MAIN(EditorModelTest)
#include "tst_editormodel.moc"
