#pragma once
#include "editor/ColumnCounter.h"
#include "editor/TextFile.h"
#include "undo/UndoWindow_Debug.h"
#include "undo/UndoableEditField.h"

#include <QMainWindow>
#include <QString>
#include <memory>

class QComboBox;
class QLabel;
class PictureCanvas;
class StyledEditField;

// The editor window: nine picture buttons, one text area and a status line.
// Fixed size. Every main window shares the menu bar and the current file; each
// has its own text and history.
class mainwin : public UndoWindow_Debug {
    Q_OBJECT
public:
    explicit mainwin(QWidget* parent = nullptr);
    ~mainwin() override;

    // The file last opened in any main window; empty until the first Open.
    static QString currentfile;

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
    // its text in editarea and makes it the current file. A file that cannot be
    // read is reported in a short message and changes nothing; returns false then.
    bool docopenfile(const QString& path);

    // Places the status line's controls at their design positions, each moved right
    // as far as the text before it needs, so that no two ever overlap.
    void layoutStatusLine();

protected:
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
    static void updatetitle();
    // Prints the implicit main window's text through printout.txt in folder
    // ("pellam" for the menu, "vorlen" for the toolbar) below the temporary folder.
    static void printdocument(const QString& folder);
    void buildControls();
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
    // The file this window opened and how it was stored (encoding, line endings),
    // so that Save writes this document back the same way; empty if none.
    QString m_openedfile;
    TextFormat m_openedformat;
};
