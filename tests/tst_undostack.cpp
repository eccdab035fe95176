// SPDX-License-Identifier: GPL-3.0-or-later
// The undo history: recording, undo and redo through the providers, captions,
// the limit, the save mark, complaints on an empty history, page switching and
// the behaviour when a provider fails or is gone.
#include "ScriptedModal.h"
#include "TestMain.h"

#include "base/RuntimeException.h"
#include "commands/MenuBar1.h"
#include "undo/ChangeAction.h"
#include "undo/UndoProvider.h"
#include "undo/UndoStack.h"
#include "undo/UndoStack_Debug.h"

#include <QAction>
#include <QHBoxLayout>
#include <QRandomGenerator>
#include <QStackedWidget>
#include <QTabWidget>
#include <QVBoxLayout>

#include <functional>
#include <map>

namespace {

// A provider over a document string: each change is a ChangeAction (pos, old
// text, new text); Undo applies the reverse and reports the inverse action.
class DocProvider : public UndoProvider {
public:
    explicit DocProvider(UndoStack* stack, QString name = QStringLiteral("P"))
        : stack(stack), name(std::move(name))
    {
    }

    // Replaces len characters at pos by text and reports the change with menuText.
    std::shared_ptr<ChangeAction> change(qint64 pos, qint64 len, const QString& text,
                                         const QString& menuText = QString())
    {
        auto action = std::make_shared<ChangeAction>(this, pos, doc.mid(pos, len), text);
        action->menuText = menuText;
        doc.replace(pos, len, text);
        stack->Record(action, QString());
        return action;
    }

    void Undo(std::shared_ptr<UndoableAction> action) override
    {
        received << action;
        if (onUndo)
            onUndo();
        auto c = std::dynamic_pointer_cast<ChangeAction>(action);
        const QString now = c->newContents.toString();
        doc.replace(c->pos, now.size(), c->oldContents.toString());
        if (reports)
            stack->Record(std::make_shared<ChangeAction>(this, c->pos, c->newContents,
                                                         c->oldContents),
                          QString());
    }
    void FireModifiedEvent(std::shared_ptr<UndoableAction> action, const QString& menuText) override
    {
        action->menuText = menuText;
        stack->Record(action, QString());
    }
    void EndCurrentAction() override
    {
        ++endCalls;
        if (onEnd)
            onEnd();
    }
    QString ClassName() const override { return name; }

    UndoStack* stack;
    QString name;
    QString doc;
    bool reports = true;
    int endCalls = 0;
    std::function<void()> onUndo, onEnd;
    QList<std::shared_ptr<UndoableAction>> received;
};

// A provider that is a control, for page switching.
class ControlProvider : public QWidget, public DocProvider {
public:
    ControlProvider(UndoStack* stack, QWidget* parent) : QWidget(parent), DocProvider(stack) {}
};

QString undoCaption() { return EditUndo()->text(); }
QString redoCaption() { return EditRedo()->text(); }

QStringList menuTexts(const UndoStack& stack)
{
    QStringList texts;
    for (const auto& a : stack.actions())
        texts << a->menuText;
    return texts;
}

} // namespace

class UndoStackTest : public QObject {
    Q_OBJECT
private slots:
    void newStackHasNothing()
    {
        UndoStack stack(nullptr, 0);
        EditUndo()->setText("x");
        EditRedo()->setText("y");
        QVERIFY(!stack.HasUndo());
        QVERIFY(!stack.HasRedo());
        QCOMPARE(undoCaption(), QStringLiteral("Can't Undo"));
        QCOMPARE(redoCaption(), QStringLiteral("Can't Redo"));
        QVERIFY(!stack.HasChanged());
        QCOMPARE(stack.index(), -1);
        QCOMPARE(stack.saveIndex(), -1);
    }

    // Record A "Typing", B "Delete"; undo; record C "Paste".
    void workedSequence_data()
    {
        QTest::addColumn<bool>("debugStack");
        QTest::newRow("UndoStack") << false;
        QTest::newRow("UndoStack_Debug") << true;
    }
    void workedSequence()
    {
        QFETCH(bool, debugStack);
        std::unique_ptr<UndoStack> stack(debugStack ? new UndoStack_Debug(nullptr, 0)
                                                    : new UndoStack(nullptr, 0));
        DocProvider p(stack.get());
        auto a = p.change(0, 0, "abc", "Typing");
        auto b = p.change(1, 1, "", "Delete");
        QCOMPARE(p.doc, QStringLiteral("ac"));
        QCOMPARE(stack->actions().size(), 2);
        QCOMPARE(stack->index(), 1);
        QVERIFY(stack->HasUndo());
        QVERIFY(!stack->HasRedo());
        QCOMPARE(undoCaption(), QStringLiteral("Undo Delete"));
        QCOMPARE(redoCaption(), QStringLiteral("Can't Redo"));

        stack->Undo();
        QCOMPARE(p.received, QList<std::shared_ptr<UndoableAction>>{b});
        QCOMPARE(p.doc, QStringLiteral("abc"));
        QCOMPARE(stack->index(), 0);
        QVERIFY(!stack->undoing());
        const auto bPrime = stack->actions()[1];
        QVERIFY(bPrime != b); // the reversal took B's place
        QCOMPARE(bPrime->menuText, QStringLiteral("Delete"));
        QVERIFY(stack->HasUndo());
        QVERIFY(stack->HasRedo());
        QCOMPARE(undoCaption(), QStringLiteral("Undo Typing"));
        QCOMPARE(redoCaption(), QStringLiteral("Redo Delete"));

        auto c = p.change(3, 0, "!", "Paste");
        QCOMPARE(stack->actions(), (QList<std::shared_ptr<UndoableAction>>{a, c}));
        QCOMPARE(stack->index(), 1);
        QVERIFY(stack->HasUndo());
        QVERIFY(!stack->HasRedo());
        QCOMPARE(undoCaption(), QStringLiteral("Undo Paste"));
        QCOMPARE(redoCaption(), QStringLiteral("Can't Redo"));
    }

    // Redo hands the reversal back; its own reversal replaces it, same caption.
    void redoHandsTheReversalBack()
    {
        UndoStack stack(nullptr, 0);
        DocProvider p(&stack);
        p.change(0, 0, "hello", "Typing");
        stack.Undo();
        const auto reversal = stack.actions()[0];
        QCOMPARE(p.doc, QString());
        stack.Redo();
        QCOMPARE(p.received.last(), reversal);
        QCOMPARE(p.doc, QStringLiteral("hello"));
        QCOMPARE(stack.index(), 0);
        QVERIFY(stack.actions()[0] != reversal);
        QCOMPARE(stack.actions()[0]->menuText, QStringLiteral("Typing"));
        QVERIFY(stack.HasUndo());
        QCOMPARE(undoCaption(), QStringLiteral("Undo Typing"));

        // A provider that reports nothing leaves the entry as it was.
        p.reports = false;
        const auto entry = stack.actions()[0];
        stack.Undo();
        QCOMPARE(stack.actions()[0], entry);
        QCOMPARE(stack.index(), -1);
    }

    void recordMenuText_data()
    {
        QTest::addColumn<QString>("providerText");
        QTest::addColumn<QString>("recordText");
        QTest::addColumn<QString>("caption");
        QTest::newRow("empty keeps the provider's") << "Typing" << "" << "Undo Typing";
        QTest::newRow("non-empty replaces it") << "Typing" << "Paste" << "Undo Paste";
        QTest::newRow("neither: trailing space") << "" << "" << "Undo ";
    }
    void recordMenuText()
    {
        QFETCH(QString, providerText);
        QFETCH(QString, recordText);
        QFETCH(QString, caption);
        for (bool debug : {false, true}) {
            std::unique_ptr<UndoStack> stack(debug ? new UndoStack_Debug(nullptr, 0)
                                                   : new UndoStack(nullptr, 0));
            DocProvider p(stack.get());
            auto action = std::make_shared<ChangeAction>(&p);
            action->menuText = providerText;
            stack->Record(action, recordText);
            QCOMPARE(stack->index(), 0);
            QVERIFY(!stack->dirty());
            QVERIFY(stack->HasUndo());
            QCOMPARE(undoCaption(), caption);
        }
    }

    void endCurrentActionOnProviderChange()
    {
        UndoStack stack(nullptr, 0);
        DocProvider first(&stack, "first"), second(&stack, "second");
        qint64 sizeWhenEnded = -1;
        first.onEnd = [&] { sizeWhenEnded = stack.actions().size(); };

        first.change(0, 0, "a");
        first.change(1, 0, "b");
        QCOMPARE(first.endCalls, 0); // same provider: never
        second.change(0, 0, "x");
        QCOMPARE(first.endCalls, 1);
        QCOMPARE(sizeWhenEnded, 2); // before the second provider's action was stored
        QCOMPARE(second.endCalls, 0);
        second.change(0, 0, "y");
        QCOMPARE(first.endCalls, 1);
        QCOMPARE(second.endCalls, 0);

        // Undoing and redoing report from the entry's own provider: no call.
        stack.Undo();
        stack.Redo();
        QCOMPARE(first.endCalls + second.endCalls, 1);
    }

    // Scripts: R record, U undo, D redo, S save (SavedChanges), Ln set the limit.
    void limitAndSaveMark_data()
    {
        QTest::addColumn<qint64>("limit");
        QTest::addColumn<QString>("script");
        QTest::addColumn<int>("count");
        QTest::addColumn<qint64>("index");
        QTest::addColumn<qint64>("saveIndex");
        QTest::addColumn<bool>("dirty");
        QTest::addColumn<bool>("changed");
        QTest::addColumn<int>("firstKept"); // number of the oldest action kept (1-based)

        QTest::newRow("first record") << 0LL << "R" << 1 << 0LL << -1LL << false << true << 1;
        QTest::newRow("limit 3, save, fourth record")
            << 3LL << "R R R S R" << 3 << 2LL << 2LL << true << true << 2;
        QTest::newRow("limit 10 drops the oldest at the eleventh")
            << 10LL << QString("R ").repeated(11).trimmed() << 10 << 9LL << -1LL << true << true
            << 2;
        QTest::newRow("limit 0 keeps all")
            << 0LL << QString("R ").repeated(40).trimmed() << 40 << 39LL << -1LL << false << true
            << 1;
        QTest::newRow("negative limit keeps all")
            << -5LL << QString("R ").repeated(40).trimmed() << 40 << 39LL << -1LL << false
            << true << 1;
        QTest::newRow("save at 4, undo twice, record")
            << 0LL << "R R R R R S U U R" << 4 << 3LL << 4LL << true << true << 1;
        QTest::newRow("... and undo once more") << 0LL << "R R R R R S U U R U" << 4 << 2LL
                                                << 4LL << true << true << 1;
        QTest::newRow("undo back to the saved state")
            << 0LL << "R R S R R U U" << 4 << 1LL << 1LL << false << false << 1;
        QTest::newRow("redo back to the saved state")
            << 0LL << "R R S U U D D" << 2 << 1LL << 1LL << false << false << 1;
        QTest::newRow("saved state lost stays lost")
            << 0LL << "R S U R R U" << 2 << 0LL << 0LL << true << true << 2;
        QTest::newRow("save before anything, record, undo")
            << 0LL << "S R U" << 1 << -1LL << -1LL << false << false << 1;
        QTest::newRow("lowered limit trims at the next record")
            << 0LL << "R R R R R L2" << 5 << 4LL << -1LL << false << true << 1;
        QTest::newRow("... which keeps two")
            << 0LL << "R R R R R L2 R" << 2 << 1LL << -1LL << true << true << 5;
        QTest::newRow("undo twice, record discards the redo history")
            << 0LL << "R R R U U R" << 2 << 1LL << -1LL << false << true << 1;
    }
    void limitAndSaveMark()
    {
        QFETCH(qint64, limit);
        QFETCH(QString, script);
        QFETCH(int, count);
        QFETCH(qint64, index);
        QFETCH(qint64, saveIndex);
        QFETCH(bool, dirty);
        QFETCH(bool, changed);
        QFETCH(int, firstKept);

        UndoStack stack(nullptr, limit);
        DocProvider p(&stack);
        int recorded = 0;
        for (const QString& op : script.split(' ')) {
            if (op == "R")
                p.change(p.doc.size(), 0, "x", QString::number(++recorded));
            else if (op == "U")
                stack.Undo();
            else if (op == "D")
                stack.Redo();
            else if (op == "S")
                stack.SavedChanges();
            else if (op.startsWith('L'))
                stack.SetUndoLimit(op.mid(1).toLongLong());
        }
        QCOMPARE(stack.actions().size(), count);
        QCOMPARE(stack.index(), index);
        QCOMPARE(stack.saveIndex(), saveIndex);
        QCOMPARE(stack.dirty(), dirty);
        QCOMPARE(stack.HasChanged(), changed);
        QCOMPARE(stack.actions().first()->menuText, QString::number(firstKept));
        if (script.endsWith("U U R")) {
            QVERIFY(!stack.HasRedo());
            QCOMPARE(stack.actions().last()->menuText, QString::number(recorded));
        }
    }

    void emptyHistoryComplains_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<bool>("redo");
        QTest::addColumn<QString>("message");
        const QString undoMsg = "UndoStack.Undo:  Undo called, but no undo action available";
        const QString redoMsg = "UndoStack.Redo:  Redo called, but no redo action available";
        QTest::newRow("undo on an empty stack") << "" << false << undoMsg;
        QTest::newRow("redo on an empty stack") << "" << true << redoMsg;
        QTest::newRow("redo at the top") << "R R" << true << redoMsg;
        QTest::newRow("undo at the bottom") << "R U" << false << undoMsg;
    }
    void emptyHistoryComplains()
    {
        QFETCH(QString, setup);
        QFETCH(bool, redo);
        QFETCH(QString, message);
        UndoStack stack(nullptr, 0);
        DocProvider p(&stack);
        for (const QString& op : setup.split(' ', Qt::SkipEmptyParts))
            op == "R" ? void(p.change(0, 0, "x")) : stack.Undo();
        const qint64 index = stack.index();
        const int size = stack.actions().size();
        const int undos = p.received.size();

        ScriptedModal modal;
        redo ? stack.Redo() : stack.Undo();
        QCOMPARE(modal.beeps, 1);
        QCOMPARE(modal.messages, QStringList{message});
        QCOMPARE(stack.index(), index);
        QCOMPARE(stack.actions().size(), size);
        QCOMPARE(p.received.size(), undos);
        QCOMPARE(redo ? redoCaption() : undoCaption(),
                 redo ? QStringLiteral("Can't Redo") : QStringLiteral("Can't Undo"));
    }

    void resetForgetsEverything()
    {
        UndoStack stack(nullptr, 2);
        DocProvider p(&stack);
        p.change(0, 0, "a", "Typing");
        stack.SavedChanges();
        p.change(0, 0, "b", "Typing");
        p.change(0, 0, "c", "Typing"); // trims: dirty
        stack.Undo();
        QVERIFY(stack.dirty());
        stack.Reset();
        QVERIFY(stack.actions().isEmpty());
        QCOMPARE(stack.index(), -1);
        QCOMPARE(stack.saveIndex(), -1);
        QVERIFY(stack.dirty()); // unchanged
        QCOMPARE(stack.undoLimit(), 2);
        QCOMPARE(undoCaption(), QStringLiteral("Can't Undo"));
        QCOMPARE(redoCaption(), QStringLiteral("Can't Redo"));
    }

    // A provider that resets the history while undoing leaves a valid empty stack.
    void resetDuringUndo()
    {
        UndoStack stack(nullptr, 0);
        DocProvider p(&stack);
        p.change(0, 0, "a");
        p.reports = false;
        p.onUndo = [&] { stack.Reset(); };
        stack.Undo();
        QCOMPARE(stack.index(), -1);
        QVERIFY(!stack.undoing());
        QVERIFY(!stack.HasUndo());
    }

    void undoShowsTheControlsPage_data()
    {
        QTest::addColumn<bool>("tabs");
        QTest::newRow("QTabWidget") << true;
        QTest::newRow("QStackedWidget") << false;
    }
    void undoShowsTheControlsPage()
    {
        QFETCH(bool, tabs);
        UndoStack stack(nullptr, 0);
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        QWidget* panel = tabs ? static_cast<QWidget*>(new QTabWidget)
                              : static_cast<QWidget*>(new QStackedWidget);
        layout->addWidget(panel);
        auto* first = new QWidget;
        auto* second = new QWidget;
        auto* row = new QHBoxLayout(second); // the control sits in a layout on page 2
        auto* control = new ControlProvider(&stack, nullptr);
        row->addWidget(control);
        auto currentPage = [&] {
            return tabs ? static_cast<QTabWidget*>(panel)->currentIndex()
                        : static_cast<QStackedWidget*>(panel)->currentIndex();
        };
        auto setPage = [&](int page) {
            tabs ? static_cast<QTabWidget*>(panel)->setCurrentIndex(page)
                 : static_cast<QStackedWidget*>(panel)->setCurrentIndex(page);
        };
        if (tabs) {
            static_cast<QTabWidget*>(panel)->addTab(first, "one");
            static_cast<QTabWidget*>(panel)->addTab(second, "two");
        } else {
            static_cast<QStackedWidget*>(panel)->addWidget(first);
            static_cast<QStackedWidget*>(panel)->addWidget(second);
        }
        QVERIFY(!window.isVisible());

        int pageSeen = -1;
        control->onUndo = [&] { pageSeen = currentPage(); };
        control->change(0, 0, "text");
        setPage(0);
        stack.Undo();
        QCOMPARE(pageSeen, 1); // shown before the provider reverses the change
        QVERIFY(window.isVisible()); // its window came to the front

        setPage(0);
        stack.Redo();
        QCOMPARE(pageSeen, 0); // redo does not switch
        QCOMPARE(currentPage(), 0);
    }

    // A provider failing in Undo: the labelled error goes on, the stack stays idle
    // and the entry keeps its side of the position.
    void throwingProviderLeavesStackConsistent_data()
    {
        QTest::addColumn<bool>("redo");
        QTest::addColumn<qint64>("index");
        QTest::newRow("undo") << false << 1LL;
        QTest::newRow("redo") << true << 0LL;
    }
    void throwingProviderLeavesStackConsistent()
    {
        QFETCH(bool, redo);
        QFETCH(qint64, index);
        UndoStack stack(nullptr, 0);
        DocProvider p(&stack);
        p.change(0, 0, "a", "Typing");
        p.change(1, 0, "b", "Typing");
        if (redo)
            stack.Undo();
        p.onUndo = [] { throw IllegalCastException("provider failed"); };
        try {
            redo ? stack.Redo() : stack.Undo();
            QFAIL("the provider's error did not come through");
        } catch (const IllegalCastException& e) {
            QCOMPARE(e.stackTrace, redo ? QStringLiteral("\nUndoStack.Redo")
                                        : QStringLiteral("\nUndoStack.Undo"));
        }
        QVERIFY(!stack.undoing());
        QCOMPARE(stack.index(), index);
        // And it works again once the provider does.
        p.onUndo = nullptr;
        redo ? stack.Redo() : stack.Undo();
        QCOMPARE(stack.index(), redo ? 1LL : 0LL);
        QCOMPARE(p.doc, redo ? QStringLiteral("ab") : QStringLiteral("a"));
    }

    // A provider destroyed while its action remains: the nil-object error, no crash.
    void providerGone_data()
    {
        QTest::addColumn<QString>("op");
        QTest::addColumn<bool>("debugStack");
        QTest::addColumn<QString>("trail");
        QTest::newRow("undo") << "undo" << false << "\nUndoStack.Undo";
        QTest::newRow("redo") << "redo" << false << "\nUndoStack.Redo";
        QTest::newRow("record by another provider") << "record" << false << "\nUndoStack.Record";
        QTest::newRow("record, debug stack")
            << "record" << true << "\nUndoStack.Record\nUndoStack_Debug.Record";
    }
    void providerGone()
    {
        QFETCH(QString, op);
        QFETCH(bool, debugStack);
        QFETCH(QString, trail);
        std::unique_ptr<UndoStack> stack(debugStack ? new UndoStack_Debug(nullptr, 0)
                                                    : new UndoStack(nullptr, 0));
        DocProvider survivor(stack.get());
        {
            // A widget provider: gone when deleted, like a control of a closed window.
            auto* gone = new ControlProvider(stack.get(), nullptr);
            gone->change(0, 0, "a");
            if (op == "redo")
                stack->Undo();
            delete gone;
        }
        QVERIFY(stack->actions()[0]->sender.isNil());
        try {
            if (op == "undo")
                stack->Undo();
            else if (op == "redo")
                stack->Redo();
            else
                survivor.change(0, 0, "b");
            QFAIL("no error");
        } catch (const NilObjectException& e) {
            QCOMPARE(e.stackTrace, trail);
        }
        QVERIFY(!stack->undoing());
        QCOMPARE(stack->index(), op == "redo" ? -1LL : 0LL);
        QCOMPARE(stack->actions().size(), 1);
    }

    // Thousands of random steps against a model of the list, position, save mark,
    // documents and EndCurrentAction calls. VORLEN_TEST_SEED overrides the seed.
    void randomisedAgainstModel()
    {
        quint32 seed = 20240613;
        if (qEnvironmentVariableIsSet("VORLEN_TEST_SEED"))
            seed = qEnvironmentVariable("VORLEN_TEST_SEED").toUInt();
        int step = 0;
        struct Report {
            quint32& seed;
            int& step;
            ~Report()
            {
                if (QTest::currentTestFailed())
                    qWarning("randomisedAgainstModel failed at step %d; rerun with "
                             "VORLEN_TEST_SEED=%u",
                             step, seed);
            }
        } report{seed, step};
        QRandomGenerator rng(seed);

        ScriptedModal modal;
        UndoStack stack(nullptr, 0);
        DocProvider a(&stack, "a"), b(&stack, "b");
        DocProvider* providers[2] = {&a, &b};

        struct Entry {
            QString text;   // menu text
            int provider;   // 0 or 1
        };
        QList<Entry> entries;                // the model's history
        QList<std::pair<QString, QString>> states{{QString(), QString()}}; // docs before entry i
        qint64 index = -1, saveIndex = -1, limit = 0;
        bool dirty = false;
        int beeps = 0, ends[2] = {0, 0}, counter = 0;
        auto trim = [&] {
            while (limit >= 1 && index >= limit) {
                entries.removeFirst();
                states.removeFirst();
                --index;
                dirty = true;
            }
        };

        for (step = 0; step < 5000; ++step) {
            const int roll = rng.bounded(100);
            if (roll < 45) { // record
                const int who = rng.bounded(2);
                DocProvider& p = *providers[who];
                const qint64 pos = rng.bounded(p.doc.size() + 1);
                const qint64 len = rng.bounded(qMin<qint64>(3, p.doc.size() - pos) + 1);
                const QString text = QString::number(++counter % 97);
                if (index >= 0 && entries[index].provider != who)
                    ++ends[entries[index].provider];
                if (index < saveIndex)
                    dirty = true;
                entries.erase(entries.begin() + (index + 1), entries.end());
                states.erase(states.begin() + (index + 2), states.end());
                p.change(pos, len, text, "m" + QString::number(counter));
                entries.append({"m" + QString::number(counter), who});
                states.append({a.doc, b.doc});
                ++index;
                trim();
            } else if (roll < 70) {
                stack.Undo();
                if (index >= 0) {
                    trim(); // the reported reversal is a Record too
                    --index;
                } else {
                    ++beeps;
                }
            } else if (roll < 93) {
                stack.Redo();
                if (index < entries.size() - 1) {
                    ++index;
                    trim();
                } else {
                    ++beeps;
                }
            } else if (roll < 97) {
                stack.SavedChanges();
                saveIndex = index;
                dirty = false;
            } else if (roll < 99) {
                limit = qint64(rng.bounded(12)) - 2;
                stack.SetUndoLimit(limit);
            } else {
                stack.Reset();
                entries.clear();
                states = {{a.doc, b.doc}};
                index = saveIndex = -1;
            }

            QCOMPARE(stack.index(), index);
            QCOMPARE(stack.actions().size(), entries.size());
            QCOMPARE(stack.saveIndex(), saveIndex);
            QCOMPARE(stack.dirty(), dirty);
            QCOMPARE(stack.HasChanged(), index != saveIndex || dirty);
            QVERIFY(!stack.undoing());
            QCOMPARE(a.doc, states[index + 1].first);
            QCOMPARE(b.doc, states[index + 1].second);
            QCOMPARE(modal.beeps, beeps);
            QCOMPARE(a.endCalls, ends[0]);
            QCOMPARE(b.endCalls, ends[1]);
            QStringList texts;
            for (const Entry& e : entries)
                texts << e.text;
            QCOMPARE(menuTexts(stack), texts);
            for (int i = 0; i < entries.size(); ++i)
                QCOMPARE(stack.actions()[i]->sender.get(),
                         static_cast<UndoProvider*>(providers[entries[i].provider]));
            QCOMPARE(stack.HasUndo(), index >= 0);
            QCOMPARE(undoCaption(), index >= 0 ? "Undo " + entries[index].text : "Can't Undo");
            QCOMPARE(stack.HasRedo(), index < entries.size() - 1);
            QCOMPARE(redoCaption(),
                     index < entries.size() - 1 ? "Redo " + entries[index + 1].text : "Can't Redo");
        }
    }
};

VORLEN_TEST_MAIN(UndoStackTest)
#include "tst_undostack.moc"
