/*
 * Builds the view under test in a temporary folder: SetUp points the program's environment at that
 * folder and writes its settings, MakeView makes the document, frame and view, and the project
 * helpers write a project to disk and load it. CFakeViewer plays the viewer program's side of the
 * shared parameter block on its own thread, polling about once a millisecond, recording commands
 * and data notices and answering queries. Each flag it finds at 1 is handled and then set back to
 * 0. SetUp must run before MakeView, and MakeView before StartFakeViewer, OpenTestProject or
 * AddFace, which all use view.
 */
#include "tests/view/view_fixture.h"

#include "controls/msk_edit.h"
#include "project/export_dlg.h"
#include "project/import_dlg.h"
#include "project/record_conversion.h"
#include "timeline/time_line.h"
#include "view/add_new_dlg.h"
#include "view/folder_tree.h"
#include "view/startup_dlg.h"

#include <QCoreApplication>
#include <QDir>
#include <QLineEdit>
#include <csignal>

using platform::LoadSharedFlag;
using platform::StoreSharedFlag;

// Run starts as soon as m_thread is built and may read the block before the constructor returns.
CFakeViewer::CFakeViewer(PmParamBlock& block)
    : m_block(block)
    , m_thread([this](std::stop_token stop) { Run(stop); })
{
}

CFakeViewer::~CFakeViewer()
{
    // Run checks the token once per pass, so the join waits at most one pass of about 1 ms.
    m_thread.request_stop();
    m_thread.join();
}

// Copies are returned under the lock, so the caller can read them while the thread keeps
// appending.
std::vector<CFakeViewer::Command> CFakeViewer::Commands()
{
    std::lock_guard lock(m_mutex);
    return m_commands;
}

std::vector<std::pair<int32_t, int32_t>> CFakeViewer::Data()
{
    std::lock_guard lock(m_mutex);
    return m_data;
}

void CFakeViewer::ClearRecords()
{
    std::lock_guard lock(m_mutex);
    m_commands.clear();
    m_data.clear();
}

// A later call for the same face replaces the earlier corners.
void CFakeViewer::SetCorners(int32_t faceNo, std::array<int32_t, 8> corners)
{
    std::lock_guard lock(m_mutex);
    m_corners[faceNo] = corners;
}

void CFakeViewer::Run(std::stop_token stop)
{
    while (!stop.stop_requested()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // While playing, the time grows by 1 each pass; otherwise the stored value is written
        // again unchanged.
        if (m_playing)
            StoreSharedFlag(m_block.playTime, time += 1);
        else
            StoreSharedFlag(m_block.playTime, time.load());
        // While hanging, the flags are left set, so the view sees a viewer that never takes its
        // requests, while the play time still moves.
        if (m_hang)
            continue;
        if (LoadSharedFlag(m_block.commandFlag) == 1) {
            Command command { m_block.commandKind, ReadPmText(m_block.commandCells[0]),
                ReadPmText(m_block.commandCells[1]) };
            if (command.kind == kPmCommandSeek) {
                m_playing = false;
                // A seek stops play and takes its time from cell 0.
                time = ReadPmNumber(m_block.commandCells[0]);
            } else if (command.kind == kPmCommandPlay) {
                m_playing = true;
            } else if (command.kind == kPmCommandPause) {
                m_playing = false;
            }
            // The new time is written before the command flag is cleared, so a seek's time is in
            // place once the flag reads 0.
            StoreSharedFlag(m_block.playTime, time.load());
            {
                std::lock_guard lock(m_mutex);
                // The command is recorded before its flag is cleared, so once the flag reads 0 it
                // is in Commands().
                m_commands.push_back(command);
            }
            StoreSharedFlag(m_block.commandFlag, 0);
            // On quit, the process whose id m_endOnQuit holds is sent SIGTERM, if that id is set.
            if (command.kind == kPmCommandQuit && m_endOnQuit)
                kill(m_endOnQuit, SIGTERM);
        }
        if (LoadSharedFlag(m_block.dataFlag) == 1) {
            {
                std::lock_guard lock(m_mutex);
                // Kept as (kind, face number) pairs, the form the edit tests compare against.
                m_data.emplace_back(m_block.dataKind, m_block.dataFaceNo);
            }
            StoreSharedFlag(m_block.dataFlag, 0);
        }
        if (LoadSharedFlag(m_block.queryFlag) == 1) {
            if (m_block.queryKind == kPmQueryWindowRect) {
                // The window rectangle is a fixed answer, written from kPmQueryAnswerCell on.
                const int32_t rect[4] = { 30, 40, 800, 450 };
                for (int cell = 0; cell < 4; ++cell)
                    WritePmNumber(m_block.queryCells[kPmQueryAnswerCell + cell], rect[cell]);
            } else if (m_block.queryKind == kPmQueryGetCorners) {
                std::lock_guard lock(m_mutex);
                // For a face with no corners set, the answer cells keep what they held, and the
                // flag is still cleared.
                const auto found = m_corners.find(ReadPmNumber(m_block.queryCells[0]));
                if (found != m_corners.end())
                    for (int cell = 0; cell < 8; ++cell)
                        WritePmNumber(
                            m_block.queryCells[kPmQueryAnswerCell + cell], found->second[size_t(cell)]);
            }
            StoreSharedFlag(m_block.queryFlag, 0);
        }
        // The project flag is acknowledged without being recorded.
        if (LoadSharedFlag(m_block.projectFlag) != 0)
            StoreSharedFlag(m_block.projectFlag, 0);
    }
}

void ViewFixture::SetUp()
{
    ASSERT_TRUE(temp.IsValid());
    commonEnv = std::make_unique<CScopedEnv>(
        "KALEIDRA_COMMON_APPDATA", temp.FilePath(QStringLiteral("common")).toUtf8());
    documentsEnv = std::make_unique<CScopedEnv>(
        "KALEIDRA_DOCUMENTS_DIR", temp.FilePath(QStringLiteral("docs")).toUtf8());
    registryEnv = std::make_unique<CScopedEnv>(
        "KALEIDRA_REGISTRY_HKCU", temp.FilePath(QStringLiteral("hkcu.ini")).toUtf8());
    // The process id keeps test processes running side by side from sharing instance names.
    suffixEnv = std::make_unique<CScopedEnv>("KALEIDRA_INSTANCE_SUFFIX",
        QByteArray("_viewtest_") + QByteArray::number(QCoreApplication::applicationPid()));
    // The program folder with the skin the build renders: the wait window finds its pictures.
    programEnv = std::make_unique<CScopedEnv>("KALEIDRA_PROGRAM_DIR", QByteArray(KALEIDRA_BIN_DIR));
    temp.MakeFolder(QStringLiteral("work"));
    // The settings must exist before MakeView, since the view reads them when it is set up.
    WriteSettings();
}

void ViewFixture::TearDown()
{
    // The viewer's thread is stopped first, then the frame goes before the document the view was
    // built on.
    viewer.reset();
    frame.reset();
    document.reset();
}

void ViewFixture::WriteSettings(const QString& extra)
{
    // For example, an extra of "Foo=1" ends up as the last line of the SYSTEM section, just before
    // VIEWER.
    const QString ini
        = QStringLiteral("[SYSTEM]\nWorkFolder=%1\nImageDefaultTime=500\n%2\n[VIEWER]\nViewerMode=1\n")
              .arg(temp.FilePath(QStringLiteral("work")), extra);
    temp.WriteFile(QStringLiteral("common/Oxtrel/Kaleidra/SETTING/Kaleidra.ini"), ini.toUtf8());
}

// The old viewer and frame are dropped first, so a second call starts over; a command-line path is
// opened before the frame and view exist.
bool ViewFixture::MakeView(const QString& commandLinePath)
{
    viewer.reset();
    frame.reset();
    document = std::make_unique<CKaleidraDoc>();
    if (!commandLinePath.isEmpty())
        document->OnOpenDocument(commandLinePath);
    frame = std::make_unique<CMainFrame>(nullptr);
    view = new CKaleidraView(*frame, *document);
    frame->SetActiveView(view);
    view->SetCommandHandlers(&handlers);
    // The lambda reads modifiers on each call, so a test can change them after the view is built.
    view->SetModifierSource([this] { return modifiers; });
    const bool setUp = view->OnInitialUpdate();
    // The start-up choice, posted by the set-up, runs once the event loop does.
    QCoreApplication::processEvents();
    return setUp;
}

void ViewFixture::StartFakeViewer()
{
    // The program is a shell that only sleeps, so StartViewer gets a live process while the fake
    // viewer thread answers the block.
    view->Viewer().SetProgram(
        QStringLiteral("/bin/sh"), { QStringLiteral("-c"), QStringLiteral("exec sleep 60") });
    ASSERT_TRUE(view->StartViewer());
    viewer = std::make_unique<CFakeViewer>(Block());
    view->EnableControls(true);
}

void ViewFixture::Reply(int32_t kind, const QStringList& cells)
{
    PmParamBlock& block = Block();
    block.replyKind = kind;
    // Cells past the given list are written empty; for example, two cells given leave every later
    // reply cell blank.
    for (int cell = 0; cell < kPmReplyCells; ++cell)
        WritePmText(block.replyCells[cell], cell < cells.size() ? cells[cell] : QString());
    StoreSharedFlag(block.replyFlag, 1);
    // The poll is called directly, so the reply is handled before Reply returns, with no wait for
    // a timer.
    view->OnViewerPoll();
}

void ViewFixture::OpenTestProject(int32_t projectTime)
{
    const QString work = temp.FilePath(QStringLiteral("work"));
    const QString xml = work + QStringLiteral("/Show/Show.xml");
    // The Channel_1 folder is made before the project is created and loaded.
    ASSERT_TRUE(MakeFolderPath(work + QStringLiteral("/Show/Channel_1")));
    CProjectFolderStore store;
    ASSERT_TRUE(store.CreateProject(xml, work, projectTime));
    ASSERT_TRUE(view->LoadProject(xml, work));
    // AddFace writes faces to the store only while ProjectOpen is set.
    document->ProjectOpen = 1;
    document->SetProjectFilePath(xml);
}

void ViewFixture::OpenTestProjectWithViewer(int32_t projectTime)
{
    ASSERT_TRUE(MakeView());
    // The viewer is running before the project opens, so the opening's commands and notices reach
    // the fake viewer.
    StartFakeViewer();
    OpenTestProject(projectTime);
}

namespace {

// The export or import dialog with its paths as the browse buttons leave them, and OK.
int FillIn(CPackagePathDlg& dialog, const std::vector<std::pair<int, QString>>& paths)
{
    // The paths are set as the browse buttons would set them, then accept() fixes the result that
    // is returned.
    dialog.show();
    for (const auto& [id, path] : paths)
        dialog.ItemAs<QLineEdit>(id)->setText(path);
    dialog.accept();
    dialog.hide();
    return dialog.result();
}

} // namespace

void ViewFixture::AnswerProjectDialogs(const QString& folder, const QString& name)
{
    // folder and name are held by reference, so the caller's strings must still exist whenever a
    // dialog runs.
    view->SetModalRunner([this, &folder, &name](QDialog& dialog) {
        if (auto* addNew = qobject_cast<CAddNewDlg*>(&dialog)) {
            addNew->show();
            addNew->FolderEdit()->setText(folder);
            addNew->NameEdit()->setText(name);
            addNew->OnBnClickedOk();
            addNew->hide();
            return addNew->result();
        }
        if (auto* startup = qobject_cast<CStartupDlg*>(&dialog)) {
            startup->show();
            startup->OnNewProject();
            return startup->result();
        }
        // packageAnswers is read when a dialog comes, so a test may fill it in after this call.
        const PackageAnswers& paths = packageAnswers;
        if (auto* exporter = qobject_cast<CExportDlg*>(&dialog))
            return FillIn(*exporter,
                { { CExportDlg::IDC_FOLDER, paths.exportFolder },
                    { CExportDlg::IDC_PROJECT, paths.exportProject } });
        if (auto* importer = qobject_cast<CImportDlg*>(&dialog))
            return FillIn(*importer,
                { { CImportDlg::IDC_PACKAGE, paths.importPackage },
                    { CImportDlg::IDC_PROJECT_FOLDER, paths.importProjects },
                    { CImportDlg::IDC_DATA_FOLDER, paths.importData } });
        // Any other dialog fails the test and is rejected.
        ADD_FAILURE() << "an unexpected dialog";
        return int(QDialog::Rejected);
    });
}

// The corners come as x,y pairs: {0,0,100,0,100,100,0,100} gives X = {0,100,100,0} and Y =
// {0,0,100,100}. One picture item is added to the timeline as well, and to the files when a
// project is open.
void ViewFixture::AddFace(int32_t faceNo, std::array<int32_t, 8> corners, int32_t itemStart, int32_t itemTime)
{
    tagTL_FACE_DATA face;
    face.Channel = 1;
    face.No = faceNo;
    face.Status = 1;
    for (int corner = 0; corner < 4; ++corner) {
        face.X[size_t(corner)] = corners[size_t(2 * corner)];
        face.Y[size_t(corner)] = corners[size_t(2 * corner + 1)];
    }
    ASSERT_GT(view->TimeLine()->AddFaceRecord(face), 0);
    tagTL_FACE_ITEM_DATA item;
    item.Channel = 1;
    item.FaceNo = faceNo;
    item.Start = itemStart;
    item.PlayTime = itemTime;
    item.Mode = tagTL_FACE_ITEM_DATA::MODE_IMAGE;
    ASSERT_TRUE(view->TimeLine()->AddItemRecord(item));
    if (document->ProjectOpen) {
        CProjectFolderStore& store = document->GetProjectStore(1);
        ItemXmlRecord entry;
        // The face's folder must exist before the store writes the face and its item.
        ASSERT_TRUE(MakeFolderPath(store.FaceFolderPath(faceNo)));
        ASSERT_TRUE(store.AddFace(ToFaceXmlRecord(face)));
        ASSERT_TRUE(ToItemXmlRecord(item, entry));
        ASSERT_TRUE(store.SetItem(faceNo, entry));
    }
}
