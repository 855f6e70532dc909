// The built editor on a desktop (a virtual display with a window manager), its project's work copy
// removed under it, driven with the display's own keys as a user does: the addition and the save
// that follow are refused with a box each, nothing of the work copy is made again, and the
// project file keeps every byte. (What the boxes say is checked where the view runs in the test,
// with the same writes: tests/view/failed_writes_test.cpp.)
#include "core/instance_handover.h"
#include "platform/mem_mapped.h"
#include "project/project_folder_store.h"
#include "project/record_conversion.h"
#include "project/zip_file.h"
#include "tests/e2e/show_fixture.h"
#include "tests/fixtures/scoped_env.h"
#include "tests/fixtures/temp_folder.h"
#include "view/folder_tree.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QThread>
#include <QUuid>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/wait.h>

namespace {

QByteArray Bytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The visible windows whose name matches the pattern (a regular expression), as xdotool finds them.
QStringList FindWindows(const QString& pattern)
{
    QString output;
    XdoTool({ QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"), pattern },
        &output);
    return output.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// The processes the process started (its children), read from the system.
QList<pid_t> Children(pid_t pid)
{
    QList<pid_t> children;
    const QString tasks = QStringLiteral("/proc/%1/task").arg(pid);
    for (const QString& task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QByteArray listed = Bytes(tasks + QLatin1Char('/') + task + QStringLiteral("/children"));
        for (const QByteArray& child : listed.split(' ')) {
            if (!child.trimmed().isEmpty())
                children << pid_t(child.trimmed().toInt());
        }
    }
    return children;
}

bool IsRunning(pid_t pid)
{
    return ::kill(pid, 0) == 0 && !Bytes(QStringLiteral("/proc/%1/stat").arg(pid)).contains(") Z ");
}

} // namespace

class EditorFailedWriteX11 : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (qgetenv("QT_QPA_PLATFORM") != "xcb")
            GTEST_SKIP() << "runs on a virtual display of its own with a window manager";
        const QString suffix
            = QStringLiteral("-failedwrite-") + QUuid::createUuid().toString(QUuid::Id128).left(12);
        m_environment = QProcessEnvironment::systemEnvironment();
        m_environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        m_environment.insert(QStringLiteral("KALEIDRA_INSTANCE_SUFFIX"), suffix);
        m_environment.insert(
            QStringLiteral("KALEIDRA_COMMON_APPDATA"), m_temp.MakeFolder(QStringLiteral("common")));
        m_temp.WriteFile(QStringLiteral("common/Oxtrel/Kaleidra/SETTING/Kaleidra.ini"),
            QStringLiteral("[SYSTEM]\nWorkFolder=%1\nImageDefaultTime=500\n[VIEWER]\nViewerMode=0\n"
                           "ResoMode=0\nProjectorDisplayNo=1\n")
                .arg(m_temp.MakeFolder(QStringLiteral("work")))
                .toUtf8());
        m_environment.insert(
            QStringLiteral("KALEIDRA_DOCUMENTS_DIR"), m_temp.MakeFolder(QStringLiteral("documents")));
        m_environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_temp.MakeFolder(QStringLiteral("config")));
        m_environment.insert(
            QStringLiteral("KALEIDRA_REGISTRY_HKCU"), m_temp.FilePath(QStringLiteral("hkcu.ini")));
        m_environment.insert(
            QStringLiteral("KALEIDRA_REGISTRY_HKLM"), m_temp.FilePath(QStringLiteral("hklm.ini")));
        const QString runtime = m_temp.MakeFolder(QStringLiteral("runtime"));
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        m_environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        m_environment.insert(QStringLiteral("TMPDIR"), m_temp.MakeFolder(QStringLiteral("tmp")));
        const CScopedEnv instanceSuffix("KALEIDRA_INSTANCE_SUFFIX", suffix.toUtf8());
        m_bootBlock = MakeEditorInstanceNames(QStringLiteral("Kaleidra")).bootBlock;
        MakeProjectFile();
    }

    void TearDown() override
    {
        EndEditor();
        if (!m_bootBlock.isEmpty()) {
            // A block the editor could not take down goes with its last holder.
            CMemMapped block;
            block.Create(sizeof(BootParamBlock), m_bootBlock);
        }
    }

    // "Show": four faces of five pictures each, packed into its project file.
    void MakeProjectFile()
    {
        const QString build = m_temp.MakeFolder(QStringLiteral("build"));
        ASSERT_TRUE(MakeFolderPath(build + QStringLiteral("/Show/Channel_1")));
        CProjectFolderStore store;
        store.SetFolder(build);
        ASSERT_TRUE(store.CreateProject(build + QStringLiteral("/Show/Show.xml"), build, 18000));
        ASSERT_TRUE(store.OpenProject(build + QStringLiteral("/Show/Show.xml"), 1));
        for (int32_t faceNo = 1; faceNo <= 4; ++faceNo) {
            tagTL_FACE_DATA face;
            face.Channel = 1;
            face.No = faceNo;
            face.Status = 1;
            face.X = { 100, 400, 400, 100 };
            face.Y = { 100, 100, 300, 300 };
            ASSERT_TRUE(MakeFolderPath(store.FaceFolderPath(faceNo)));
            ASSERT_TRUE(store.AddFace(ToFaceXmlRecord(face)));
            for (int32_t position = 0; position < 5; ++position) {
                tagTL_FACE_ITEM_DATA item;
                item.Channel = 1;
                item.FaceNo = faceNo;
                item.Start = position * 600;
                item.PlayTime = 500;
                item.Mode = tagTL_FACE_ITEM_DATA::MODE_IMAGE;
                ItemXmlRecord entry;
                ASSERT_TRUE(ToItemXmlRecord(item, entry));
                ASSERT_TRUE(store.SetItem(faceNo, entry));
            }
        }
        m_projectFile = m_temp.MakeFolder(QStringLiteral("shows")) + QStringLiteral("/Show.kdp");
        CZipFile zip;
        ASSERT_TRUE(zip.Zip(build + QStringLiteral("/Show"), m_projectFile)) << zip.ErrorText().toStdString();
    }

    void StartEditor()
    {
        m_editor.setProcessEnvironment(m_environment);
        m_editor.setWorkingDirectory(m_temp.Path());
        m_editor.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_editor.start(QStringLiteral(KALEIDRA_EDITOR_PROGRAM), { m_projectFile });
        ASSERT_TRUE(m_editor.waitForStarted(10000));
    }

    // Waits for the condition, letting this program's own events run meanwhile.
    static bool WaitFor(const std::function<bool()>& condition, int timeoutMs)
    {
        const QDeadlineTimer deadline(timeoutMs);
        while (!deadline.hasExpired()) {
            if (condition())
                return true;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            QThread::msleep(20);
        }
        return condition();
    }

    // Presses the keys in the window, as a user's hand does.
    static bool Press(const QString& window, const QString& keys)
    {
        return XdoTool({ QStringLiteral("windowactivate"), QStringLiteral("--sync"), window })
            && XdoTool({ QStringLiteral("key"), QStringLiteral("--clearmodifiers"), keys });
    }

    // Presses the keys in the main window and waits for the box they bring up (a new window with
    // the editor's caption), which is closed with Enter as a user closes it. False when no box
    // came or it did not go.
    bool BoxAfter(const QString& keys)
    {
        const QStringList before = FindWindows(QStringLiteral("^Kaleidra Pro$"));
        if (!Press(m_mainWindow, keys))
            return false;
        QString box;
        const bool shown = WaitFor(
            [&] {
                for (const QString& window : FindWindows(QStringLiteral("^Kaleidra Pro$"))) {
                    if (!before.contains(window))
                        box = window;
                }
                return !box.isEmpty();
            },
            30000);
        if (!shown)
            return false;
        // The box is modal: the editor takes no other input until it is closed.
        Press(box, QStringLiteral("Return"));
        return WaitFor([&] { return !FindWindows(QStringLiteral("^Kaleidra Pro$")).contains(box); }, 10000);
    }

    void EndEditor()
    {
        if (m_editor.state() == QProcess::NotRunning)
            return;
        const pid_t pid = pid_t(m_editor.processId());
        const QList<pid_t> children = Children(pid);
        // The first request asks, the second ends the editor at once.
        ::kill(pid, SIGTERM);
        QThread::msleep(300);
        ::kill(pid, SIGTERM);
        if (!m_editor.waitForFinished(20000)) {
            m_editor.kill();
            m_editor.waitForFinished(5000);
        }
        // The viewer ends when its editor has gone; one that does not is ended here.
        for (const pid_t child : children) {
            if (!WaitFor([child] { return !IsRunning(child); }, 10000))
                ::kill(child, SIGKILL);
        }
    }

    CTempFolder m_temp;
    QProcessEnvironment m_environment;
    QString m_bootBlock;
    QString m_projectFile;
    QString m_mainWindow;
    QProcess m_editor;
};

TEST_F(EditorFailedWriteX11, AWorkCopyRemovedUnderTheEditorIsNotMadeAgainNorSavedOverTheProjectFile)
{
    const QByteArray saved = Bytes(m_projectFile);
    StartEditor();
    const QString workCopy = m_temp.FilePath(QStringLiteral("work/Show"));
    ASSERT_TRUE(WaitFor(
        [&] {
            const QStringList windows = FindWindows(QStringLiteral("^Kaleidra Pro - Show$"));
            if (!windows.isEmpty())
                m_mainWindow = windows.first();
            return !m_mainWindow.isEmpty() && QFileInfo::exists(workCopy + QStringLiteral("/Show.xml"));
        },
        60000))
        << "the editor opened the project given to it";

    // A cleaner of temporary files takes the work copy away.
    ASSERT_TRUE(DeleteFolderTree(workCopy));

    // Add face: refused with a box; nothing of the tree is made again.
    ASSERT_TRUE(BoxAfter(QStringLiteral("ctrl+a"))) << "Add face is refused with a box";
    EXPECT_FALSE(QFileInfo::exists(workCopy)) << "nothing of the work copy is made again";
    // Save: refused with a box; the project file is not replaced by what is left.
    ASSERT_TRUE(BoxAfter(QStringLiteral("ctrl+s"))) << "Save is refused with a box";
    EXPECT_EQ(Bytes(m_projectFile), saved) << "the project file keeps every byte";
    EXPECT_FALSE(QFileInfo::exists(workCopy));
    EXPECT_EQ(QDir(QFileInfo(m_projectFile).path()).entryList(QDir::Files | QDir::Hidden),
        QStringList { QStringLiteral("Show.kdp") })
        << "no temporary file stays beside it";
    EXPECT_EQ(m_editor.state(), QProcess::Running);
}
