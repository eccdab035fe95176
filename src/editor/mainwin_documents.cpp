// mainwin: document commands (Open, Save, Save As, Quit) and printing.
#include "editor/mainwin.h"

#include "base/BusyCursor.h"
#include "base/FileTypes.h"
#include "base/ModalSeam.h"
#include "commands/MenuBar1.h"
#include "editor/FileNames.h"
#include "editor/PrintJob.h"
#include "editor/RecoveryStore.h"
#include "styled/StyledEditField.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QProgressDialog>
#include <QStandardPaths>

#include <memory>
#include <new>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {

// Files larger than this (in bytes) may take long enough to open to show their
// progress, and leave enough freed memory behind to hand back.
constexpr qint64 BigFileBytes = qint64(4) << 20;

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
        saved = TextFile::write(path, source, format, &error, &notice, written);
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

bool mainwin::docopenfile(const QString& chosen)
{
    const QFileInfo info(chosen);
    const QString path = info.absoluteFilePath();
    // A file dialog names a file whose name's bytes Qt cannot carry by another
    // name, under which nothing can be read or saved.
    const QByteArray undecodable = FileNames::undecodableTwin(path);
    if (!undecodable.isEmpty()) {
        ModalSeam::current().message(FileNames::refusal(undecodable));
        return false;
    }
    auto refuse = [&](const QString& error) {
        ModalSeam::current().message(
            tr("\"%1\" could not be opened. %2").arg(info.fileName(), error));
        return false;
    };

    // The file is read twice, a piece at a time, so that neither its bytes nor its
    // whole text are ever held beside the text area's own copy: the first pass
    // decides whether and how it can be opened and changes nothing.
    TextFileScan scan;
    {
        BusyCursor busy(info.size());   // bytes: near enough to tell a big file
        scan = TextFile::scan(path);
    }
    if (!scan.result.ok)
        return refuse(scan.result.error);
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
        // A big file shows its progress if it takes a while. The dialog blocks
        // every window, so nobody edits the old text while it lets events through.
        std::unique_ptr<QProgressDialog> progress;
        if (scan.bytes > BigFileBytes) {
            progress = std::make_unique<QProgressDialog>(
                tr("Opening \"%1\"…").arg(info.fileName()), QString(), 0, 1000, this);
            progress->setWindowTitle(windowTitle());
            progress->setWindowModality(Qt::ApplicationModal);
            progress->setCancelButton(nullptr);
            progress->setMinimumDuration(500);
            progress->setValue(0);
        }
        qint64 done = 0;
        complete = editarea()->replaceAllUnrecorded([&](const StyledEditField::TextPieces& append) {
            return TextFile::stream(
                scan,
                [&](const QString& piece) {
                    append(piece);
                    done += piece.size();
                    if (progress)
                        progress->setValue(int(done * 1000 / qMax<qint64>(1, scan.textLength)));
                },
                &error);
        });
    } catch (const std::bad_alloc&) {
        complete = false;
        error = tr("There is not enough memory to hold its text.");
    }
#ifdef __GLIBC__
    // The pieces of the text let go (the old one, or the new one that failed) were
    // freed, but the C library keeps such memory for later use; after a big text
    // that is tens of megabytes nobody needs.
    if (scan.bytes > BigFileBytes || replacedLength > BigFileBytes)
        malloc_trim(0);
#endif
    if (!complete)
        return refuse(error);
    const TextFileResult& file = scan.result;
    holdDocument(path, file.format, TextFile::stamp(scan));
    currentfile = path;
    recoveryOnDisk();
    if (file.mixedLineEndings)
        ModalSeam::current().message(
            tr("\"%1\" mixes different line endings. Saving writes all of them as %2.")
                .arg(info.fileName(), lineEndingName(file.format.lineEnding)));
    return true;
}

bool mainwin::docholdnew(const QString& chosen)
{
    // Not a new file under a name that stands for another one.
    if (!TextFile::canCreate(chosen) || !FileNames::undecodableTwin(chosen).isEmpty())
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

// Save writes this window's text to the file this window holds, and nowhere else:
// a window that holds none writes nothing.
void mainwin::docsave()
{
    if (m_openedfile.isEmpty() || !mayOverwrite())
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
    recoveryOnDisk();
}

void mainwin::docsaveas()
{
    const QString path = ModalSeam::current().saveFile(QString(FileTypes::TxtType()),
                                                       QStringLiteral("Untitled.txt"));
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
        recoveryOnDisk();
    }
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
    setWindowTitle(m_openedfile.isEmpty()
                       ? QStringLiteral("Vorlen Text Editor")
                       : QStringLiteral("Vorlen - ") + QFileInfo(m_openedfile).fileName());
    if (QAction* save = FileSave())
        save->setEnabled(true);
}

bool mainwin::_Fileprint_Action()
{
    printdocument(QStringLiteral("pellam"));
    return false;
}

void mainwin::printdocument(const QString& folder)
{
    // The job runs on its own, beside the window, and ends itself.
    PrintJob::print(folder, editarea()->Text());
}
