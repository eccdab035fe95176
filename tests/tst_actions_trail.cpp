// SPDX-License-Identifier: GPL-3.0-or-later
// The undo vocabulary (actions, Variant, the weak sender) and the trail of
// method labels that run-time exceptions collect on their way out.
#include "TestMain.h"

#include "base/RuntimeException.h"
#include "base/RuntimeExceptionPlus.h"
#include "undo/ChangeAction.h"
#include "undo/MoveAction.h"
#include "undo/StyleAction.h"
#include "undo/UndoProvider.h"
#include "undo/UndoStack_Debug.h"

#include <QLineEdit>

#include <functional>
#include <stdexcept>

using RuntimeExceptionPlus::Cascade;
using RuntimeExceptionPlus::guarded;

namespace {

class Provider : public UndoProvider {
public:
    explicit Provider(QString name = QStringLiteral("P")) : name(std::move(name)) {}
    void Undo(std::shared_ptr<UndoableAction>) override {}
    void FireModifiedEvent(std::shared_ptr<UndoableAction>, const QString&) override {}
    void EndCurrentAction() override {}
    QString ClassName() const override { return name; }
    QString name;
};

// A single-line field that is a provider.
class LineProvider : public QLineEdit, public Provider {
public:
    LineProvider() : Provider(QStringLiteral("Line")) { setText(QStringLiteral("line text")); }
};

class TextPayload : public VariantPayload {
public:
    explicit TextPayload(QString text) : text(std::move(text)) {}
    QString toString() const override { return text; }
    qint64 length() const override { return text.size(); }
    QString text;
};

class OtherPayload : public TextPayload {
public:
    using TextPayload::TextPayload;
};

QString show(const Variant& v)
{
    switch (v.type()) {
    case Variant::Type::Nil: return "nil";
    case Variant::Type::String: return '"' + v.toString() + '"';
    case Variant::Type::Object: return "obj:" + v.toObject()->objectName();
    case Variant::Type::Payload: return "styled:" + v.toString();
    default: return v.toString();
    }
}

// Every field of an action, so a table row shows which ones a call set.
QString describe(const UndoableAction& a)
{
    QString s = a.ClassName() + " sender=" + (a.sender.isNil() ? "nil" : a.sender->ClassName());
    if (auto* c = dynamic_cast<const ChangeAction*>(&a))
        s += QString(" old=%1 new=%2 pos=%3").arg(show(c->oldContents), show(c->newContents)).arg(c->pos);
    if (auto* m = dynamic_cast<const MoveAction*>(&a))
        s += QString(" oldParent=%1 oldPos=%2 newParent=%3 newPos=%4 length=%5")
                 .arg(show(m->oldParent)).arg(m->oldPos).arg(show(m->newParent)).arg(m->newPos)
                 .arg(m->length);
    if (auto* st = dynamic_cast<const StyleAction*>(&a))
        s += QString(" style=%1 text=\"%2\"").arg(show(st->style), st->text);
    return s;
}

struct Fixture {
    Provider p;
    LineProvider line;
    QObject f1, f2;
    Fixture()
    {
        f1.setObjectName("f1");
        f2.setObjectName("f2");
    }
};

struct ActionCase {
    const char* name;
    std::function<std::shared_ptr<UndoableAction>(Fixture&)> build;
    const char* expected;
};

std::shared_ptr<ChangeAction> fullChange(Fixture& f)
{
    return std::make_shared<ChangeAction>(&f.p, 5, "a", "b");
}

std::shared_ptr<MoveAction> fullMove(Fixture& f)
{
    auto m = std::make_shared<MoveAction>(&f.p, &f.f1, 2, &f.f2, 9);
    m->length = 4;
    return m;
}

const QList<ActionCase>& actionCases()
{
    static const QList<ActionCase> cases = {
        {"UndoableAction(provider)", [](Fixture& f) { return std::make_shared<UndoableAction>(&f.p); },
         "UndoableAction sender=P"},
        {"UndoableAction(nil)", [](Fixture&) { return std::make_shared<UndoableAction>(nullptr); },
         "UndoableAction sender=nil"},
        {"ChangeAction(provider)", [](Fixture& f) { return std::make_shared<ChangeAction>(&f.p); },
         "ChangeAction sender=P old=nil new=nil pos=0"},
        {"ChangeAction(provider, contents)",
         [](Fixture& f) { return std::make_shared<ChangeAction>(&f.p, "a"); },
         "ChangeAction sender=P old=\"a\" new=nil pos=0"},
        {"ChangeAction(provider, pos, old, new)", [](Fixture& f) { return fullChange(f); },
         "ChangeAction sender=P old=\"a\" new=\"b\" pos=5"},
        {"ChangeAction(provider, pos, contents)",
         [](Fixture& f) { return std::make_shared<ChangeAction>(&f.p, 5, "a"); },
         "ChangeAction sender=P old=\"a\" new=nil pos=5"},
        {"Changed(contents)",
         [](Fixture& f) { auto c = fullChange(f); c->Changed("z"); return c; },
         "ChangeAction sender=P old=\"z\" new=\"b\" pos=5"},
        {"Changed(pos, old, new)",
         [](Fixture& f) { auto c = fullChange(f); c->Changed(7, "x", 3); return c; },
         "ChangeAction sender=P old=\"x\" new=3 pos=7"},
        {"MoveAction(provider)", [](Fixture& f) { return std::make_shared<MoveAction>(&f.p); },
         "MoveAction sender=P oldParent=nil oldPos=0 newParent=nil newPos=0 length=0"},
        {"MoveAction(provider, oldParent, oldPos, newParent, newPos)",
         [](Fixture& f) { return std::make_shared<MoveAction>(&f.p, &f.f1, 2, &f.f2, 9); },
         "MoveAction sender=P oldParent=obj:f1 oldPos=2 newParent=obj:f2 newPos=9 length=0"},
        {"MoveAction(provider, oldPos, newPos)",
         [](Fixture& f) { return std::make_shared<MoveAction>(&f.p, 2, 9); },
         "MoveAction sender=P oldParent=nil oldPos=2 newParent=nil newPos=9 length=0"},
        {"MoveAction(provider, oldPos, newPos, length)",
         [](Fixture& f) { return std::make_shared<MoveAction>(&f.p, 2, 9, 4); },
         "MoveAction sender=P oldParent=nil oldPos=2 newParent=nil newPos=9 length=4"},
        {"Moved(oldPos, newPos)",
         [](Fixture& f) { auto m = fullMove(f); m->Moved(3, 8); return m; },
         "MoveAction sender=P oldParent=obj:f1 oldPos=3 newParent=obj:f2 newPos=8 length=4"},
        {"Moved(oldParent, oldPos, newParent, newPos)",
         [](Fixture& f) { auto m = fullMove(f); m->Moved(Variant::fromObject(&f.f2), 3, Variant(), 8); return m; },
         "MoveAction sender=P oldParent=obj:f2 oldPos=3 newParent=nil newPos=8 length=4"},
        {"Moved(oldPos, newPos, length)",
         [](Fixture& f) { auto m = fullMove(f); m->Moved(3, 8, 6); return m; },
         "MoveAction sender=P oldParent=obj:f1 oldPos=3 newParent=obj:f2 newPos=8 length=6"},
        {"StyleAction(provider) of a multi-line or other provider",
         [](Fixture& f) { return std::make_shared<StyleAction>(&f.p); },
         "StyleAction sender=P style=nil text=\"\""},
        {"StyleAction(provider) of a single-line field",
         [](Fixture& f) { return std::make_shared<StyleAction>(&f.line); },
         "StyleAction sender=Line style=nil text=\"line text\""},
        {"StyleAction(provider, style)",
         [](Fixture& f) { return std::make_shared<StyleAction>(&f.p, "runs"); },
         "StyleAction sender=P style=\"runs\" text=\"\""},
        {"Styled(style)",
         [](Fixture& f) {
             auto s = std::make_shared<StyleAction>(&f.p, "runs");
             s->text = "kept";
             s->Styled("other runs");
             return s;
         },
         "StyleAction sender=P style=\"other runs\" text=\"kept\""},
    };
    return cases;
}

} // namespace

class ActionsTrailTest : public QObject {
    Q_OBJECT
private slots:
    void constructorsAndSettersSetExactlyTheirFields_data()
    {
        QTest::addColumn<int>("row");
        for (int i = 0; i < actionCases().size(); ++i)
            QTest::newRow(actionCases()[i].name) << i;
    }
    void constructorsAndSettersSetExactlyTheirFields()
    {
        QFETCH(int, row);
        Fixture f;
        const auto action = actionCases()[row].build(f);
        QCOMPARE(describe(*action), QString::fromUtf8(actionCases()[row].expected));
        QCOMPARE(action->menuText, QString());
    }

    void variantKinds()
    {
        const Variant nil;
        QVERIFY(nil.isNil() && Variant(nullptr).isNil() && Variant(static_cast<const char*>(nullptr)).isNil());
        QCOMPARE(nil.toString(), QString());
        QCOMPARE(nil.toInteger(), 0);
        QCOMPARE(nil.toObject(), nullptr);

        QVERIFY(Variant("abc").isString());
        QCOMPARE(Variant(QStringLiteral("abc")).toString(), QStringLiteral("abc"));
        QCOMPARE(Variant(QString("abcd").size()).toInteger(), 4); // qsizetype
        QCOMPARE(Variant(Q_INT64_C(9000000000)).toString(), QStringLiteral("9000000000"));
        QCOMPARE(Variant(2.5).toString(), QStringLiteral("2.5"));
        QCOMPARE(Variant(2.5).toInteger(), 2);
        QVERIFY(Variant(2) == Variant(2.0));
        QVERIFY(Variant("2") != Variant(2));
        QVERIFY(Variant() == Variant(nullptr));

        auto styled = std::make_shared<TextPayload>("styled words");
        const Variant withPayload(styled);
        QVERIFY(withPayload.isPayload());
        QCOMPARE(withPayload.toString(), QStringLiteral("styled words"));
        QCOMPARE(withPayload.payload<TextPayload>().get(), styled.get());
        QCOMPARE(withPayload.payload<OtherPayload>(), nullptr);
        QCOMPARE(withPayload.toPayload()->length(), 12);
        QVERIFY(withPayload == Variant::fromPayload(styled));
        QVERIFY(withPayload != Variant(std::make_shared<TextPayload>("styled words")));
        QVERIFY_THROWS_EXCEPTION(TypeMismatchException, withPayload.toInteger());
        QVERIFY_THROWS_EXCEPTION(TypeMismatchException, Variant("a").toObject());

        auto* object = new QObject;
        const Variant reference = Variant::fromObject(object);
        QVERIFY(reference.isObject());
        QCOMPARE(reference.toObject(), object);
        QVERIFY_THROWS_EXCEPTION(TypeMismatchException, reference.toString());
        delete object;
        QVERIFY(reference.isNil()); // a weak reference: nil once the object is gone
        QCOMPARE(reference.toObject(), nullptr);
    }

    void senderNeverDangles()
    {
        std::shared_ptr<UndoableAction> action, widgetAction;
        auto* keeper = new Provider;
        {
            Provider p;
            action = std::make_shared<UndoableAction>(&p);
            QCOMPARE(action->sender.get(), static_cast<UndoProvider*>(&p));
            QVERIFY(action->sender == &p);
            QCOMPARE(action->sender(), static_cast<UndoProvider*>(&p));
            Provider copy(p); // a copy is a provider of its own
            auto ofCopy = std::make_shared<UndoableAction>(&copy);
            QVERIFY(ofCopy->sender != action->sender);
        }
        QVERIFY(action->sender.isNil());
        QCOMPARE(action->sender(), nullptr);
        QVERIFY_THROWS_EXCEPTION(NilObjectException, action->sender->EndCurrentAction());

        auto* field = new LineProvider;
        widgetAction = std::make_shared<ChangeAction>(field);
        auto keeperAction = std::make_shared<UndoableAction>(keeper);
        delete field;
        QVERIFY(widgetAction->sender.isNil());
        QVERIFY(!keeperAction->sender.isNil());
        delete keeper;
        QVERIFY(keeperAction->sender.isNil());
    }

    void classNames()
    {
        Provider p;
        QCOMPARE(UndoableAction(&p).ClassName(), QStringLiteral("UndoableAction"));
        const std::shared_ptr<UndoableAction> actions[] = {
            std::make_shared<ChangeAction>(&p), std::make_shared<MoveAction>(&p),
            std::make_shared<StyleAction>(&p)};
        QCOMPARE(actions[0]->ClassName(), QStringLiteral("ChangeAction"));
        QCOMPARE(actions[1]->ClassName(), QStringLiteral("MoveAction"));
        QCOMPARE(actions[2]->ClassName(), QStringLiteral("StyleAction"));
    }

    void trailReadAndAssign()
    {
        NilObjectException fresh;
        QCOMPARE(RuntimeExceptionPlus::stackTrace(fresh), QString());
        RuntimeExceptionPlus::setStackTrace(fresh, "\nX");
        RuntimeExceptionPlus::setStackTrace(fresh, "\nY");
        QCOMPARE(RuntimeExceptionPlus::stackTrace(fresh), QStringLiteral("\nY"));
    }

    // Cascade appends and rethrows the very object; a later exception, even at
    // the same address, starts with an empty trail.
    void cascadeKeepsTheSameObject()
    {
        for (int round = 0; round < 2; ++round) {
            const void* raised = nullptr;
            try {
                try {
                    try {
                        throw NilObjectException("boom");
                    } catch (RuntimeException& e) {
                        raised = &e;
                        Cascade(e, "A");
                    }
                } catch (RuntimeException& e) {
                    Cascade(e, "B");
                }
                QFAIL("Cascade returned");
            } catch (NilObjectException& e) { // the type survives too
                QCOMPARE(static_cast<const void*>(&e), raised);
                QCOMPARE(e.stackTrace, QStringLiteral("\nA\nB"));
                QCOMPARE(e.message(), QStringLiteral("boom"));
            }
        }
    }

    // An error leaving three guarded methods, the innermost a real stack operation.
    void trailThroughThreeGuardedMethods()
    {
        UndoStack_Debug stack(nullptr, 0);
        Provider survivor;
        {
            Provider gone;
            stack.Record(std::make_shared<ChangeAction>(&gone), "Typing");
        }
        try {
            guarded("UndoableEditField.KeyDown", [&] {
                guarded("UndoableEditField.Typed", [&] {
                    stack.UndoStack::Record(std::make_shared<ChangeAction>(&survivor), QString());
                });
            });
            QFAIL("no error");
        } catch (const NilObjectException& e) {
            QCOMPARE(e.stackTrace, QStringLiteral(
                "\nUndoStack.Record\nUndoableEditField.Typed\nUndoableEditField.KeyDown"));
        }
    }

    void otherExceptionsPassUntouched()
    {
        bool passed = false;
        try {
            guarded("UndoStack.Record", [] { throw std::logic_error("not ours either"); });
        } catch (const RuntimeException&) {
            QFAIL("turned into a run-time exception");
        } catch (const std::logic_error& e) {
            passed = QString(e.what()) == "not ours either";
        }
        QVERIFY(passed);
    }
};

VORLEN_TEST_MAIN(ActionsTrailTest)
#include "tst_actions_trail.moc"
