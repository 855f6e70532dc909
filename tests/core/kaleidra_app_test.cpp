/*
 * Tests CKaleidraApp start-up and its services: message-box captions, the display list, font
 * scales, loading language, message and skin files, opening the start file, registering the edit
 * menu, and passing a second start's file to the running editor. Boxes go to whatever dialog
 * service is installed, either CNameRecordingDialogs or the scripted fixture, so the tests read
 * back each request. CTestTemplate supplies documents that record the path they were asked to
 * open. CIsolatedInstance points the program, temp and runtime folders and the instance suffix at
 * a private temp folder, so lock, socket and shared-block names are unique to each test.
 * CSilentLockHolder takes the editor's lock from a separate shell process.
 */
#include "core/context_menu_manager.h"
#include "core/kaleidra_app.h"
#include "tests/core/qstring_printer.h"

#include "core/instance_handover.h"
#include "core/language_data.h"
#include "core/main_frame.h"
#include "core/message_box.h"
#include "core/message_catalog.h"
#include "core/skin_ini.h"
#include "platform/dialog_service.h"
#include "platform/single_instance.h"
#include "tests/fixtures/scoped_env.h"
#include "tests/fixtures/scripted_dialog_service.h"
#include "tests/fixtures/temp_folder.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QUuid>

#include <QGuiApplication>
#include <QScreen>
#include <gtest/gtest.h>

namespace {

// Records the application name at the moment a box is shown.
class CNameRecordingDialogs final : public platform::CDialogService {
public:
    // Installs itself as the global dialog service for its lifetime; the destructor sets nullptr
    // rather than any earlier service, so an outer recorder is not restored when an inner one
    // ends.
    CNameRecordingDialogs() { platform::SetDialogService(this); }
    ~CNameRecordingDialogs() override { platform::SetDialogService(nullptr); }
    int MessageBox(const QString& text, const QString& caption, unsigned type) override
    {
        // AppName is read during the call, which is how the caption test sees the name the
        // application uses while a box is open. Every box answers IDYES, whatever its type, so an
        // MB_OK box also returns IDYES.
        shown.push_back({ text, caption, type, KaleidraApp()->AppName() });
        return platform::IDYES;
    }
    // File, folder and colour pickers all answer as cancelled by returning an empty optional.
    std::optional<QString> OpenFileName(const QString&, const QString&, const QString&, QString*) override
    {
        return {};
    }
    std::optional<QString> SaveFileName(const QString&, const QString&, const QString&, QString*) override
    {
        return {};
    }
    std::optional<QString> FolderName(const QString&, const QString&) override { return {}; }
    std::optional<uint32_t> Colour(uint32_t) override { return {}; }

    struct Box {
        QString text, caption;
        unsigned type;
        QString appNameWhileShown;
    };
    std::vector<Box> shown;
};

} // namespace

// AppName is "Kaleidra" before and after the boxes, but "Kaleidra Pro" while each is shown, for
// both the member DoMessageBox and the free KaleidraMessageBox.
TEST(KaleidraApp, MessageBoxesCarryTheProductCaption)
{
    CKaleidraApp app;
    CNameRecordingDialogs dialogs;
    EXPECT_EQ(app.AppName(), QStringLiteral("Kaleidra"));
    EXPECT_EQ(app.DoMessageBox(QStringLiteral("質問"), platform::MB_YESNO), platform::IDYES);
    EXPECT_EQ(KaleidraMessageBox(QStringLiteral("二つ目"), platform::MB_OK), platform::IDYES);
    ASSERT_EQ(dialogs.shown.size(), 2u);
    for (const auto& box : dialogs.shown) {
        EXPECT_EQ(box.caption, QStringLiteral("Kaleidra Pro"));
        EXPECT_EQ(box.appNameWhileShown, QStringLiteral("Kaleidra Pro"));
    }
    EXPECT_EQ(dialogs.shown[0].type, unsigned(platform::MB_YESNO));
    EXPECT_EQ(app.AppName(), QStringLiteral("Kaleidra"));
}

// No CKaleidraApp exists here, yet the free function still uses the product caption.
TEST(KaleidraApp, MessageBoxWithoutApplicationObjectHasTheCaptionToo)
{
    CScriptedDialogService dialogs;
    dialogs.AnswerMessageBox(platform::IDOK);
    EXPECT_EQ(KaleidraMessageBox(QStringLiteral("text"), platform::MB_OK), platform::IDOK);
    ASSERT_EQ(dialogs.Requests().size(), 1u);
    EXPECT_EQ(dialogs.Requests().front().caption, QStringLiteral("Kaleidra Pro"));
}

// Display indices count from 1. Before EnumDisplayDevices fills the list, index 1 gives an empty
// name; afterwards 0, negative values and count + 1 still give an empty name.
TEST(KaleidraApp, DisplayListCountsAttachedDisplaysFromOne)
{
    CKaleidraApp app;
    EXPECT_EQ(app.GetDisplayDeviceName(1), QString());
    app.EnumDisplayDevices();
    const auto screens = QGuiApplication::screens();
    ASSERT_EQ(app.DisplayDevices().size(), size_t(screens.size()));
    EXPECT_EQ(app.GetDisplayDeviceName(1), screens.front()->name());
    EXPECT_EQ(app.GetDisplayDeviceName(0), QString());
    EXPECT_EQ(app.GetDisplayDeviceName(int(screens.size()) + 1), QString());
    EXPECT_EQ(app.GetDisplayDeviceName(-1), QString());
}

// Only the first 100 entries are considered, and every index with i % 3 == 1 is not attached. Of
// 0..99, the 33 indices 1, 4, …, 97 are dropped, leaving 67, the last being 99.
TEST(KaleidraApp, OnlyAttachedDisplaysOfTheFirstHundredAreListed)
{
    std::vector<tagCKD_DISPLAY_DEVICE> devices(150);
    for (size_t i = 0; i < devices.size(); ++i) {
        devices[i].DeviceName = QString::number(i);
        devices[i].StateFlags = i % 3 == 1 ? 0 : DISPLAY_DEVICE_ATTACHED_TO_DESKTOP;
    }
    const auto attached = AttachedDisplayDevices(devices);
    ASSERT_FALSE(attached.empty());
    EXPECT_EQ(attached[0].DeviceName, QStringLiteral("0"));
    EXPECT_EQ(attached[1].DeviceName, QStringLiteral("2"));
    EXPECT_EQ(attached.back().DeviceName, QStringLiteral("99"));
    EXPECT_EQ(attached.size(), 67u);
}

// Each axis keeps a positive value and falls back to 1.0 for zero or a negative value.
// UpdateFontScales(nullptr) resets to 1.0, and a screen gives its logical DPI over 96, for example
// 120 DPI gives 1.25.
TEST(KaleidraApp, FontScales)
{
    CKaleidraApp app;
    EXPECT_EQ(app.FontScaleX(), 1.0);
    EXPECT_EQ(app.FontScaleY(), 1.0);
    const struct {
        double x, y, expectedX, expectedY;
    } cases[] = { { 1.25, 1.5, 1.25, 1.5 }, { 0.0, 2.0, 1.0, 2.0 }, { -1.0, 1.0, 1.0, 1.0 } };
    for (const auto& c : cases) {
        app.SetFontScales(c.x, c.y);
        EXPECT_EQ(app.FontScaleX(), c.expectedX);
        EXPECT_EQ(app.FontScaleY(), c.expectedY);
    }
    app.UpdateFontScales(nullptr);
    EXPECT_EQ(app.FontScaleX(), 1.0);
    const QScreen* screen = QGuiApplication::primaryScreen();
    app.UpdateFontScales(screen);
    EXPECT_DOUBLE_EQ(app.FontScaleX(), screen->logicalDotsPerInchX() / 96.0);
}

namespace {

// A document template whose document remembers the file it was asked to open.
struct CTestTemplate {
    // Holds the path from the latest OnOpenDocument; openSucceeds decides what that call returns.
    QString openedPath;
    bool openSucceeds = true;

    class CTestDocument final : public CDocument {
    public:
        // The document keeps a reference to its template, so each test declares the template
        // before the app, which destroys the app first.
        explicit CTestDocument(CTestTemplate& owner)
            : m_owner(owner)
        {
        }
        bool OnOpenDocument(const QString& path) override
        {
            m_owner.openedPath = path;
            return m_owner.openSucceeds;
        }
        bool SaveModified() override { return true; }
        bool HasUnsavedChanges() const override { return false; }
        void CloseWithoutQuestion() override { }

    private:
        CTestTemplate& m_owner;
    };

    // The document factory captures this, so the CTestTemplate must outlive the template handed to
    // the app; the view is a bare QWidget.
    CSingleDocTemplate Make()
    {
        return { [this] { return std::make_unique<CTestDocument>(*this); },
            [](CMainFrame&, CDocument&) -> QWidget* { return new QWidget; } };
    }
};

// Every name the editor uses for finding itself is unique to the test.
struct CIsolatedInstance {
    CTempFolder folder;
    // Members are built in declaration order, so folder exists before the others use its path. The
    // suffix is the first 12 hex digits of a fresh UUID.
    CScopedEnv suffix { "KALEIDRA_INSTANCE_SUFFIX",
        "-app-" + QUuid::createUuid().toString(QUuid::Id128).left(12).toLatin1() };
    CScopedEnv programFolder { "KALEIDRA_PROGRAM_DIR", folder.Path().toUtf8() };
    CScopedEnv tempFolder { "TMPDIR", folder.MakeFolder(QStringLiteral("tmp")).toUtf8() };
    CScopedEnv runtimeFolder { "XDG_RUNTIME_DIR", PrivateFolder(folder, QStringLiteral("runtime")).toUtf8() };

    // The runtime folder is made readable, writable and searchable by its owner only.
    static QString PrivateFolder(const CTempFolder& folder, const QString& name)
    {
        const QString path = folder.MakeFolder(name);
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }
};

} // namespace

TEST(KaleidraApp, FirstStartLoadsTheServicesShowsTheFrameAndTakesHandOvers)
{
    CIsolatedInstance isolated;
    // These files land in the folder that KALEIDRA_PROGRAM_DIR names, where InitInstance loads
    // them.
    isolated.folder.WriteFile(
        QStringLiteral("Language.dat"), QByteArray("[FILE_MENU]\nFILE_MENU_FILE=File\n"));
    isolated.folder.WriteFile(QStringLiteral("Message.dat"), QByteArray("[MESSAGE]\nMSG_001=Where?\n"));
    isolated.folder.WriteFile(
        QStringLiteral("Skin/Skin.ini"), QByteArray("[COMMON_COLOR]\nCOLOR_TEXT=1,2,3\n"));
    CTestTemplate docTemplate;
    CKaleidraApp app;
    app.SetDocumentTemplate(docTemplate.Make());
    ASSERT_TRUE(app.InitInstance({ QStringLiteral("/shows/first.kdp") }));

    EXPECT_FALSE(app.IsSecondStart());
    EXPECT_EQ(app.Language()->GetFileMenuFile(), QStringLiteral("File"));
    // Message index 0 reads the MSG_001 entry.
    EXPECT_EQ(app.Messages()->GetMessage(0), QStringLiteral("Where?"));
    // The "1,2,3" value in the skin file becomes Rgb(1, 2, 3).
    EXPECT_EQ(app.Skin()->GetColor(CSkinIni::COLOR_TEXT), platform::Rgb(1, 2, 3));
    EXPECT_EQ(docTemplate.openedPath, QStringLiteral("/shows/first.kdp"));
    ASSERT_NE(app.MainFrame(), nullptr);
    EXPECT_TRUE(app.MainFrame()->isVisible());
    EXPECT_EQ(app.MainFrame()->windowTitle(), QStringLiteral("Kaleidra Pro"));
    EXPECT_FALSE(app.DisplayDevices().empty());

    // A second start reaches this editor's frame through its socket and the shared block.
    const EditorInstanceNames names = MakeEditorInstanceNames(CKaleidraApp::GetModuleFileTitle());
    // The test acts as the second start within this process: it creates the shared block under the
    // running editor's name, then hands over the relative "next.kdp" together with "/shows" as its
    // folder.
    CMemMapped secondStartBlock;
    auto* block
        = static_cast<BootParamBlock*>(secondStartBlock.Create(sizeof(BootParamBlock), names.bootBlock));
    ASSERT_NE(block, nullptr);
    const SecondStartResult result
        = HandOverToRunningInstance(names.server, secondStartBlock, { "next.kdp" }, "/shows");
    EXPECT_TRUE(result.foundRunningInstance);
    // The hand-over arrives through the event loop, so events are pumped until the frame has a
    // path or 5 s pass.
    const QDeadlineTimer deadline(5000);
    while (app.MainFrame()->LastHandedOverPath().isEmpty() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // The relative name is joined to the sender's folder: "/shows" + "next.kdp" gives
    // "/shows/next.kdp".
    EXPECT_EQ(app.MainFrame()->LastHandedOverPath(), QStringLiteral("/shows/next.kdp"));
    // After the hand-over is taken, the block's flag is back to free.
    EXPECT_EQ(block->flag, kBootParamFree);

    // ExitInstance returns 0 and drops the skin and the main frame.
    EXPECT_EQ(app.ExitInstance(), 0);
    EXPECT_EQ(app.Skin(), nullptr);
    EXPECT_EQ(app.MainFrame(), nullptr);
}

TEST(KaleidraApp, StartFailsWhenTheDocumentCannotOpenTheGivenFile)
{
    CIsolatedInstance isolated;
    CTestTemplate docTemplate;
    docTemplate.openSucceeds = false;
    CKaleidraApp app;
    app.SetDocumentTemplate(docTemplate.Make());
    // A document that fails to open makes the whole start fail, without counting as a second
    // start.
    EXPECT_FALSE(app.InitInstance({ QStringLiteral("/missing.kdp") }));
    EXPECT_FALSE(app.IsSecondStart());
    EXPECT_EQ(app.ExitInstance(), 0);
}

// The editor registers its edit pop-up menu ("編集": cut, copy, paste) at start.
TEST(KaleidraApp, TheEditPopUpMenuIsRegisteredAtStart)
{
    CIsolatedInstance isolated;
    CTestTemplate docTemplate;
    CKaleidraApp app;
    app.SetDocumentTemplate(docTemplate.Make());
    // The menu does not exist until InitInstance, which here runs without a start file.
    EXPECT_FALSE(app.ContextMenuManager().HasMenu(QStringLiteral("編集")));
    ASSERT_TRUE(app.InitInstance({}));
    const auto entries = app.ContextMenuManager().MenuEntries(QStringLiteral("編集"));
    ASSERT_EQ(entries.size(), 3u);
    // Each entry's text carries its accelerator after a tab.
    EXPECT_EQ(entries[0].text, QStringLiteral("切り取り(&T)\tCtrl+X"));
    EXPECT_EQ(entries[0].commandId, ID_EDIT_CUT);
    EXPECT_EQ(entries[1].text, QStringLiteral("コピー(&C)\tCtrl+C"));
    EXPECT_EQ(entries[1].commandId, ID_EDIT_COPY);
    EXPECT_EQ(entries[2].text, QStringLiteral("貼り付け(&P)\tCtrl+V"));
    EXPECT_EQ(entries[2].commandId, ID_EDIT_PASTE);
    app.ExitInstance();
}

namespace {

// Global because a Qt message handler is a plain function pointer with no context.
QStringList g_warnings;

void RecordWarnings(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    // Only warnings are kept; debug and info output is ignored.
    if (type == QtWarningMsg)
        g_warnings << message;
}

} // namespace

// An editor that cannot listen for second starts still runs, but says so.
TEST(KaleidraApp, AFailingListenIsReported)
{
    CIsolatedInstance isolated;
    const EditorInstanceNames names = MakeEditorInstanceNames(CKaleidraApp::GetModuleFileTitle());
    // A folder where the socket must go: it can be neither replaced nor listened on.
    isolated.folder.MakeFolder(QStringLiteral("runtime/") + names.server + QStringLiteral("/in-the-way"));
    CTestTemplate docTemplate;
    CKaleidraApp app;
    app.SetDocumentTemplate(docTemplate.Make());
    g_warnings.clear();
    // The handler is active only around InitInstance and is restored before the assertions, so no
    // other output is captured.
    const QtMessageHandler previous = qInstallMessageHandler(RecordWarnings);
    const bool started = app.InitInstance({});
    qInstallMessageHandler(previous);
    EXPECT_TRUE(started);
    // Exactly one warning is expected, naming the server that could not listen.
    ASSERT_EQ(g_warnings.size(), 1) << g_warnings.join('\n').toStdString();
    EXPECT_TRUE(g_warnings.front().contains(QStringLiteral("second starts cannot reach this editor")));
    EXPECT_TRUE(g_warnings.front().contains(names.server));
    app.ExitInstance();
}

// A start that cannot take its lock (something else lies at its name) says why in a box, under
// the product's caption, as well as on the error output: the desktop that started it shows no
// error output.
TEST(KaleidraApp, ALockThatCannotBeTakenIsToldInABox)
{
    CIsolatedInstance isolated;
    const EditorInstanceNames names = MakeEditorInstanceNames(CKaleidraApp::GetModuleFileTitle());
    // A folder sits at the lock file's path in the runtime folder, so the lock file cannot be
    // taken.
    isolated.folder.MakeFolder(QStringLiteral("runtime/") + names.lock + QStringLiteral(".lock"));
    CScriptedDialogService dialogs;
    dialogs.AnswerMessageBox(platform::IDOK);
    CTestTemplate docTemplate;
    CKaleidraApp app;
    app.SetDocumentTemplate(docTemplate.Make());

    // The start fails with a single box: the caption is the product name, and the text starts with
    // the fixed sentence and includes the reason, "a folder".
    EXPECT_FALSE(app.InitInstance({ QStringLiteral("/shows/a.kdp") }));
    EXPECT_FALSE(app.IsSecondStart());
    ASSERT_EQ(dialogs.Requests().size(), 1u);
    EXPECT_EQ(dialogs.Requests()[0].caption, QStringLiteral("Kaleidra Pro"));
    EXPECT_TRUE(
        dialogs.Requests()[0].text.startsWith(QStringLiteral("Kaleidra Pro を起動できませんでした。")));
    EXPECT_TRUE(dialogs.Requests()[0].text.contains(QStringLiteral("a folder")))
        << dialogs.Requests()[0].text.toStdString();
    // No frame is created when the lock fails.
    EXPECT_EQ(app.MainFrame(), nullptr);
    app.ExitInstance();
}

namespace {

// Another process of the user that holds the editor's lock and never answers, as an editor that
// hangs while it starts; it lets go when `holdMs` has passed (0: never, until it is ended).
class CSilentLockHolder {
public:
    explicit CSilentLockHolder(int holdMs)
    {
        const EditorInstanceNames names = MakeEditorInstanceNames(CKaleidraApp::GetModuleFileTitle());
        const std::optional<QString> lock = platform::CSingleInstance::LockFilePath(names.lock);
        EXPECT_TRUE(lock.has_value());
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        // The lock path arrives as $0. The shell opens it in append mode on descriptor 9, takes an
        // exclusive flock, prints "held", then becomes sleep, for holdMs / 1000 seconds (1000
        // gives "sleep 1") or 300 seconds when holdMs is 0.
        m_process.start(QStringLiteral("sh"),
            { QStringLiteral("-c"),
                QStringLiteral("exec 9>>\"$0\" && flock -x 9 && echo held && exec sleep %1")
                    .arg(holdMs > 0 ? QString::number(holdMs / 1000.0) : QStringLiteral("300")),
                lock.value_or(QString()) });
        // Reads the merged output until "held" appears, 30 s pass, or the shell exits.
        QByteArray said;
        const QDeadlineTimer deadline(30000);
        while (
            !said.contains("held") && !deadline.hasExpired() && m_process.state() != QProcess::NotRunning) {
            m_process.waitForReadyRead(50);
            said += m_process.readAll();
        }
        // Stays false when the shell ended or timed out before taking the lock.
        m_holding = said.contains("held");
    }
    ~CSilentLockHolder()
    {
        // Killing the process closes descriptor 9, which releases the flock.
        m_process.kill();
        m_process.waitForFinished(10000);
    }
    bool Holding() const { return m_holding; }

private:
    QProcess m_process;
    bool m_holding = false;
};

} // namespace

// Started at the same moment as another start of the editor, a start finds the lock held by an
// editor that does not listen yet: it waits. When the other never answers, the wait ends with
// the reason in a box; when the other ends meanwhile, this start is the editor.
TEST(KaleidraApp, ASecondStartWaitsForTheEditorHoldingTheLock)
{
    {
        SCOPED_TRACE("the holder never answers");
        CIsolatedInstance isolated;
        const CSilentLockHolder holder(0);
        ASSERT_TRUE(holder.Holding());
        CScriptedDialogService dialogs;
        dialogs.AnswerMessageBox(platform::IDOK);
        CTestTemplate docTemplate;
        CKaleidraApp app;
        app.SetDocumentTemplate(docTemplate.Make());
        // With a 500 ms wait and a holder that never lets go, InitInstance fails after at least
        // 500 ms. Its single box names the start file and the fixed unanswered-editor text.
        app.SetSecondStartWait(500);
        QElapsedTimer elapsed;
        elapsed.start();
        EXPECT_FALSE(app.InitInstance({ QStringLiteral("/shows/b.kdp") }));
        EXPECT_GE(elapsed.elapsed(), 500);
        EXPECT_FALSE(app.IsSecondStart()) << "nothing was handed over";
        ASSERT_EQ(dialogs.Requests().size(), 1u);
        EXPECT_TRUE(dialogs.Requests()[0].text.contains(QStringLiteral("/shows/b.kdp")));
        EXPECT_TRUE(dialogs.Requests()[0].text.contains(QStringLiteral("応答しませんでした")))
            << dialogs.Requests()[0].text.toStdString();
        app.ExitInstance();
    }
    {
        SCOPED_TRACE("the holder ends");
        CIsolatedInstance isolated;
        // The holder lets go after 1 s, well inside the 60 s wait, so this start takes the lock
        // and opens b.kdp itself instead of handing it over.
        const CSilentLockHolder holder(1000);
        ASSERT_TRUE(holder.Holding());
        CTestTemplate docTemplate;
        CKaleidraApp app;
        app.SetDocumentTemplate(docTemplate.Make());
        app.SetSecondStartWait(60000);
        ASSERT_TRUE(app.InitInstance({ QStringLiteral("/shows/b.kdp") }));
        EXPECT_FALSE(app.IsSecondStart());
        EXPECT_EQ(docTemplate.openedPath, QStringLiteral("/shows/b.kdp"));
        ASSERT_NE(app.MainFrame(), nullptr);
        EXPECT_TRUE(app.MainFrame()->isVisible());
        app.ExitInstance();
    }
}
