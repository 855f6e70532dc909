#include "core/kaleidra_app.h"

#include "core/context_menu_manager.h"
#include "core/instance_handover.h"
#include "core/language_data.h"
#include "core/main_frame.h"
#include "core/message_box.h"
#include "core/message_catalog.h"
#include "core/skin_font.h"
#include "core/skin_ini.h"
#include "platform/dialog_service.h"
#include "platform/paths.h"
#include "platform/single_instance.h"
#include "platform/termination_signals.h"

#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QScreen>
#include <clocale>

Q_LOGGING_CATEGORY(lcKaleidraStart, "kaleidra.start")

namespace {

CKaleidraApp* g_app = nullptr;

} // namespace

CKaleidraApp* KaleidraApp()
{
    return g_app;
}

std::vector<tagCKD_DISPLAY_DEVICE> AttachedDisplayDevices(std::span<const tagCKD_DISPLAY_DEVICE> devices)
{
    std::vector<tagCKD_DISPLAY_DEVICE> attached;
    for (const tagCKD_DISPLAY_DEVICE& device :
        devices.first(std::min<size_t>(devices.size(), kMaxDisplayDevices))) {
        if (device.StateFlags & DISPLAY_DEVICE_ATTACHED_TO_DESKTOP)
            attached.push_back(device);
    }
    return attached;
}

CKaleidraApp::CKaleidraApp()
    : m_contextMenus(std::make_unique<CContextMenuManager>())
{
    Q_ASSERT(!g_app);
    g_app = this;
    SetKaleidraMessageBoxHandler(
        [this](const QString& text, unsigned type) { return DoMessageBox(text, type); });
}

CKaleidraApp::~CKaleidraApp()
{
    // The frame and document go before the services they use.
    m_mainFrame.reset();
    m_document.reset();
    if (g_app == this) {
        g_app = nullptr;
        SetKaleidraMessageBoxHandler({});
    }
}

void CKaleidraApp::SetDocumentTemplate(CSingleDocTemplate docTemplate)
{
    m_docTemplate = std::move(docTemplate);
}

QString CKaleidraApp::GetModuleFileTitle()
{
    return platform::FileNameOf(QCoreApplication::applicationFilePath());
}

bool CKaleidraApp::InitInstance(const QStringList& arguments)
{
    std::setlocale(LC_ALL, "");

    const EditorInstanceNames names = MakeEditorInstanceNames(GetModuleFileTitle());
    // Without the block a second start only raises the running editor; nothing is reported.
    m_bootParam
        = static_cast<BootParamBlock*>(m_bootParamMemory.Create(sizeof(BootParamBlock), names.bootBlock));
    // Something another user left under the block's name: every editor of this user finds the
    // block in the private runtime folder instead.
    if (!m_bootParamMemory.Obstacle().isEmpty())
        qCWarning(lcKaleidraStart).noquote()
            << "the shared block" << names.bootBlock
            << "cannot lie under its name:" << m_bootParamMemory.Obstacle()
            << (m_bootParam ? QStringLiteral("; it lies in %1 instead").arg(m_bootParamMemory.BlockFile())
                            : QString());

    m_instance = std::make_unique<platform::CSingleInstance>(names.lock, names.server);
    const platform::CSingleInstance::LockResult lock = m_instance->TryLock();
    // The lock lies in the user's private folder: only the user's own running editor holds it.
    // Started at the same moment as this one (a file manager opening several files), it may not
    // listen yet: the hand-over waits for it, and this start becomes the editor when it ends.
    if (lock == platform::CSingleInstance::LockResult::AlreadyHeld) {
        const SecondStartWait wait = HandOverWhenAnswered(names.server, m_bootParamMemory, arguments,
            QDir::currentPath(), m_secondStartWaitMs,
            [this] { return m_instance->TryLock() == platform::CSingleInstance::LockResult::Acquired; });
        if (!wait.lockTaken)
            return EndSecondStart(wait.result, arguments);
    } else if (lock == platform::CSingleInstance::LockResult::Failed) {
        // A lock that could not be taken does not mean that no other editor runs: this start
        // ends, and says why.
        RefuseStart(QStringLiteral("the editor cannot start: ") + m_instance->LockProblem(),
            QStringLiteral("Kaleidra Pro を起動できませんでした。\n%1").arg(m_instance->LockProblem()));
        return false;
    }

    m_skin = std::make_unique<CSkinIni>();
    m_skin->Load();
    m_language = std::make_unique<CLanguageData>();
    m_language->Load();
    m_messages = std::make_unique<CMessageCatalog>();
    m_messages->Load();

    InstallJapaneseFontSubstitutes();
    PreLoadState();
    EnumDisplayDevices();

    if (!ProcessShellCommand(arguments))
        return false;
    m_mainFrame->show();

    // A logout or a stop request closes the editor as its window's close does, asking first; the
    // close runs once the signal's handler has returned.
    m_terminationSignals = std::make_unique<platform::CTerminationSignals>();
    QObject::connect(m_terminationSignals.get(), &platform::CTerminationSignals::TerminationRequested,
        m_mainFrame.get(), &CMainFrame::OnTerminationSignal, Qt::QueuedConnection);

    // Second starts find the editor only once its window is there.
    QObject::connect(m_instance.get(), &platform::CSingleInstance::MessageReceived, m_mainFrame.get(),
        &CMainFrame::OnInstanceMessage);
    // Without the socket the editor still runs, but second starts cannot reach it: say so.
    if (!m_instance->Listen())
        qCWarning(lcKaleidraStart).noquote()
            << "second starts cannot reach this editor:" << m_instance->ListenError();
    return true;
}

bool CKaleidraApp::EndSecondStart(const SecondStartResult& result, const QStringList& arguments)
{
    const QString problem = SecondStartProblem(result, arguments, m_secondStartWaitMs);
    if (problem.isEmpty()) {
        m_secondStart = true;
        return false;
    }
    const char* cause = !result.foundRunningInstance ? "no editor of this user answered"
        : result.handOver == BootParamWrite::Pending
        ? "the running editor did not take the path handed over before"
        : result.handOver == BootParamWrite::TooLong ? "the path is too long to hand over"
                                                     : "the hand-over block cannot be mapped";
    RefuseStart(QStringLiteral("a second start handed nothing over: %1 (waited %2 ms)%3")
                    .arg(QLatin1String(cause))
                    .arg(m_secondStartWaitMs)
                    .arg(arguments.isEmpty() ? QString() : QStringLiteral(": ") + arguments.front()),
        problem);
    return false;
}

void CKaleidraApp::RefuseStart(const QString& logText, const QString& boxText)
{
    // A file manager or the desktop throws the error output away: the box is what the user sees.
    qCCritical(lcKaleidraStart).noquote() << logText;
    DoMessageBox(boxText, platform::MB_OK | platform::MB_ICONERROR);
}

bool CKaleidraApp::ProcessShellCommand(const QStringList& arguments)
{
    if (!m_docTemplate.createDocument || !m_docTemplate.createView)
        return false;
    m_document = m_docTemplate.createDocument();
    if (!m_document)
        return false;
    // The document knows the path before the view's first update, which opens it.
    if (!arguments.isEmpty() && !m_document->OnOpenDocument(arguments.front()))
        return false;
    m_mainFrame = std::make_unique<CMainFrame>(&m_bootParamMemory);
    m_mainFrame->SetDocument(m_document.get());
    m_mainFrame->OnCreate();
    QWidget* view = m_docTemplate.createView(*m_mainFrame, *m_document);
    if (!view)
        return false;
    m_mainFrame->SetActiveView(view);
    return true;
}

void CKaleidraApp::PreLoadState()
{
    m_contextMenus->AddMenu(EditPopupMenuName(), EditPopupMenuEntries());
}

int CKaleidraApp::ExitInstance()
{
    m_terminationSignals.reset();
    m_mainFrame.reset();
    m_document.reset();
    m_skin.reset();
    m_language.reset();
    m_messages.reset();
    m_instance.reset();
    return 0;
}

std::vector<tagCKD_DISPLAY_DEVICE> ListDisplayDevices()
{
    std::vector<tagCKD_DISPLAY_DEVICE> devices;
    const QScreen* primary = QGuiApplication::primaryScreen();
    for (const QScreen* screen : QGuiApplication::screens()) {
        tagCKD_DISPLAY_DEVICE device;
        device.DeviceName = screen->name();
        device.DeviceString = screen->model();
        // Every screen Qt reports is part of the desktop.
        device.StateFlags
            = DISPLAY_DEVICE_ATTACHED_TO_DESKTOP | (screen == primary ? DISPLAY_DEVICE_PRIMARY_DEVICE : 0);
        device.Geometry = screen->geometry();
        devices.push_back(device);
    }
    return AttachedDisplayDevices(devices);
}

void CKaleidraApp::EnumDisplayDevices()
{
    m_displayDevices = ListDisplayDevices();
}

QString CKaleidraApp::GetDisplayDeviceName(int n) const
{
    if (n < 1 || n > int(m_displayDevices.size()))
        return {};
    return m_displayDevices[size_t(n - 1)].DeviceName;
}

int CKaleidraApp::DoMessageBox(const QString& text, unsigned type, unsigned /*helpId*/)
{
    const QString caption = QString::fromUtf16(kKaleidraCaption);
    const QString previousName = std::exchange(m_appName, caption);
    const int answer = platform::DialogService().MessageBox(text, caption, type);
    m_appName = previousName;
    return answer;
}

void CKaleidraApp::UpdateFontScales(const QScreen* screen)
{
    if (!screen) {
        SetFontScales(1.0, 1.0);
        return;
    }
    SetFontScales(screen->logicalDotsPerInchX() / 96.0, screen->logicalDotsPerInchY() / 96.0);
}

void CKaleidraApp::SetFontScales(double x, double y)
{
    m_fontScaleX = x > 0.0 ? x : 1.0;
    m_fontScaleY = y;
}
