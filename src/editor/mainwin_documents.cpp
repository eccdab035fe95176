// mainwin: document commands (Open, Save, Save As, Quit) and printing.
#include "editor/mainwin.h"

#include "app/App.h"
#include "app/FileTypes.h"
#include "app/MenuBar1.h"
#include "app/ModalSeam.h"
#include "editor/PrintJob.h"
#include "styled/StyledEditField.h"
#include "tools/BusyCursor.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QProgressDialog>
#include <QStandardPaths>

#include <memory>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {

// How currentfile is stored on disk, as the Open that chose it found it and as
// later saves into it left it. Save uses it in a window that did not open the
// current file, so the file keeps its encoding and line endings whoever saves.
TextFormat currentformat;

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
// fallback to UTF-8 updates). A failed write leaves the old file whole and is
// reported as "Save failed".
bool writeText(const StyledEditField& field, const QString& path, TextFormat& format)
{
    QString error;
    QString notice;
    bool written;
    {
        const QString text = field.Text();
        BusyCursor busy(text.size());
        written = TextFile::write(path, text, format, &error, &notice);
    }
    if (!written) {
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
    QApplication::closeAllWindows();
    QCoreApplication::exit(0);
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

    // Kept until the new text is in whole: should the file change between the
    // passes, the window gets its text back rather than a torn or empty one that
    // a Save would then write over the current file.
    const QString previous = editarea()->TextLength() > 0 ? editarea()->Text() : QString();
    QString error;
    bool complete;
    {
        BusyCursor busy(scan.textLength);
        // A big file shows its progress if it takes a while.
        // The dialog blocks every window, so nobody edits the half-read text while
        // it lets events through; it has no Cancel, since the old text is gone by then.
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
    }
    if (!complete) {
        // The file changed between the passes: what the text area holds is not the
        // file, and must not look as if it were.
        editarea()->replaceAllUnrecorded(previous);
        return refuse(error);
    }
#ifdef __GLIBC__
    // The pieces were freed, but the C library keeps such memory for later use;
    // after a big file that is tens of megabytes nobody needs.
    if (scan.bytes > BigFileBytes)
        malloc_trim(0);
#endif
    const TextFileResult& file = scan.result;
    m_openedfile = path;
    m_openedformat = file.format;
    currentfile = path;
    currentformat = file.format;
    updatetitle();
    if (file.mixedLineEndings)
        ModalSeam::current().message(
            tr("\"%1\" mixes different line endings. Saving writes all of them as %2.")
                .arg(info.fileName(), lineEndingName(file.format.lineEnding)));
    return true;
}

void mainwin::docsave()
{
    if (currentfile.isEmpty())
        return;
    // The window that opened the current file writes it back as it remembered it;
    // any other window keeps the form the file has.
    const bool opener = m_openedfile == currentfile;
    TextFormat format = opener ? m_openedformat : currentformat;
    if (!writeText(*editarea(), currentfile, format))
        return;
    if (opener)
        m_openedformat = format;
    currentformat = format;
}

void mainwin::docsaveas()
{
    const QString path = ModalSeam::current().saveFile(QString(FileTypes::TxtType()),
                                                       QStringLiteral("Untitled.txt"));
    if (path.isEmpty())
        return;
    // A copy of this window's document, in its encoding and line endings (UTF-8
    // with LF for text that came from no file).
    TextFormat format = m_openedfile.isEmpty() ? TextFormat() : m_openedformat;
    if (writeText(*editarea(), path, format) && QFileInfo(path).absoluteFilePath() == currentfile)
        currentformat = format;   // the current file was chosen: it is stored this way now
}

void mainwin::updatetitle()
{
    App::mainwin()->setWindowTitle(QStringLiteral("Vorlen - ")
                                   + QFileInfo(currentfile).fileName());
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
    PrintJob job(folder);
    job.print(App::mainwin()->editarea()->Text());
}
