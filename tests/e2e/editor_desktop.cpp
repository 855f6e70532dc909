/*
 * Gives each desktop test a unique instance suffix and an environment whose settings, registry
 * files, documents, config, runtime and temp folders all sit in the test's temporary tree, then
 * builds and zips a sample project for it. StartEditor launches the built editor on that project
 * with that environment. EndEditor stops it, then waits on or kills the children read from /proc
 * while it still ran. FindWindows walks the X window tree, and tests poll it through WaitFor until
 * named windows appear. TearDown always ends the editor, then releases shared blocks under the
 * same suffix and runtime folder once SetUp got past its skip.
 */
#include "tests/e2e/editor_desktop.h"

#include "project/project_folder_store.h"
#include "project/record_conversion.h"
#include "project/zip_file.h"
#include "tests/e2e/show_fixture.h"
#include "tests/fixtures/editor_end.h"
#include "tests/fixtures/scoped_env.h"
#include "tests/fixtures/x_test_client.h"
#include "view/folder_tree.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QThread>
#include <QUuid>
#include <csignal>
#include <cstdlib>
#include <vector>

QByteArray FileBytes(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened yields an empty array, so a /proc entry that has vanished reads
    // as no data rather than as an error.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

namespace {

// A window property as text; empty when the window has none (or has gone).
QString WindowText(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property, xcb_atom_t type)
{
    // Reads from offset 0 at most 1024 32-bit units (4096 bytes) without deleting the property, so
    // a longer name is cut there.
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, property, type, 0, 1024), nullptr);
    // A failed request, such as for a window destroyed after it was listed, gives no reply. A
    // missing property still replies, with length zero, and so also ends as empty text.
    if (!reply)
        return {};
    const QString text = QString::fromUtf8(
        static_cast<const char*>(xcb_get_property_value(reply)), xcb_get_property_value_length(reply));
    std::free(reply);
    return text;
}

} // namespace

QStringList FindWindows(const QString& pattern)
{
    // Read from the display directly: xdotool matches WM_NAME alone, which Qt leaves empty for a
    // window without a title of its own (the wait window, named only in _NET_WM_NAME), and it
    // stops with an X error and no output when a window goes while it walks the tree, which
    // would read as "none". A window that goes meanwhile is passed over here.
    CXTestClient client;
    if (!client.IsConnected())
        return {};
    xcb_connection_t* connection = client.connection();
    const xcb_atom_t netName = client.Atom("_NET_WM_NAME");
    const xcb_atom_t utf8 = client.Atom("UTF8_STRING");
    const QRegularExpression wanted(pattern);
    QStringList found;
    // Depth-first walk with an explicit stack from the root. Children are queued before the window
    // itself is checked, so windows under an unshown parent are still visited.
    std::vector<xcb_window_t> pending { client.Root() };
    while (!pending.empty()) {
        const xcb_window_t window = pending.back();
        pending.pop_back();
        xcb_query_tree_reply_t* tree
            = xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr);
        // A window gone since its parent was listed gives no tree reply and is skipped along with
        // its subtree.
        if (!tree)
            continue;
        const xcb_window_t* children = xcb_query_tree_children(tree);
        pending.insert(pending.end(), children, children + xcb_query_tree_children_length(tree));
        std::free(tree);
        // The root is only a source of children, never a result.
        if (window == client.Root())
            continue;
        xcb_get_window_attributes_reply_t* attributes = xcb_get_window_attributes_reply(
            connection, xcb_get_window_attributes(connection, window), nullptr);
        // Viewable means mapped with every ancestor mapped, so a mapped child of a hidden window
        // is not counted.
        const bool shown = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(attributes);
        if (!shown)
            continue;
        QString name = WindowText(connection, window, netName, utf8);
        // XCB_ATOM_ANY accepts WM_NAME stored in any type; its bytes are still read as UTF-8.
        if (name.isEmpty())
            name = WindowText(connection, window, XCB_ATOM_WM_NAME, XCB_ATOM_ANY);
        if (!name.isEmpty() && wanted.match(name).hasMatch())
            found << QString::number(window);
    }
    return found;
}

QList<pid_t> ChildProcesses(pid_t pid)
{
    QList<pid_t> children;
    // Each thread's /proc children file lists only the children that thread forked, so every task
    // is read to catch children started from any thread.
    const QString tasks = QStringLiteral("/proc/%1/task").arg(pid);
    for (const QString& task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QByteArray listed = FileBytes(tasks + QLatin1Char('/') + task + QStringLiteral("/children"));
        for (const QByteArray& child : listed.split(' ')) {
            // The kernel's list ends in a space, so the empty pieces from splitting are dropped.
            if (!child.trimmed().isEmpty())
                children << pid_t(child.trimmed().toInt());
        }
    }
    return children;
}

bool IsProcessRunning(pid_t pid)
{
    // Signal 0 only checks that the pid exists, and a zombie still passes. The state letter after
    // the name's closing parenthesis is what marks it ended, as in "1234 (viewer) Z 1 ...".
    return ::kill(pid, 0) == 0 && !FileBytes(QStringLiteral("/proc/%1/stat").arg(pid)).contains(") Z ");
}

bool WaitFor(const std::function<bool()>& condition, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        if (condition())
            return true;
        // Each round handles events for up to 20 ms, then sleeps 20 ms, so the condition is polled
        // at most about every 20 ms.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(20);
    }
    // One last check after the deadline counts a condition that became true during the final
    // sleep.
    return condition();
}

void EditorDesktopTest::SetUp()
{
    // On a skip, m_suffix stays empty, and TearDown relies on that.
    if (qgetenv("QT_QPA_PLATFORM") != "xcb")
        GTEST_SKIP() << "runs on a virtual display of its own";
    // Twelve characters of a fresh UUID keep this test's instance names apart from other runs on
    // the same display.
    m_suffix = QStringLiteral("-desktop-") + QUuid::createUuid().toString(QUuid::Id128).left(12);
    m_environment = QProcessEnvironment::systemEnvironment();
    m_environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    m_environment.insert(QStringLiteral("KALEIDRA_INSTANCE_SUFFIX"), m_suffix);
    m_environment.insert(
        QStringLiteral("KALEIDRA_COMMON_APPDATA"), m_temp.MakeFolder(QStringLiteral("common")));
    // The work folder named in these settings also lies inside the temporary tree.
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
    m_runtime = m_temp.MakeFolder(QStringLiteral("runtime"));
    // The runtime folder is made owner-only (0700), the mode expected of XDG_RUNTIME_DIR.
    QFile::setPermissions(m_runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    m_environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime);
    m_environment.insert(QStringLiteral("TMPDIR"), m_temp.MakeFolder(QStringLiteral("tmp")));
    MakeProjectFile();
}

void EditorDesktopTest::TearDown()
{
    EndEditor();
    // An empty suffix means SetUp skipped before starting anything, so there are no blocks to
    // release.
    if (m_suffix.isEmpty())
        return;
    // Blocks a killed editor or viewer could not take down, in the editor's runtime folder too.
    const CScopedEnv runtime("XDG_RUNTIME_DIR", m_runtime.toUtf8());
    ReleaseEditorBlocks(m_suffix);
}

void EditorDesktopTest::MakeProjectFile()
{
    const QString build = m_temp.MakeFolder(QStringLiteral("build"));
    ASSERT_TRUE(MakeFolderPath(build + QStringLiteral("/Show/Channel_1")));
    CProjectFolderStore store;
    store.SetFolder(build);
    ASSERT_TRUE(store.CreateProject(build + QStringLiteral("/Show/Show.xml"), build, 18000));
    ASSERT_TRUE(store.OpenProject(build + QStringLiteral("/Show/Show.xml"), 1));
    // Faces 1 to 4 on channel 1 share the same rectangle, from (100,100) to (400,300).
    for (int32_t faceNo = 1; faceNo <= 4; ++faceNo) {
        tagTL_FACE_DATA face;
        face.Channel = 1;
        face.No = faceNo;
        face.Status = 1;
        face.X = { 100, 400, 400, 100 };
        face.Y = { 100, 100, 300, 300 };
        ASSERT_TRUE(MakeFolderPath(store.FaceFolderPath(faceNo)));
        ASSERT_TRUE(store.AddFace(ToFaceXmlRecord(face)));
        // Items start at 0, 600, 1200, 1800 and 2400 with PlayTime 500, leaving a gap of 100 after
        // each.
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

void EditorDesktopTest::StartEditor(bool captureErrors)
{
    m_editor.setProcessEnvironment(m_environment);
    m_editor.setWorkingDirectory(m_temp.Path());
    m_editor.setProcessChannelMode(
        captureErrors ? QProcess::SeparateChannels : QProcess::ForwardedErrorChannel);
    m_editor.start(QStringLiteral(KALEIDRA_EDITOR_PROGRAM), { m_projectFile });
    ASSERT_TRUE(m_editor.waitForStarted(10000));
}

QString EditorDesktopTest::ErrorOutput()
{
    // readAllStandardError drains its buffer, so the text is accumulated here so that each call
    // returns everything written so far.
    m_errorOutput += QString::fromUtf8(m_editor.readAllStandardError());
    return m_errorOutput;
}

void EditorDesktopTest::EndEditor()
{
    if (m_editor.state() != QProcess::NotRunning) {
        // Children are listed before the stop, because once the editor has gone they no longer
        // appear under its pid.
        m_children = ChildProcesses(pid_t(m_editor.processId()));
        StopEditor(m_editor);
    }
    // The viewer ends when its editor has gone; one that does not is ended here. A viewer under a
    // sanitizer on a loaded machine may take many seconds over its leak check at its end.
    for (const pid_t child : std::exchange(m_children, {})) {
        // Each child gets up to 30 s to end on its own before SIGKILL.
        if (!WaitFor([child] { return !IsProcessRunning(child); }, 30000))
            ::kill(child, SIGKILL);
    }
}
