// SPDX-License-Identifier: GPL-3.0-or-later
// mainwin: document commands (Open, Save, Save As, Quit) and printing.
#include "editor/mainwin.h"

#include "base/BusyCursor.h"
#include "base/FileTypes.h"
#include "base/ModalSeam.h"
#include "commands/MenuBar1.h"
#include "editor/FileNames.h"
#include "editor/PrintJob.h"
#include "editor/RecoveryStore.h"
#include "engine/PieceTree.h"
#include "styled/StyledEditField.h"
#include "undo/UndoStack.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QProgressDialog>
#include <QStandardPaths>

#include <memory>
#include <new>
#include <vector>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {

// Files larger than this (in bytes) may take long enough to open to show their
// progress, and leave enough freed memory behind to hand back.
constexpr qint64 BigFileBytes = qint64(4) << 20;

struct OpenSeam {
    qint64 blockBytes = 0;
    std::function<void(mainwin*)> afterBlock;
};

OpenSeam& openSeam()
{
    static OpenSeam seam;
    return seam;
}

QString titleNaming(const QString& path)
{
    return path.isEmpty() ? QStringLiteral("Vorlen Text Editor")
                          : QStringLiteral("Vorlen - ") + QFileInfo(path).fileName();
}

// The first block of a big file shown in the window, under the file's name, while
// the rest is read: the person sees the file at once, but cannot edit it until
// it is whole. The window's own text waits aside meanwhile, unchanged; taking
// the stand-in away gives back that text, where the view stood in it, the title
// and whether the text took edits, as they were.
class StandIn : public QObject
{
public:
    StandIn(QMainWindow* window, StyledEditField* area) : m_window(window), m_area(area) {}
    ~StandIn() override { withdraw(); }

    bool shown() const { return m_shown; }

    void show(const std::vector<TextChunk>& chunks, const QString& title)
    {
        if (m_shown)
            return;
        PieceTree first;
        first.appendOriginalChunks(std::vector<TextChunk>(chunks));
        m_standing = m_area->standing();
        m_title = m_window->windowTitle();
        m_readOnly = m_area->isReadOnly();
        // Checks the field left for the event loop (does the text's length match
        // the edits announced?) run now, on the text they were made for.
        QCoreApplication::sendPostedEvents(m_area, QEvent::MetaCall);
        m_shown = true;
        QCoreApplication::instance()->installEventFilter(this);
        m_area->setReadOnly(true);
        m_area->showStandIn(first);
        m_window->setWindowTitle(title);
        // Painted now: the reading goes on on this thread, and lets no events through
        // until its progress is shown.
        m_area->viewport()->repaint();
    }

    void withdraw()
    {
        if (!m_shown)
            return;
        m_shown = false;
        QCoreApplication::instance()->removeEventFilter(this);
        PieceTree gone;
        m_area->dropStandIn(gone);
        m_area->restoreStanding(m_standing);
        m_area->setReadOnly(m_readOnly);
        m_window->setWindowTitle(m_title);
    }

protected:
    // The reading lets events through (its progress does), and the text shown is
    // not the window's: no key, click or menu shortcut reaches the window
    // meanwhile, or an undo, a pasted or tabbed text would act on the stand-in
    // and be recorded against the window's own text. Cancel, in its own window,
    // still takes clicks.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::Shortcut:
            return true;
        case QEvent::ShortcutOverride:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::InputMethod:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::ContextMenu:
        case QEvent::Drop: {
            const auto* widget = qobject_cast<QWidget*>(watched);
            return widget && widget->window() == m_window;
        }
        default:
            return false;
        }
    }

private:
    QMainWindow* m_window;
    StyledEditField* m_area;
    bool m_shown = false;
    TextView::Standing m_standing;
    QString m_title;
    bool m_readOnly = false;
};

QString tr(const char* text)
{
    return QCoreApplication::translate("mainwin", text);
}

QString lineEndingName(TextFormat::LineEnding ending)
{
    switch (ending) {
    case TextFormat::CRLF:
        return tr("CRLF (Windows)");
    case TextFormat::CR:
        return tr("CR (classic Mac)");
    case TextFormat::LF:
        break;
    }
    return tr("LF (Unix)");
}

// Writes the plain text of field to path in format (which a Latin-1 file's
// fallback to UTF-8 updates); *written gets the file as the write left it. A
// failed write leaves the old file whole and is reported as "Save failed".
bool writeText(const StyledEditField& field, const QString& path, TextFormat& format,
               FileStamp* written)
{
    QString error;
    QString notice;
    bool saved;
    {
        // Read piece by piece as the field stores them: a copy of a big text would
        // cost more than writing it.
        const int length = field.TextLength();
        const TextFile::TextSource source = [&field, length](TextPieceSink& sink) {
            return field.forEachStoredChunk(0, length, [&sink](const StyledEditField::StoredPiece& piece) {
                return piece.isLatin1 ? sink.take(piece.latin1) : sink.take(piece.units);
            });
        };
        BusyCursor busy(length);
        // The length as the text's own snapshot counts it, not as an int: a text
        // read short fails the Save instead of writing a shorter file.
        saved = TextFile::write(path, source, format, &error, &notice, written,
                                field.textSnapshot()->length());
    }
    if (!saved) {
        qWarning("Saving %s failed: %s", qUtf8Printable(path), qUtf8Printable(error));
        ModalSeam::current().message(QStringLiteral("Save failed"), error);
        return false;
    }
    if (!notice.isEmpty())
        ModalSeam::current().message(notice);
    return true;
}

} // namespace

bool mainwin::_FileOpen_Action()
{
    docopen();
    return false;
}

bool mainwin::_FileSave_Action()
{
    docsave();
    return false;
}

bool mainwin::_FileSaveAs_Action()
{
    docsaveas();
    return false;
}

bool mainwin::_FileQuit_Action()
{
    // A print job whose lpr has not ended goes with the program: the person is told.
    const int cancelled = PrintJob::cancelRunning();
    if (cancelled > 0)
        ModalSeam::current().message(
            cancelled == 1 ? tr("Printing was cancelled: the print command lpr had not ended when "
                                "the editor quit.")
                           : tr("%1 print jobs were cancelled: the print command lpr had not ended "
                                "when the editor quit.").arg(cancelled));
    quitKeepingText();
    return true;
}

void mainwin::docopen()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    QDir().mkpath(folder);
    const QString chosen = ModalSeam::current().openFile(QStringLiteral("Select a file"), folder);
    if (!chosen.isEmpty())
        docopenfile(chosen);
}

bool mainwin::docopenfile(const QString& chosen, bool exactName)
{
    const QFileInfo info(chosen);
    const QString path = info.absoluteFilePath();
    // A file dialog names a file whose name's bytes Qt cannot carry (or one in
    // such a folder) by another name, under which nothing, or another file, would
    // be read and saved.
    const QByteArray undecodable = FileNames::undecodableTwin(path, exactName);
    if (!undecodable.isEmpty()) {
        ModalSeam::current().message(FileNames::refusal(undecodable));
        return false;
    }
    auto refuse = [&](const QString& error) {
        ModalSeam::current().message(
            tr("\"%1\" could not be opened. %2").arg(info.fileName(), error));
        return false;
    };

    // A big file shows its progress if it takes a while, and can be cancelled. The
    // dialog blocks every window, so nobody edits the old text while it lets
    // events through.
    const qint64 size = info.size();
    std::unique_ptr<QProgressDialog> progress;
    if (size > BigFileBytes) {
        progress = std::make_unique<QProgressDialog>(tr("Opening \"%1\"…").arg(info.fileName()),
                                                     tr("Cancel"), 0, 1000, this);
        progress->setWindowTitle(windowTitle());
        progress->setWindowModality(Qt::ApplicationModal);
        progress->setMinimumDuration(500);
        progress->setValue(0);
    }
    // The first pass reads the file through and takes half the bar; the second
    // reads again what the first could not keep as it was, and takes the rest.
    auto show = [&progress](qint64 done, qint64 of, int from, int span) {
        if (!progress)
            return true;
        progress->setValue(from + int(double(done) / double(qMax<qint64>(1, of)) * span));
        return !progress->wasCanceled();
    };

    // The first pass decides whether and how the file can be opened and changes
    // nothing. The file's plain ASCII start becomes the new text as it was read,
    // its chunks made, line feeds found, on the threads that read it; the rest is
    // read a second time, a piece at a time, so that neither its bytes nor its
    // whole text are held beside the text's own. A big file's first block stands
    // in for the window's text while the rest comes.
    const OpenSeam& seam = openSeam();
    StandIn standIn(this, editarea());
    PieceTree built;
    qsizetype builtBlocks = 0;
    AsciiBlocks::Hooks hooks;
    hooks.prepare = [](const QByteArray& block) -> std::shared_ptr<void> {
        return std::make_shared<std::vector<TextChunk>>(PieceTree::chunksOf(block));
    };
    hooks.taken = [&](const QByteArray&, const std::shared_ptr<void>& prepared) {
        auto& chunks = *static_cast<std::vector<TextChunk>*>(prepared.get());
        if (progress && !standIn.shown())
            standIn.show(chunks, titleNaming(path));
        built.appendOriginalChunks(std::move(chunks));
        ++builtBlocks;
        if (seam.afterBlock)
            seam.afterBlock(this);
    };
    const qint64 blockBytes = seam.blockBytes > 0 ? seam.blockBytes : TextFile::BlockBytes;
    TextFileScan scan;
    try {
        BusyCursor busy(size);   // bytes: near enough to tell a big file
        scan = TextFile::scan(path, TextFile::PieceBytes, blockBytes,
                              [&](qint64 bytes) { return show(bytes, 2 * size, 0, 1000); }, hooks);
    } catch (const std::bad_alloc&) {
        standIn.withdraw();
        PieceTree().swap(built);
        progress.reset();
        return refuse(tr("There is not enough memory to hold its text."));
    }
    // The window's own text is back before anything is said or decided about it.
    standIn.withdraw();
    if (scan.stopped)
        return false;   // cancelled: the window keeps its text
    if (!scan.result.ok) {
        PieceTree().swap(built);
        progress.reset();
        return refuse(scan.result.error);
    }
    if (!recoveryReplacing())
        return false;
    const qint64 replacedLength = editarea()->TextLength();

    // The new text takes the old one's place only once it is whole: should the
    // file change between the passes, or memory run out while it is read, the
    // window keeps its text rather than a torn or empty one that a Save would
    // then write over the current file.
    QString error;
    bool complete;
    try {
        BusyCursor busy(scan.textLength);
        const qint64 rest = scan.textLength - scan.prefixBytes;
        const int restFrom = progress ? progress->value() : 0;
        class Builder : public TextLoadSink
        {
        public:
            Builder(PieceTree& tree, qsizetype built, const std::function<bool(qint64)>& shown)
                : m_tree(tree), m_built(built), m_shown(shown) {}
            bool takeLatin1(const QByteArray& block) override
            {
                // The blocks the first pass read are in the tree already.
                if (m_built > 0)
                    --m_built;
                else
                    m_tree.appendOriginalLatin1(block);
                return true;
            }
            bool take(const QString& piece) override
            {
                m_tree.appendOriginal(piece);
                m_done += piece.size();
                return m_shown(m_done);
            }

        private:
            PieceTree& m_tree;
            qsizetype m_built;
            const std::function<bool(qint64)>& m_shown;
            qint64 m_done = 0;
        };
        const std::function<bool(qint64)> shown = [&](qint64 done) {
            return show(done, rest, restFrom, 1000 - restFrom);
        };
        complete = editarea()->replaceAllUnrecordedBuilt([&](PieceTree& fresh) {
            fresh.swap(built);
            Builder builder(fresh, builtBlocks, shown);
            return TextFile::stream(scan, builder, &error);
        });
    } catch (const std::bad_alloc&) {
        complete = false;
        error = tr("There is not enough memory to hold its text.");
    }
    PieceTree().swap(built);
#ifdef __GLIBC__
    // The pieces of the text let go (the old one, or the new one that failed) were
    // freed, but the C library keeps such memory for later use; after a big text
    // that is tens of megabytes nobody needs.
    if (size > BigFileBytes || replacedLength > BigFileBytes)
        malloc_trim(0);
#endif
    progress.reset();
    if (!complete)
        return error.isEmpty() ? false : refuse(error);   // empty: cancelled
    const TextFileResult& file = scan.result;
    holdDocument(path, file.format, TextFile::stamp(scan));
    currentfile = path;
    textOnDisk();
    if (file.mixedLineEndings)
        ModalSeam::current().message(
            tr("\"%1\" mixes different line endings. Saving writes all of them as %2.")
                .arg(info.fileName(), lineEndingName(file.format.lineEnding)));
    return true;
}

void mainwin::setOpenSeam(qint64 blockBytes, const std::function<void(mainwin*)>& afterBlock)
{
    openSeam() = OpenSeam {blockBytes, afterBlock};
}

bool mainwin::docholdnew(const QString& chosen, bool exactName)
{
    // Not a new file under a name that stands for another one.
    if (!TextFile::canCreate(chosen) || !FileNames::undecodableTwin(chosen, exactName).isEmpty())
        return false;
    const QString path = QFileInfo(chosen).absoluteFilePath();
    holdDocument(path, TextFormat(), TextFile::stamp(path));
    currentfile = path;
    return true;
}

void mainwin::holdDocument(const QString& path, const TextFormat& format)
{
    holdDocument(path, format, TextFile::stamp(path));
}

void mainwin::holdDocument(const QString& path, const TextFormat& format, const FileStamp& stamp)
{
    m_openedfile = path.isEmpty() ? QString() : QFileInfo(path).absoluteFilePath();
    m_openedformat = format;
    m_openedstamp = stamp;
    updatetitle();
}

// Save writes this window's text to the file this window holds, and nowhere else;
// a window that holds none asks for one first.
void mainwin::docsave()
{
    if (m_openedfile.isEmpty()) {
        docsaveuntitled();
        return;
    }
    if (!mayOverwrite())
        return;
    TextFormat format = m_openedformat;
    FileStamp written;
    if (!writeText(*editarea(), m_openedfile, format, &written)) {
        // Put back after a failed write in place, the file is the one this window
        // knew, with a new time: the next Save must not take it for another's change.
        if (written.state == FileStamp::Present)
            m_openedstamp = written;
        return;
    }
    m_openedformat = format;
    m_openedstamp = written;
    textOnDisk();
}

QString mainwin::chooseSaveName() const
{
    const QString path = ModalSeam::current().saveFile(QString(FileTypes::TxtType()),
                                                       QStringLiteral("Untitled.txt"));
    if (path.isEmpty())
        return path;
    // Not into a file or folder the dialog could only name by another's name.
    const QByteArray undecodable = FileNames::undecodableTwin(path);
    if (!undecodable.isEmpty()) {
        ModalSeam::current().message(FileNames::refusal(undecodable, FileNames::Use::Save));
        return QString();
    }
    return path;
}

void mainwin::docsaveuntitled()
{
    // The window holds the chosen name from now on.
    const QString chosen = chooseSaveName();
    if (chosen.isEmpty())
        return;
    TextFormat format;   // UTF-8 with LF, as Save As writes text that came from no file
    FileStamp written;
    if (!writeText(*editarea(), chosen, format, &written))
        return;
    holdDocument(chosen, format, written);
    textOnDisk();
}

void mainwin::docsaveas()
{
    const QString path = chooseSaveName();
    if (path.isEmpty())
        return;
    // Saved onto this window's own file, it is a Save by another road; any other
    // file gets a copy of this document, in its encoding and line endings (UTF-8
    // with LF for text that came from no file). Neither changes what Save writes to.
    const bool own = holds(path);
    if (own && !mayOverwrite())
        return;
    TextFormat format = m_openedfile.isEmpty() ? TextFormat() : m_openedformat;
    FileStamp written;
    if (!writeText(*editarea(), path, format, &written)) {
        if (own && written.state == FileStamp::Present)
            m_openedstamp = written;   // put back as it was (see docsave)
        return;
    }
    if (own) {
        m_openedformat = format;
        m_openedstamp = written;
        textOnDisk();
    }
}

void mainwin::textOnDisk()
{
    m_unrecordedSinceDisk = false;
    m_stepOnDisk = uMgr->index();
    MenuBar1::instance().requestRefresh();
    recoveryOnDisk();
}

bool mainwin::holds(const QString& path) const
{
    if (m_openedfile.isEmpty())
        return false;
    const QFileInfo chosen(path);
    if (chosen.absoluteFilePath() == m_openedfile)
        return true;
    // Another name for the same file: a symbolic link, or a way through one.
    const QString canonical = chosen.canonicalFilePath();
    return !canonical.isEmpty() && canonical == QFileInfo(m_openedfile).canonicalFilePath();
}

bool mainwin::mayOverwrite()
{
    const QString name = QFileInfo(m_openedfile).fileName();
    TextFile::Change change = TextFile::changeSince(m_openedfile, m_openedstamp);
    // A restored copy that did not know how its file stood cannot tell whether
    // another program changed it: asked as if one had.
    if (change == TextFile::Change::None && recoveredStampUnknown())
        change = QFileInfo::exists(m_openedfile) ? TextFile::Change::Changed : TextFile::Change::Removed;
    switch (change) {
    case TextFile::Change::None:
        break;
    case TextFile::Change::Changed:
        return ModalSeam::current().ask(
            tr("\"%1\" has been changed by another program since you opened or last saved "
               "it here.\n\nDo you want to overwrite it with this window's text? The other "
               "program's changes will be lost.").arg(name),
            tr("Overwrite"));
    case TextFile::Change::Removed:
        return ModalSeam::current().ask(
            tr("\"%1\" has been deleted or moved by another program since you opened or "
               "last saved it here.\n\nDo you want to save this window's text under that "
               "name again?").arg(name),
            tr("Save"));
    }
    return true;
}

void mainwin::updatetitle()
{
    setWindowTitle(titleNaming(m_openedfile));
    if (QAction* save = FileSave())
        save->setEnabled(true);
}

bool mainwin::_Fileprint_Action()
{
    printdocument(QStringLiteral("pellam"));
    return false;
}

void mainwin::removeLeftoverPrints()
{
    PrintJob::removeLeftBehind({QStringLiteral("pellam"), QStringLiteral("vorlen")});
}

void mainwin::printdocument(const QString& folder)
{
    // The job runs on its own, beside the window, and ends itself.
    PrintJob::print(folder, editarea()->Text());
}
