// SPDX-License-Identifier: GPL-3.0-or-later
// No edit makes a text longer than the editor can save, and Save never puts a
// file shorter than the text in the old one's place. The limit is lowered for
// the tests (a text of 2^31 characters is no fixture); every way that grows the
// text is tried at it in real windows.
#include "FieldDriver.h"
#include "ScriptedModal.h"
#include "TestFiles.h"
#include "TestMain.h"
#include "Windows.h"

#include "editor/mainwin.h"
#include "styled/StyledEditField.h"
#include "text/TextFile.h"
#include "tools/replaceWindow.h"
#include "undo/UndoableEditField.h"
#include "base/ImplicitInstance.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDropEvent>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QLocale>
#include <QMimeData>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace {

using FieldDriver::textOf;

// Ways that grow a text, each adding at least a few characters to a text at the limit.
enum class Way { Typing, InputMethod, Paste, Drop, Tab, Date, Replace };

constexpr int Limit = 40;
const QString AtLimit = QStringLiteral("the quick brown fox jumps over a lazy do");

void act(mainwin* window, Way way)
{
    auto* field = static_cast<UndoableEditField*>(window->editarea());
    switch (way) {
    case Way::Typing:
        QTest::keyClick(field, Qt::Key_G);
        break;
    case Way::InputMethod: {
        QInputMethodEvent event;
        event.setCommitString(QStringLiteral("\u00e0\u00e0"));
        QApplication::sendEvent(field, &event);
        break;
    }
    case Way::Paste:
        QGuiApplication::clipboard()->setText(QStringLiteral("gs and cats"));
        QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
        break;
    case Way::Drop: {
        QMimeData data;
        data.setText(QStringLiteral("gs and cats"));
        const QPoint at = FieldDriver::pointAt(field, int(AtLimit.size()));
        const Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction;
        QDragEnterEvent enter(at, offered, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(field->viewport(), &enter);
        QDropEvent dropped(at, offered, &data, Qt::LeftButton, Qt::NoModifier);
        dropped.setDropAction(Qt::CopyAction);
        QCoreApplication::sendEvent(field->viewport(), &dropped);
        break;
    }
    case Way::Tab:
        QTest::keyClick(field, Qt::Key_Tab);
        break;
    case Way::Date:
        FieldDriver::choose("longdate");
        break;
    case Way::Replace: {
        FieldDriver::choose("EditFindReplace");
        auto* replace = ImplicitInstance<replaceWindow>::existing();
        QVERIFY(replace);
        replace->findField()->setText(QStringLiteral("o"));
        replace->replaceField()->setText(QStringLiteral("oo"));
        replace->PushButton1()->click();
        replace->close();
        FieldDriver::settle();
        Windows::activate(window);
        break;
    }
    }
    FieldDriver::settle();
}

} // namespace

class tst_TextLimit : public QObject {
    Q_OBJECT
    ScriptedModal modal;

private slots:
    void init()
    {
        modal.clear();
        TextFile::setTextLimit(Limit);
    }
    void cleanup()
    {
        TextFile::setTextLimit(0);
        Windows::closeAll();
    }

    void everyWayThatGrowsTheTextStopsAtTheLimit_data()
    {
        QTest::addColumn<Way>("way");
        QTest::newRow("typing") << Way::Typing;
        QTest::newRow("input method") << Way::InputMethod;
        QTest::newRow("paste") << Way::Paste;
        QTest::newRow("drop") << Way::Drop;
        QTest::newRow("Tab as spaces") << Way::Tab;
        QTest::newRow("date") << Way::Date;
        QTest::newRow("Replace") << Way::Replace;
    }

    // At the limit the edit changes nothing (text, caret, history) and says how
    // long the text would have been; with room, the very same edit goes through.
    void everyWayThatGrowsTheTextStopsAtTheLimit()
    {
        QFETCH(Way, way);
        // The history is told of no change that did not happen.
        QTest::failOnWarning(QRegularExpression(QStringLiteral("unannounced change")));
        mainwin* window = Windows::openMainWindow();
        auto* field = static_cast<UndoableEditField*>(window->editarea());
        FieldDriver::setText(field, AtLimit);
        FieldDriver::toEnd(field);
        const int entries = FieldDriver::entries(window);
        const int caret = field->CaretPos();

        act(window, way);
        QCOMPARE(textOf(window), AtLimit);
        QCOMPARE(field->CaretPos(), caret);
        QCOMPARE(FieldDriver::entries(window), entries);
        QVERIFY2(modal.messages.size() == 1, qPrintable(modal.messages.join(QLatin1Char('|'))));
        const QString said = modal.messages[0];
        QVERIFY2(said.contains(QLatin1String("characters long, and the editor holds at most 40")),
                 qPrintable(said));
        // The size it would have had, which depends on the way: a number above the limit.
        const qsizetype from = said.indexOf(QLatin1String("text ")) + 5;
        const int would = said.mid(from, said.indexOf(QLatin1Char(' '), from) - from).toInt();
        QVERIFY2(would > Limit, qPrintable(said));

        TextFile::setTextLimit(0);
        modal.clear();
        act(window, way);
        QVERIFY2(textOf(window).size() > AtLimit.size(), qPrintable(textOf(window)));
        QVERIFY2(modal.messages.isEmpty(), qPrintable(modal.messages.join(QLatin1Char('|'))));
    }

    // A text read short (the count that wrapped at 2^31 read nothing) is an error,
    // and the old file stays; so is a writer whose file ends up shorter.
    void saveChecksWhatItWrote()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("kept.txt"));
        QVERIFY(TestFiles::putFile(path, "the old text\n"));
        const QString text = QStringLiteral("a new text, longer than the old one\n");
        const TextFile::TextSource half = [&text](TextPieceSink& sink) {
            return sink.take(QStringView(text).left(text.size() / 2));
        };
        TextFormat format;
        QString error;
        QVERIFY(!TextFile::write(path, half, format, &error, nullptr, nullptr, text.size()));
        QVERIFY2(error.contains(QLatin1String("18 of the text's 36 characters")), qPrintable(error));
        QCOMPARE(TestFiles::fileBytes(path), QByteArray("the old text\n"));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("kept.txt")});

        const TextFile::TextSource whole = [&text](TextPieceSink& sink) {
            return sink.take(QStringView(text));
        };
        QVERIFY2(TextFile::write(path, whole, format, &error, nullptr, nullptr, text.size()),
                 qPrintable(error));
        QCOMPARE(TestFiles::fileBytes(path), text.toUtf8());
    }
};

VORLEN_TEST_MAIN(tst_TextLimit)
#include "tst_textlimit.moc"
