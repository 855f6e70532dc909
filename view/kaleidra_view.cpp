/*
 * The editor's main view: its constructor takes the skin, language and messages from the
 * application object or makes its own, builds the fonts, the two timers, the command handlers and
 * the edit mirror of channel 1's store. OnInitialUpdate then reads the settings file, places the
 * windows, creates the wait window and child windows, maps the viewer's shared block and queues
 * the start-up choice. Every modal window is counted through CModalGuard, and a project path
 * handed over by a second start waits in m_pendingHandOver until the count drops to zero. The time
 * fields never show or return a negative time.
 */
#include "view/kaleidra_view.h"

#include "controls/gdi_button.h"
#include "controls/gdi_scroll_bar.h"
#include "controls/gdi_slider_ctrl.h"
#include "controls/msk_edit.h"
#include "core/kaleidra_app.h"
#include "core/language_data.h"
#include "core/long_work.h"
#include "core/main_frame.h"
#include "core/message_box.h"
#include "core/message_catalog.h"
#include "core/skin_font.h"
#include "core/skin_ini.h"
#include "core/wait_dlg.h"
#include "itempanel/setting_dlg.h"
#include "platform/dialog_service.h"
#include "platform/known_folders.h"
#include "platform/paths.h"
#include "timeline/time_line.h"
#include "view/kaleidra_doc.h"
#include "view/view_commands.h"
#include "view/view_records.h"
#include "view/work_copy_removal.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMenuBar>
#include <QScreen>
#include <QTimer>

namespace {

// Message numbers looked up in the message catalog for the failures of the first update.
enum : int {
    kMsgSettingsUnreadable = 34,
    kMsgSharedMemory = 35,
    kMsgNotFound = 36,
    kMsgPictureUnreadable = 122,
};

} // namespace

// Counts one more modal window; while the count is above zero, a handed-over project path is only
// kept.
CKaleidraView::CModalGuard::CModalGuard(CKaleidraView& view)
    : m_view(view)
{
    ++m_view.m_modalCount;
}

CKaleidraView::CModalGuard::~CModalGuard()
{
    // Only the last guard to end opens the kept path, and through the queue, so the path is never
    // opened inside the handler of the window that held it back.
    if (--m_view.m_modalCount == 0 && !m_view.m_pendingHandOver.isEmpty()) {
        // Opened once the window that held it back is gone, outside of its handler.
        QMetaObject::invokeMethod(
            &m_view, [view = &m_view] { view->OpenPendingHandOver(); }, Qt::QueuedConnection);
    }
}

CKaleidraView::CKaleidraView(CMainFrame& frame, CKaleidraDoc& document)
    : QWidget(&frame)
    , m_frame(frame)
    , m_document(document)
{
    // An object of its own is made only for what the application object lacks at this point;
    // Skin(), Language() and Messages() then pick the application's one when it has it.
    CKaleidraApp* app = KaleidraApp();
    if (!app || !app->Skin())
        m_ownSkin = std::make_unique<CSkinIni>();
    if (!app || !app->Language())
        m_ownLanguage = std::make_unique<CLanguageData>();
    if (!app || !app->Messages())
        m_ownMessages = std::make_unique<CMessageCatalog>();

    // The comma runs UpdateFontScales for the frame's screen before FontScaleX is read; with no
    // application object the scale is 1.0.
    const double fontScaleX = app ? (app->UpdateFontScales(frame.screen()), app->FontScaleX()) : 1.0;
    // With no screen the fonts are made for 96 dots per inch.
    const double dpi = frame.screen() ? frame.screen()->logicalDotsPerInchX() : 96.0;
    const CSkinIni& skin = Skin();
    const CSkinIni::Font fonts[4] = { CSkinIni::kGetCommonTitleFont, CSkinIni::kGetCommonCaptionFont,
        CSkinIni::kGetCommonControlFont, CSkinIni::kGetCommonButtonTitleFont };
    for (size_t index = 0; index < m_fonts.size(); ++index)
        m_fonts[index]
            = MakeSkinFont(skin.GetFontFace(fonts[index]), skin.GetFontSize(fonts[index]), fontScaleX, dpi);

    // The channel starts with no block; MapViewerChannel replaces it once the shared block is
    // mapped.
    m_channel = std::make_unique<CViewerChannel>(nullptr, m_viewer);
    m_playTimer = new QTimer(this);
    m_playTimer->setTimerType(Qt::PreciseTimer);
    m_playTimer->setInterval(kTimerMs);
    connect(m_playTimer, &QTimer::timeout, this, &CKaleidraView::OnPlayClock);
    m_pollTimer = new QTimer(this);
    m_pollTimer->setTimerType(Qt::PreciseTimer);
    m_pollTimer->setInterval(kTimerMs);
    connect(m_pollTimer, &QTimer::timeout, this, &CKaleidraView::OnViewerPoll);
    // Held as a function so that the Shift check of the first update reads the modifiers through
    // it.
    m_modifiers = [] { return QGuiApplication::queryKeyboardModifiers(); };
    // The view's own handlers stay owned here, so SetCommandHandlers can return to them after a
    // replacement is cleared.
    m_ownHandlers = MakeOwnCommandHandlers(*this);
    m_handlers = m_ownHandlers.get();
    // The mirror edits channel 1's store and sets the document's Modified flag through the
    // reference it is given.
    m_mirror = std::make_unique<CEditMirror>(document.GetProjectStore(1), m_undo, document.Modified,
        Messages(), static_cast<CEditMirrorHost&>(*this));
    m_workCopyRemoval = std::make_unique<CWorkCopyRemoval>();
    document.SetView(this);
    connect(&frame, &CMainFrame::ProjectPathHandedOver, this, &CKaleidraView::OpenHandedOverProject);
    // A projector connected or switched off while the editor runs: its display number names the
    // display attached now. (A screen that goes is still being taken down when this is told.)
    for (auto signal : { &QGuiApplication::screenAdded, &QGuiApplication::screenRemoved,
             &QGuiApplication::primaryScreenChanged })
        connect(qGuiApp, signal, this, &CKaleidraView::FollowDisplays, Qt::QueuedConnection);
}

// The order matters: the link and the removal stop first, then the timers, then the document and
// the time line stop reaching the view, and only then the panel and the wait window go.
CKaleidraView::~CKaleidraView()
{
    // The link's threads are joined while everything they reach still stands.
    m_remoteLink.reset();
    // A removal of a work copy still running stops between two entries; what it leaves goes with
    // the next removal in that work folder.
    m_workCopyRemoval.reset();
    m_pollTimer->stop();
    m_playTimer->stop();
    // After this the document's closing question can no longer reach a view being destroyed.
    m_document.SetView(nullptr);
    if (m_timeLine) {
        m_timeLine->SetOwner(nullptr);
        m_timeLine->SetItemPanel(nullptr);
    }
    delete m_itemPanel;
    delete m_waitDlg;
}

const CSkinIni& CKaleidraView::Skin() const
{
    const CKaleidraApp* app = KaleidraApp();
    return app && app->Skin() ? *app->Skin() : *m_ownSkin;
}

const CLanguageData& CKaleidraView::Language() const
{
    const CKaleidraApp* app = KaleidraApp();
    return app && app->Language() ? *app->Language() : *m_ownLanguage;
}

CMessageCatalog& CKaleidraView::Messages() const
{
    const CKaleidraApp* app = KaleidraApp();
    return app && app->Messages() ? *app->Messages() : *m_ownMessages;
}

// The guard keeps a handed-over project waiting while the message box is up.
int CKaleidraView::ShowMessage(const QString& text, unsigned type)
{
    CModalGuard modal(*this);
    return KaleidraMessageBox(text, type);
}

void CKaleidraView::SetCommandHandlers(CViewCommandHandlers* handlers)
{
    // Null brings back the view's own handlers.
    m_handlers = handlers ? handlers : m_ownHandlers.get();
}

int CKaleidraView::RunModal(QDialog& dialog)
{
    CModalGuard modal(*this);
    m_modalDialogs.push_back(&dialog);
    // A set runner takes the place of exec; the dialog is listed meanwhile so that
    // CloseModalWindows can reach it.
    const int result = m_modalRunner ? m_modalRunner(dialog) : dialog.exec();
    std::erase(m_modalDialogs, &dialog);
    return result;
}

void CKaleidraView::CloseModalWindows()
{
    // Each dialog's own loop returns as if it was cancelled.
    for (const QPointer<QDialog>& dialog : std::vector<QPointer<QDialog>>(m_modalDialogs)) {
        if (dialog)
            dialog->reject();
    }
}

QMenuBar* CKaleidraView::MenuBar() const
{
    return m_frame.menuBar();
}

// ---- First update ----------------------------------------------------------------------------------

bool CKaleidraView::OnInitialUpdate()
{
    m_frame.setWindowTitle(QString::fromUtf16(kKaleidraCaption));

    QString error;
    // A settings file that cannot be read ends the first update with the message and the reader's
    // reason below it.
    if (!m_document.ReadIniSettings(error)) {
        ShowMessage(QStringLiteral("%1\n\n%2").arg(Messages().GetMessage(kMsgSettingsUnreadable), error),
            platform::MB_OK | platform::MB_ICONERROR);
        return false;
    }

    // Holding Shift at start-up ignores the stored window positions.
    const bool shiftHeld = m_modifiers().testFlag(Qt::ShiftModifier);
    PlaceWindows(!shiftHeld && LoadWindowPositions());

    m_waitDlg = new CWaitDlg(&m_frame);
    const QString pictureFailure = Messages().GetMessage(kMsgPictureUnreadable);
    // The text shown when the wait picture cannot be read is handed over with the skin folder.
    m_waitDlg->LoadImage(m_document.GetSkinFolder(), &pictureFailure);

    CreateChildWindows();
    EnableControls(false);

    // Without the viewer's shared block the first update fails.
    if (!MapViewerChannel()) {
        ShowMessage(Messages().GetMessage(kMsgSharedMemory), platform::MB_OK | platform::MB_ICONERROR);
        return false;
    }
    // The viewer learns its display and resolution mode through the block just mapped.
    m_channel->WriteDisplayName(ProjectorDisplayName(m_document.ProjectorDisplayNo));
    m_channel->WriteResoMode(m_document.ResoMode);

    LoadHistory();
    m_defaultFolder = CKaleidraDoc::GetDocumentsFolder();
    // The default folder becomes that of the last history entry: "/home/u/p/a.kpj" gives
    // "/home/u/p". A slash at index 0 or none keeps the documents folder.
    if (!History().isEmpty()) {
        const QString last = History().back();
        const qsizetype slash = last.lastIndexOf(QLatin1Char('/'));
        if (slash > 0)
            m_defaultFolder = last.left(slash);
    }
    // A folder that does not exist yet is created, parents included.
    if (!m_defaultFolder.isEmpty() && !QFileInfo(m_defaultFolder).isDir())
        QDir().mkpath(m_defaultFolder);

    m_initialised = true;
    if (m_timeLine)
        m_timeLine->setFocus();
    RecalcLayout();
    m_frame.OnViewReady();

    // The start-up choice comes once the editor runs: while its dialog is up, the editor already
    // takes a second start's path (opened when the dialog has closed) and a request to end.
    QMetaObject::invokeMethod(
        this,
        [this] {
            bool projectOpened = false;
            RunStartupChoice(projectOpened);
            // Auto play starts only when the start-up choice actually opened a project and the
            // setting asks for it.
            if (projectOpened && m_document.AutoPlayMode == 1)
                AutoPlay();
        },
        Qt::QueuedConnection);
    return true;
}

bool CKaleidraView::MapViewerChannel()
{
    // Null when the document could not map the block.
    auto* block
        = static_cast<PmParamBlock*>(m_document.MapViewerChannel(sizeof(PmParamBlock), PmParamBlockName()));
    // Another user may have left something under the block's name: the block then lies in the
    // user's private runtime folder, and the viewer is told where.
    const CMemMapped& memory = m_document.ViewerChannelMemory();
    // An obstacle is logged whether or not the block could be mapped elsewhere; the "instead" part
    // appears only when it was.
    if (!memory.Obstacle().isEmpty()) {
        const QString where
            = block ? QStringLiteral("; it lies in %1 instead").arg(memory.BlockFile()) : QString();
        qWarning("Kaleidra: the viewer's shared block %s cannot lie under its name: %s%s",
            qUtf8Printable(PmParamBlockName()), qUtf8Printable(memory.Obstacle()), qUtf8Printable(where));
    }
    m_viewer.SetBlockFile(memory.BlockFile());
    // The channel is replaced even with a null block; the return value tells the caller.
    m_channel = std::make_unique<CViewerChannel>(block, m_viewer);
    return block != nullptr;
}

void CKaleidraView::RunStartupChoice(bool& projectOpened)
{
    projectOpened = false;
    // A path named on the command line is opened directly, and the start-up dialog is skipped.
    const QString path = m_document.GetOpenedPath();
    if (!path.isEmpty()) {
        projectOpened = OpenExistingProject(path);
        return;
    }
    if (!m_handlers)
        return;
    QString recent;
    int choice = 0;
    {
        // The guard covers only the dialog, so a path handed over meanwhile is opened after it
        // closes, through the queue.
        CModalGuard modal(*this);
        choice = m_handlers->RunStartupDialog(History(), recent);
    }
    // 1 is a new project, 2 the open dialog (no path given), 3 the recent project the dialog
    // chose; any other choice opens nothing.
    switch (choice) {
    case 1:
        projectOpened = m_handlers->NewProject();
        break;
    case 2:
        projectOpened = m_handlers->OpenProject(nullptr);
        break;
    case 3:
        projectOpened = OpenExistingProject(recent);
        break;
    default:
        break;
    }
}

bool CKaleidraView::OpenExistingProject(const QString& path)
{
    // A missing file is reported with its path and opens nothing.
    if (!QFileInfo(path).isFile()) {
        ShowMessage(
            Messages().FormatMessage(kMsgNotFound, { path }), platform::MB_OK | platform::MB_ICONWARNING);
        return false;
    }
    return m_handlers && m_handlers->OpenProject(&path);
}

// ---- Second starts ---------------------------------------------------------------------------------

void CKaleidraView::OpenHandedOverProject(const QString& path)
{
    // A later hand-over replaces one still waiting, so only the newest path is opened.
    m_pendingHandOver = path;
    if (!IsModalOpen())
        OpenPendingHandOver();
}

void CKaleidraView::OpenPendingHandOver()
{
    // A modal window, a busy view or no path leaves the path waiting; the last modal guard to end
    // tries again.
    if (IsModalOpen() || IsBusy() || m_pendingHandOver.isEmpty())
        return;
    // The path is taken before it is opened, and the guard around the open keeps any path handed
    // over during it waiting.
    const QString path = std::exchange(m_pendingHandOver, QString());
    if (m_handlers) {
        CModalGuard modal(*this);
        m_handlers->OpenProjectFile(path);
    }
}

// ---- Time fields ---------------------------------------------------------------------------------

namespace {

void SetTime(CMskEdit* edit, int64_t time)
{
    if (!edit)
        return;
    // A time before IN shows as 0, never as a negative time.
    edit->SetWindowTime(std::max<int64_t>(time, 0));
    edit->update();
}

int32_t GetTime(const CMskEdit* edit)
{
    // The field's time is clamped to 0 through INT32_MAX; no field gives 0.
    return edit ? int32_t(std::clamp<int64_t>(edit->GetWindowTime(), 0, INT32_MAX)) : 0;
}

} // namespace

int32_t CKaleidraView::NowTime() const
{
    return GetTime(m_nowTimeEdit);
}

void CKaleidraView::SetNowTime(int64_t time)
{
    SetTime(m_nowTimeEdit, time);
}

int32_t CKaleidraView::PlayTime() const
{
    return GetTime(m_playTimeEdit);
}

void CKaleidraView::SetPlayTime(int64_t time)
{
    SetTime(m_playTimeEdit, time);
}

int32_t CKaleidraView::ProjectTime() const
{
    return GetTime(m_projectTimeEdit);
}

void CKaleidraView::SetProjectTimeField(int64_t time)
{
    SetTime(m_projectTimeEdit, time);
}

// ---- Wait window ----------------------------------------------------------------------------------

void CKaleidraView::ShowWaitPicture(int picture)
{
    if (!m_waitDlg)
        return;
    // The picture is set every time; the window is shown and painted at once only when it was
    // hidden.
    m_waitDlg->SetShownPicture(picture);
    if (!m_waitDlg->isVisible()) {
        m_waitDlg->show();
        m_waitDlg->repaint();
    }
}

void CKaleidraView::HideWaitWindow()
{
    if (m_waitDlg && m_waitDlg->isVisible())
        m_waitDlg->hide();
}

void CKaleidraView::OnTlWaitBegin()
{
    ShowWaitPicture(CWaitDlg::kWaitPicture);
    m_timeLineWaiting = true;
    BeginLongAction();
}

void CKaleidraView::OnTlWaitEnd()
{
    HideWaitWindow();
    m_timeLineWaiting = false;
    EndLongActionWhenDone();
}

void CKaleidraView::BeginLongAction()
{
    // One scope at a time: a second begin keeps the scope already open.
    if (!m_longAction)
        m_longAction = std::make_unique<CLongWorkScope>();
}

void CKaleidraView::EndLongActionWhenDone()
{
    // The scope ends only when the time line no longer waits and the mirror has no group open;
    // whichever of the two finishes last ends it.
    if (!m_timeLineWaiting && !(m_mirror && m_mirror->IsGroupOpen()))
        m_longAction.reset();
}

void CKaleidraView::FocusTimeLine()
{
    // Focus goes to the time line only while it exists and is enabled.
    if (m_timeLine && m_timeLine->isEnabled())
        m_timeLine->setFocus();
}
