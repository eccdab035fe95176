// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/mainwin.h"

#include "base/Controls.h"
#include "base/ImplicitInstance.h"
#include "commands/MenuBar1.h"
#include "engine/view/FramePacer.h"
#include "editor/PictureCanvas.h"
#include "editor/Pictures.h"
#include "undo/UndoableEditField.h"

#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QLayout>
#include <QMenuBar>
#include <QPointer>
#include <QTimer>

#ifdef __GLIBC__
#include <malloc.h>
#endif

QString mainwin::currentfile;

namespace {
// The main window that was active last; see mainwin::lastActive.
QPointer<mainwin> workedIn;

struct CanvasDesign {
    int left;
    const QPixmap& (*picture)();
    const char* command; // tooltip and accessible name
};
const CanvasDesign canvasDesigns[9] = {
    {20, iconew, "New Window"}, {64, icoopen, "Open"},   {115, icosave, "Save"},
    {159, icosaveas, "Save As"}, {227, icoprint, "Print"}, {288, icoundo, "Undo"},
    {332, icoeditredo, "Redo"}, {392, icofind, "Find"},   {436, icofindreplace, "Replace"},
};
} // namespace

using Controls::makeLabel;

mainwin::mainwin(QWidget* parent) : UndoWindow_Debug(0, parent) // 0: no undo limit
{
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("mainwin"));
    new FramePacer(this);   // a burst of changes paints once a frame, not once each
    setMenuBar(MenuBar1::instance().createMenuBar(this));
    setWindowTitle(QStringLiteral("Vorlen Text Editor"));
    // Close button only; the window keeps its design size.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                   | Qt::CustomizeWindowHint);

    buildControls();
    setUpView();
    registerMenuHandlers();
    recoveryWatch();
    bindFindNextKey();
    editarea_Open(m_editarea);
}

mainwin::~mainwin()
{
#ifdef __GLIBC__
    // The text and its history are freed after this, with the window's children.
    // The C library keeps freed memory for later use; after a big document that
    // is as much as the document took, which nobody needs, so it is handed back
    // once the window is gone.
    if (QCoreApplication* app = QCoreApplication::instance())
        QTimer::singleShot(0, app, [] { malloc_trim(0); });
#endif
}

mainwin* mainwin::lastActive()
{
    if (workedIn && workedIn->isVisible())
        return workedIn;
    return ImplicitInstance<mainwin>::get();
}

void mainwin::becomeToolTarget()
{
    workedIn = this;
}

void mainwin::changeEvent(QEvent* event)
{
    // A tool window taking the focus leaves this the window its tools act on.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        workedIn = this;
    UndoWindow_Debug::changeEvent(event);
}

void mainwin::buildControls()
{
    auto* client = new QWidget(this);
    client->setObjectName(QStringLiteral("client"));
    client->setFixedSize(840, 558);
    setCentralWidget(client);
    layout()->setSizeConstraint(QLayout::SetFixedSize);

    m_editarea = new UndoableEditField(client);
    m_editarea->setObjectName(QStringLiteral("editarea"));
    m_editarea->setGeometry(20, 54, 800, 459);
    m_editarea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_editarea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_editarea->setTabChangesFocus(true); // Tab is not a character here
    m_editarea->setAccessibleName(QStringLiteral("Text"));
    connect(m_editarea, &UndoableEditField::Modified, this,
            [this](std::shared_ptr<UndoableAction> action) { editarea_Modified(m_editarea, action); });
    connect(m_editarea, &StyledEditField::unrecordedChange, this,
            [this](int position) { editarea_UnrecordedChange(position); });
    connect(m_editarea, &StyledEditField::textChangedAt, this, [this](int position, int, int) {
        m_columns.textChanged(position);
        // An edit made by another cursor can report the caret's move before the
        // change itself, so the column shown may have come from what was just dropped.
        if (m_statusShown && position < m_editarea->SelStart())
            editarea_SelChange(m_editarea);
    });
    connect(m_editarea, &StyledEditField::cursorPositionChanged, this,
            [this] { editarea_SelChange(m_editarea); });
    // A selection collapsing onto its end (Right, Next) moves the start the labels
    // show without moving the caret, so the caret alone would leave them behind.
    connect(m_editarea, &StyledEditField::selectionChanged, this,
            [this] { editarea_SelChange(m_editarea); });
    m_editarea->KeyDown = [this](const QString& key) { return editarea_KeyDown(m_editarea, key); };

    m_Linenumber = makeLabel(client, "Linenumber", "Line: 0", QRect(20, 526, 83, 20));
    m_colnumber = makeLabel(client, "colnumber", "Col: 0", QRect(115, 526, 100, 20));
    m_inslabel = makeLabel(client, "inslabel", "INS", QRect(209, 526, 50, 20));
    m_tablabel = makeLabel(client, "tablabel", "TAB Width:", QRect(271, 526, 100, 20));

    m_Popuptab = new QComboBox(client);
    m_Popuptab->setObjectName(QStringLiteral("Popuptab"));
    m_Popuptab->setGeometry(351, 526, 80, 28);
    for (int width = 4; width <= 14; ++width)
        m_Popuptab->addItem(QString::number(width));
    m_Popuptab->setCurrentIndex(0);
    // Screen readers announce the popup with its label, not as a bare "4".
    m_tablabel->setBuddy(m_Popuptab);
    m_Popuptab->setAccessibleName(m_tablabel->text());
    m_statusLayout.setSingleShot(true);
    connect(&m_statusLayout, &QTimer::timeout, this, &mainwin::layoutStatusLine);
    layoutStatusLine();

    for (int i = 0; i < 9; ++i) {
        const CanvasDesign& design = canvasDesigns[i];
        auto* canvas = new PictureCanvas(client);
        canvas->setObjectName(QStringLiteral("Canvas%1").arg(i + 1));
        canvas->setBackdrop(design.picture());
        canvas->setGeometry(design.left, 10, 32, 32);
        canvas->setToolTip(QString::fromLatin1(design.command));
        canvas->setAccessibleName(QString::fromLatin1(design.command));
        const int number = i + 1;
        canvas->MouseDown = [this, number, canvas](int x, int y) {
            return CanvasMouseDown(number, canvas, x, y);
        };
        canvas->MouseEnter = [this, number, canvas] { CanvasMouseEnter(number, canvas); };
        m_canvases[i] = canvas;
    }

    setTabOrder(m_editarea, m_Popuptab);
    m_editarea->setFocus();
}

void mainwin::registerMenuHandlers()
{
    registerMenuHandler(QStringLiteral("FileOpen"), [this](int) { return _FileOpen_Action(); });
    registerMenuHandler(QStringLiteral("FileSave"), [this](int) { return _FileSave_Action(); });
    registerMenuHandler(QStringLiteral("FileQuit"), [this](int) { return _FileQuit_Action(); });
    registerMenuHandler(QStringLiteral("FileSaveAs"),
                        [this](int) { return _FileSaveAs_Action(); });
    registerMenuHandler(QStringLiteral("EditFindReplace"),
                        [this](int index) { return _EditFindReplace_Action(index); });
    registerMenuHandler(QStringLiteral("EditFind"),
                        [this](int index) { return _EditFind_Action(index); });
    registerMenuHandler(QStringLiteral("EditGotoLine"),
                        [this](int index) { return _EditGotoLine_Action(index); });
    registerMenuHandler(QStringLiteral("Fileprint"), [this](int) { return _Fileprint_Action(); });
    registerMenuHandler(QStringLiteral("shortdate"), [this](int) { return _shortdate_Action(); });
    registerMenuHandler(QStringLiteral("longdate"), [this](int) { return _longdate_Action(); });
    registerMenuHandler(QStringLiteral("inserttime"),
                        [this](int) { return _inserttime_Action(); });
    registerMenuHandler(QStringLiteral("toolslowercase"),
                        [this](int) { return _toolslowercase_Action(); });
    registerMenuHandler(QStringLiteral("toolsuppercae"),
                        [this](int) { return _toolsuppercae_Action(); });
    registerMenuHandler(QStringLiteral("toolscapitalize"),
                        [this](int) { return _toolscapitalize_Action(); });
    registerMenuHandler(QStringLiteral("statmenu"), [this](int) { return _statmenu_Action(); });
    registerMenuHandler(QStringLiteral("AboutAbout"),
                        [this](int) { return _AboutAbout_Action(); });
}

PictureCanvas* mainwin::Canvas(int number) const
{
    return number >= 1 && number <= 9 ? m_canvases[number - 1] : nullptr;
}

void mainwin::editarea_Open(StyledEditField*)
{
}
