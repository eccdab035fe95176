// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "editor/ColumnCounter.h"
#include "text/TextFile.h"
#include "undo/UndoWindow_Debug.h"
#include "undo/UndoableEditField.h"

#include <QMainWindow>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>

class QComboBox;
class QLabel;
class PictureCanvas;
class RecoveryKeeper;
class RecoveryStore;
struct RecoveredDocument;
class StyledEditField;

// The editor window: nine picture buttons, one text area and a status line.
// Fixed size. Every main window shares the menu bar; each has its own text,
// history and document: the file it holds (none until Open), the form that file
// is stored in, and how the file stood on disk when the window last read or
// wrote it. Its title names that file.
class mainwin : public UndoWindow_Debug {
    Q_OBJECT
public:
    explicit mainwin(QWidget* parent = nullptr);
    ~mainwin() override;

    // The file last opened in any main window; empty until the first Open. Save
    // does not read it: each window writes only the file it holds.
    static QString currentfile;

    // The main window the person worked in last: the active one, or the one a
    // tool window stands in front of. The tool windows act on it. The implicit
    // main window when no main window has been active yet.
    static mainwin* lastActive();

    // The file this window holds (an absolute path; empty for none) and the form
    // Save writes it in.
    QString documentFile() const { return m_openedfile; }
    TextFormat documentFormat() const { return m_openedformat; }
    // The file as this window last read or wrote it.
    FileStamp documentStamp() const { return m_openedstamp; }
    // Makes path (which need not exist yet) and format this window's document and
    // names it in the title; the text stays as it is. Later saves ask before
    // writing over changes made to the file after stamp, or after now when no
    // stamp is given.
    void holdDocument(const QString& path, const TextFormat& format);
    void holdDocument(const QString& path, const TextFormat& format, const FileStamp& stamp);

    // Controls, by name.
    UndoableEditField* editarea() const { return m_editarea; }
    QLabel* Linenumber() const { return m_Linenumber; }
    QLabel* colnumber() const { return m_colnumber; }
    QLabel* inslabel() const { return m_inslabel; }
    QLabel* tablabel() const { return m_tablabel; }
    QComboBox* Popuptab() const { return m_Popuptab; }
    PictureCanvas* Canvas(int number) const; // 1..9

    // Document commands.
    void docopen();
    void docsave();
    void docsaveas();
    // Open for a file already chosen (by the dialog or on the command line): puts
    // its text in editarea and makes it this window's file and the current file. A
    // file that cannot be read, or that path may only stand in for because a name
    // on its way has bytes Qt cannot carry (see FileNames), is reported in a short
    // message and changes nothing; returns false then. exactName: path was built
    // from the bytes of its names (FileNames::undecodableTwin).
    bool docopenfile(const QString& path, bool exactName = false);
    // For tests: the size of the blocks a big file's plain start is read in (0:
    // the usual), and a look at the window after each block is taken while Open
    // goes on (its progress dialog is this window's child).
    static void setOpenSeam(qint64 blockBytes, const std::function<void(mainwin*)>& afterBlock);
    // Holds path, a file that does not exist yet, with the text this window has;
    // its first Save creates it. False, with nothing changed, when nothing could
    // be created there (see TextFile::canCreate), or when path is what Qt makes
    // of a file whose name it cannot carry (exactName as for docopenfile).
    bool docholdnew(const QString& path, bool exactName = false);

    // Whether this window holds text that is not in its file; while it does, a copy
    // is kept in the recovery store of this run.
    bool holdsUnsavedText() const;
    // Brings back the copies that store takes over from editors no longer running,
    // each in a main window of its own: the first in the start-up window if that
    // still holds nothing. Returns the windows, in the order of the copies.
    static QList<mainwin*> restoreRecovered(RecoveryStore& store);
    // Quit: closes every window, each keeping its unsaved text for the next start,
    // and ends the program. A window whose text could be kept nowhere stays open
    // (it says why) and the program goes on: false then.
    static bool quitKeepingText();
    // At start-up: removes the print folders, and ends the lpr, of editors of
    // this user that were killed while printing.
    static void removeLeftoverPrints();

    // Places the status line's controls at their design positions, each moved right
    // as far as the text before it needs, so that no two ever overlap.
    void layoutStatusLine();
    // Holds the line and column labels' repaint until the paint now asked for is done.
    void holdStatusPaint();

protected:
    void changeEvent(QEvent* event) override;
    void customEvent(QEvent* event) override;
    // Keeps the window open when its unsaved text can be kept nowhere.
    bool CancelClose() override;
    // Whether, since the text was last read from or written to this window's file,
    // a change the history does not record was made (Tab, the text tools, Replace,
    // a restored copy), or the steps done then were undone: Save is then enabled,
    // whatever the history holds.
    bool UnsavedBeyondHistory() const override;

    // Menu handlers, registered by item name.
    virtual bool _FileOpen_Action();
    virtual bool _FileSave_Action();
    virtual bool _FileQuit_Action();
    virtual bool _FileSaveAs_Action();
    virtual bool _EditFindReplace_Action(int index);
    virtual bool _EditFind_Action(int index);
    virtual bool _EditGotoLine_Action(int index);
    virtual bool _Fileprint_Action();
    virtual bool _shortdate_Action();
    virtual bool _longdate_Action();
    virtual bool _inserttime_Action();
    virtual bool _toolslowercase_Action();
    virtual bool _toolsuppercae_Action();
    virtual bool _toolscapitalize_Action();
    virtual bool _statmenu_Action();
    virtual bool _AboutAbout_Action();

    // Control event handlers.
    void editarea_SelChange(StyledEditField* field);
    bool editarea_KeyDown(StyledEditField* field, const QString& key);
    void editarea_Modified(UndoableEditField* field, std::shared_ptr<UndoableAction> action);
    // The stale-history rule: drops the history when a change it does not record
    // starts where undoing or redoing its steps would reach.
    void editarea_UnrecordedChange(int position);
    void editarea_Open(StyledEditField* field);
    bool CanvasMouseDown(int number, PictureCanvas* canvas, int x, int y);
    void CanvasMouseEnter(int number, PictureCanvas* canvas);

private:
    // Makes this the window the tool windows act on (a command came from it).
    void becomeToolTarget();
    // Names this window's file in its title and enables Save until the next refresh.
    void updatetitle();
    // Save in a window that holds no file: asks for a name as Save As does, writes
    // the text there, and from then on holds that file.
    void docsaveuntitled();
    // The save dialog of Save As and of Save without a file; empty when cancelled
    // or when the name chosen is refused (said to the person).
    QString chooseSaveName() const;
    // The text was just read from or written to this window's own file.
    void textOnDisk();
    // Before a save writes this window's file: true when the file is as this window
    // last read or wrote it, or when the person chose to write over what another
    // program did to it since.
    bool mayOverwrite();
    // Whether path leads to the file this window holds.
    bool holds(const QString& path) const;
    // Prints this window's text through printout.txt in folder ("pellam" for the
    // menu, "vorlen" for the toolbar) below the temporary folder.
    void printdocument(const QString& folder);
    friend class RecoveryKeeper;
    // Keeping copies of unsaved text (mainwin_recovery.cpp).
    void recoveryWatch();
    // This window's text was just read from or written to its own file.
    void recoveryOnDisk();
    // The window's text is about to give way to another file's: false when it
    // could be kept nowhere (the person was told), and Open must stop.
    bool recoveryReplacing();
    // A restored copy did not know how its file stood: Save asks first.
    bool recoveredStampUnknown() const;
    void holdRecovered(const RecoveredDocument& copy, const QString& slot);
    void buildControls();
    // Zoom kept between runs, tab stops at the popup's width, focus after a popup choice.
    void setUpView();
    void registerMenuHandlers();
    // F3 presses "Next" of an open Find window.
    void bindFindNextKey();

    UndoableEditField* m_editarea = nullptr;
    QLabel* m_Linenumber = nullptr;
    QLabel* m_colnumber = nullptr;
    QLabel* m_inslabel = nullptr;
    QLabel* m_tablabel = nullptr;
    QComboBox* m_Popuptab = nullptr;
    PictureCanvas* m_canvases[9] = {};
    ColumnCounter m_columns;
    bool m_statusShown = false;   // the line and column labels no longer show their design texts
    QTimer m_statusLayout;        // runs while the status line waits to be placed again
    bool m_statusPaintHeld = false;   // the line and column labels repaint after the text's paint
    // The file this window holds and how it is stored (encoding, line endings),
    // so that Save writes this document back the same way; empty if none.
    QString m_openedfile;
    TextFormat m_openedformat;
    // The file as this window last read or wrote it.
    FileStamp m_openedstamp;
    // An unrecorded change since the text was last read from or written to that
    // file, and the history's newest step done then (-1: none).
    bool m_unrecordedSinceDisk = false;
    qint64 m_stepOnDisk = -1;
    RecoveryKeeper* m_recovery = nullptr;
};
