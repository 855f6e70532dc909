#include "core/instance_handover.h"
#include "core/main_frame.h"
#include "core/pm_param_block.h"
#include "platform/mem_mapped.h"
#include "platform/single_instance.h"
#include "tests/core/qstring_printer.h"
#include "tests/fixtures/another_user.h"
#include "tests/fixtures/editor_end.h"
#include "tests/fixtures/planted_object.h"
#include "tests/fixtures/scoped_env.h"
#include "tests/fixtures/temp_folder.h"
#include "tests/fixtures/xdotool.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QMessageBox>
#include <QProcess>
#include <QScopeGuard>
#include <QTimer>
#include <QUuid>
#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <malloc.h>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// A started editor that is always ended when the test ends, whatever happened.
class CEditorProcess {
public:
    // `runAs`, when given, is the command that starts the editor as someone else (setpriv and
    // its options).
    CEditorProcess(const QProcessEnvironment& environment,
        const QString& workingFolder,
        const QStringList& arguments,
        const QStringList& runAs = {})
    {
        m_process.setProcessEnvironment(environment);
        m_process.setWorkingDirectory(workingFolder);
        if (runAs.isEmpty())
            m_process.start(QStringLiteral(KALEIDRA_EDITOR_PROGRAM), arguments);
        else
            m_process.start(runAs.front(),
                runAs.mid(1) + QStringList { QStringLiteral(KALEIDRA_EDITOR_PROGRAM) } + arguments);
    }
    ~CEditorProcess() { StopEditor(m_process); }
    QProcess& Process() { return m_process; }

    // Waits until the editor's error output holds the text.
    bool WaitForOutput(const QString& text, int timeoutMs)
    {
        const QDeadlineTimer deadline(timeoutMs);
        while (!deadline.hasExpired()) {
            m_output += QString::fromUtf8(m_process.readAllStandardError());
            if (m_output.contains(text))
                return true;
            if (m_process.state() == QProcess::NotRunning)
                return false;
            m_process.waitForReadyRead(50);
        }
        return false;
    }
    QString Output() const { return m_output; }

private:
    QProcess m_process;
    QString m_output;
};

bool WaitUntilListening(const QString& socketPath, CEditorProcess& editor, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired() && editor.Process().state() != QProcess::NotRunning) {
        QLocalSocket probe;
        probe.connectToServer(socketPath);
        if (probe.waitForConnected(100))
            return true;
        editor.Process().waitForFinished(50);
    }
    return false;
}

// The environment of editors started by a test: their own instance names, data folders and
// runtime folder, so that they never meet a real editor or another test's.
class EditorProcessTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const QByteArray suffix = "-test-" + QUuid::createUuid().toString(QUuid::Id128).left(12).toLatin1();
        m_environment = QProcessEnvironment::systemEnvironment();
        m_environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        m_environment.insert(QStringLiteral("KALEIDRA_INSTANCE_SUFFIX"), QString::fromLatin1(suffix));
        // The editor's own folder with the data it reads: the wait window's pictures among them.
        m_environment.insert(QStringLiteral("KALEIDRA_PROGRAM_DIR"),
            QFileInfo(QStringLiteral(KALEIDRA_EDITOR_PROGRAM)).absolutePath());
        m_environment.insert(
            QStringLiteral("KALEIDRA_COMMON_APPDATA"), m_folder.MakeFolder(QStringLiteral("common")));
        // The editor does not start without its settings file.
        m_folder.WriteFile(QStringLiteral("common/Oxtrel/Kaleidra/SETTING/Kaleidra.ini"),
            "[SYSTEM]\nWorkFolder=" + m_folder.MakeFolder(QStringLiteral("work")).toUtf8() + "\n");
        m_environment.insert(
            QStringLiteral("KALEIDRA_DOCUMENTS_DIR"), m_folder.MakeFolder(QStringLiteral("documents")));
        m_environment.insert(
            QStringLiteral("XDG_CONFIG_HOME"), m_folder.MakeFolder(QStringLiteral("config")));
        m_environment.insert(
            QStringLiteral("KALEIDRA_REGISTRY_HKCU"), m_folder.FilePath(QStringLiteral("hkcu.ini")));
        m_environment.insert(
            QStringLiteral("KALEIDRA_REGISTRY_HKLM"), m_folder.FilePath(QStringLiteral("hklm.ini")));
        // The socket goes to the test's own runtime folder, private as the user's is.
        const QString runtimeFolder = m_folder.MakeFolder(QStringLiteral("runtime"));
        QFile::setPermissions(runtimeFolder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        m_environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeFolder);
        m_environment.insert(QStringLiteral("TMPDIR"), m_folder.MakeFolder(QStringLiteral("tmp")));

        const CScopedEnv instanceSuffix("KALEIDRA_INSTANCE_SUFFIX", suffix);
        const EditorInstanceNames names = MakeEditorInstanceNames(QStringLiteral("Kaleidra"));
        m_socketPath = runtimeFolder + "/" + names.server;
        m_ownLockPath = runtimeFolder + "/" + names.lock + ".lock";
        // Where editors once took a lock of the machine, in a folder every user shares.
        m_lockPath = QStringLiteral("/tmp/") + names.lock + QStringLiteral(".lock");
        m_bootBlock = names.bootBlock;
        m_suffix = QString::fromLatin1(suffix);
    }
    void TearDown() override
    {
        QFile::remove(m_lockPath);
        ReleaseEditorBlocks(m_suffix);
    }

    CTempFolder m_folder;
    QProcessEnvironment m_environment;
    QString m_socketPath;
    QString m_ownLockPath;
    QString m_lockPath;
    QString m_bootBlock;
    QString m_suffix;
};

} // namespace

// A second start hands its path over and ends, also when another user has planted something
// at the shared path where editors once took a lock of the machine (the lock is the user's own
// and nothing there is looked at), or something under the boot block's name (the block then lies
// in the user's runtime folder, where the second start finds it too); the first editor names
// what it found at the block's name.
TEST_F(EditorProcessTest, ASecondStartHandsItsPathToTheRunningEditorAndEnds)
{
    const QByteArray lockPath = QFile::encodeName(m_lockPath);
    const QByteArray bootPath
        = "/dev/shm/" + QFile::encodeName(m_bootBlock) + "." + QByteArray::number(::getuid());
    struct Case {
        std::string name;
        QByteArray path; // where the plant goes
        std::function<bool(const QByteArray& path)> plant;
        QString said; // what the first editor says about it
    };
    std::vector<Case> cases = {
        { "nothing planted", lockPath, [](const QByteArray&) { return true; }, QString() },
        { "a folder planted at the shared lock path", lockPath,
            [](const QByteArray& path) { return ::mkdir(path.constData(), 0755) == 0; }, QString() },
        { "a FIFO planted at the shared lock path", lockPath,
            [](const QByteArray& path) { return ::mkfifo(path.constData(), 0644) == 0; }, QString() },
    };
    // A FIFO, and a file of another user where one can be planted.
    for (const PlantedObject& plant : PlantedObjects()) {
        const std::string name = plant.name;
        if (name == "a FIFO" || (name == "a file of another user at 0600" && ::geteuid() == 0))
            cases.push_back({ std::string(plant.name) + " at the boot block", bootPath, plant.plant,
                QString::fromLatin1(bootPath) + QStringLiteral(": ") + plant.kind });
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.plant(c.path));
        const auto removePlant = qScopeGuard([&] { RemovePlant(c.path); });
        const QString secondFolder = m_folder.MakeFolder(QStringLiteral("elsewhere"));
        {
            CEditorProcess first(m_environment, m_folder.Path(), {});
            ASSERT_TRUE(first.Process().waitForStarted(10000));
            ASSERT_TRUE(WaitUntilListening(m_socketPath, first, 30000)) << first.Output().toStdString();

            // Another temporary folder makes no second editor: the lock's place does not depend
            // on it.
            QProcessEnvironment secondEnvironment = m_environment;
            secondEnvironment.insert(
                QStringLiteral("TMPDIR"), m_folder.MakeFolder(QStringLiteral("other-tmp")));
            CEditorProcess second(secondEnvironment, secondFolder,
                { QStringLiteral("shows/night.kdp"), QStringLiteral("other.kdp") });
            ASSERT_TRUE(second.Process().waitForFinished(30000));
            EXPECT_EQ(second.Process().exitStatus(), QProcess::NormalExit);
            EXPECT_EQ(second.Process().exitCode(), 0);

            EXPECT_TRUE(
                first.WaitForOutput("project path handed over: " + secondFolder + "/shows/night.kdp", 30000))
                << first.Output().toStdString();
            EXPECT_FALSE(first.Output().contains(QStringLiteral("other.kdp")));
            EXPECT_EQ(first.Process().state(), QProcess::Running);
            if (!c.said.isEmpty()) {
                EXPECT_TRUE(first.Output().contains(c.said)) << first.Output().toStdString();
            }
            EXPECT_FALSE(first.Output().contains(QStringLiteral("cannot be taken")))
                << first.Output().toStdString();
        }
        EXPECT_TRUE(c.path == lockPath || PlantIsUntouched(c.path));
    }
}

// A second user logged on to the machine holds a lock on the shared path where editors once took
// a lock of the machine: this user's editor starts all the same, takes second starts, and says
// nothing of it.
TEST_F(EditorProcessTest, AnotherUsersLockOnTheSharedPathStopsNoEditor)
{
    const CAnotherUsersLock holder(m_lockPath);
    if (!holder.Problem().isEmpty())
        GTEST_SKIP() << holder.Problem().toStdString();
    ASSERT_TRUE(holder.IsReady());
    CEditorProcess editor(m_environment, m_folder.Path(), {});
    ASSERT_TRUE(editor.Process().waitForStarted(10000));
    ASSERT_TRUE(WaitUntilListening(m_socketPath, editor, 30000))
        << "exit code " << editor.Process().exitCode() << ": " << editor.Output().toStdString();

    CEditorProcess second(m_environment, m_folder.Path(), { QStringLiteral("/shows/night.kdp") });
    ASSERT_TRUE(second.Process().waitForFinished(30000));
    EXPECT_EQ(second.Process().exitCode(), 0);
    EXPECT_TRUE(editor.WaitForOutput(QStringLiteral("project path handed over: /shows/night.kdp"), 30000))
        << editor.Output().toStdString();
    EXPECT_EQ(editor.Process().state(), QProcess::Running);
    EXPECT_FALSE(editor.Output().contains(m_lockPath)) << editor.Output().toStdString();
}

// A file manager that opens several project files at once starts the editor once for each, all
// at the same moment, with no editor running: one of them becomes the editor, and the others
// wait for it to answer, hand their paths over and end normally.
TEST_F(EditorProcessTest, SeveralStartsAtOnceHandTheirPathsToTheOneThatBecomesTheEditor)
{
    const QStringList paths = { m_folder.FilePath(QStringLiteral("shows/A.kdp")),
        m_folder.FilePath(QStringLiteral("shows/B.kdp")), m_folder.FilePath(QStringLiteral("shows/C.kdp")) };
    std::vector<std::unique_ptr<CEditorProcess>> starts;
    for (const QString& path : paths)
        starts.push_back(
            std::make_unique<CEditorProcess>(m_environment, m_folder.Path(), QStringList { path }));
    const auto running = [&] {
        std::vector<size_t> found;
        for (size_t i = 0; i < starts.size(); ++i) {
            if (starts[i]->Process().state() != QProcess::NotRunning)
                found.push_back(i);
        }
        return found;
    };
    const QDeadlineTimer deadline(120000);
    while (running().size() > 1 && !deadline.hasExpired()) {
        for (const size_t i : running())
            starts[i]->Process().waitForFinished(20);
    }
    const std::vector<size_t> editors = running();
    ASSERT_EQ(editors.size(), 1u) << "one editor runs, the other starts have ended";
    CEditorProcess& editor = *starts[editors.front()];
    for (size_t i = 0; i < starts.size(); ++i) {
        if (i == editors.front())
            continue;
        SCOPED_TRACE(paths[qsizetype(i)].toStdString());
        EXPECT_EQ(starts[i]->Process().exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(starts[i]->Process().exitCode(), 0)
            << starts[i]->Process().readAllStandardError().constData();
        EXPECT_TRUE(
            editor.WaitForOutput(QStringLiteral("project path handed over: ") + paths[qsizetype(i)], 60000))
            << editor.Output().toStdString();
    }
}

// Without a private runtime folder of the system's (a su session has no /run/user/<uid>), the
// lock and the socket lie in a folder of the editor's inside the user's home. What another user
// put under the name in /tmp where editors once fell back to keeps no editor from starting, and
// a second start finds the editor there.
TEST_F(EditorProcessTest, WithoutARuntimeFolderAnotherUsersPlantInTheTemporaryFolderStopsNoEditor)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "running the editor as a user without a runtime folder needs root";
    // A user of its own, with no account and so no /run/user folder, for this run of the test.
    const uid_t user = uid_t(60000 + ::getpid() % 1000);
    ASSERT_FALSE(QFileInfo::exists(QStringLiteral("/run/user/%1").arg(user)));
    const QByteArray planted = "/tmp/kaleidra-" + QByteArray::number(user);
    struct Case {
        const char* name;
        std::function<bool()> plant;
    };
    const Case cases[] = {
        { "a folder of root open to all",
            [&] {
                return ::mkdir(planted.constData(), 0777) == 0 && ::chmod(planted.constData(), 0777) == 0;
            } },
        { "a FIFO of root", [&] { return ::mkfifo(planted.constData(), 0666) == 0; } },
        { "a link to a folder of root", [&] { return ::symlink("/tmp", planted.constData()) == 0; } },
    };
    const QString user_ = QString::number(user);
    const QStringList runAs = { QStringLiteral("setpriv"), QStringLiteral("--reuid=") + user_,
        QStringLiteral("--regid=") + user_, QStringLiteral("--clear-groups"), QStringLiteral("--") };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ::rmdir(planted.constData());
        ::unlink(planted.constData());
        ASSERT_TRUE(c.plant());
        const auto removePlant = qScopeGuard([&] {
            ::rmdir(planted.constData());
            ::unlink(planted.constData());
        });
        CTempFolder world;
        QProcessEnvironment environment = m_environment;
        environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        environment.remove(QStringLiteral("XDG_STATE_HOME"));
        const QString home = world.MakeFolder(QStringLiteral("home"));
        environment.insert(QStringLiteral("HOME"), home);
        // The test's folders become the user's, as their own would be.
        for (const QString& folder : { m_folder.Path(), world.Path() })
            ASSERT_EQ(QProcess::execute(
                          QStringLiteral("chown"), { QStringLiteral("-R"), user_ + u':' + user_, folder }),
                0);
        const QString socket
            = home + QStringLiteral("/.local/state/kaleidra/") + QFileInfo(m_socketPath).fileName();
        {
            CEditorProcess first(environment, m_folder.Path(), {}, runAs);
            ASSERT_TRUE(first.Process().waitForStarted(10000));
            ASSERT_TRUE(WaitUntilListening(socket, first, 60000))
                << "exit code " << first.Process().exitCode() << ": " << first.Output().toStdString();
            CEditorProcess second(
                environment, m_folder.Path(), { QStringLiteral("/shows/night.kdp") }, runAs);
            ASSERT_TRUE(second.Process().waitForFinished(60000));
            EXPECT_EQ(second.Process().exitCode(), 0) << second.Process().readAllStandardError().constData();
            EXPECT_TRUE(
                first.WaitForOutput(QStringLiteral("project path handed over: /shows/night.kdp"), 30000))
                << first.Output().toStdString();
        }
        struct stat folder { };
        ASSERT_EQ(
            ::lstat(QFile::encodeName(home + QStringLiteral("/.local/state/kaleidra")).constData(), &folder),
            0);
        EXPECT_TRUE(S_ISDIR(folder.st_mode));
        EXPECT_EQ(folder.st_mode & 0777, 0700u);
        EXPECT_EQ(folder.st_uid, user);
    }
}

// A logout (SIGHUP) or a stop request (SIGTERM) with nothing unsaved ends the editor at once,
// while its start-up choice waits for an answer too: normally, with what it set up at start (its
// socket among them) taken down and the work folder as it was. (With unsaved edits the question
// comes first: MainFrame.ATerminationSignalEndsAtOnceWhenNothingIsUnsaved.)
TEST_F(EditorProcessTest, ATerminationSignalWithNothingUnsavedEndsTheEditorAtOnce)
{
    const QString marker = m_folder.WriteFile(QStringLiteral("work/Show/Show.xml"), "<edited/>");
    for (const int signalNumber : { SIGTERM, SIGHUP }) {
        SCOPED_TRACE(signalNumber);
        CEditorProcess editor(m_environment, m_folder.Path(), {});
        ASSERT_TRUE(editor.Process().waitForStarted(10000));
        ASSERT_TRUE(WaitUntilListening(m_socketPath, editor, 30000)) << editor.Output().toStdString();
        const pid_t pid = pid_t(editor.Process().processId());

        ASSERT_EQ(::kill(pid, signalNumber), 0);
        ASSERT_TRUE(editor.Process().waitForFinished(30000)) << editor.Output().toStdString();
        EXPECT_EQ(editor.Process().exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(editor.Process().exitCode(), 0);
        EXPECT_TRUE(editor.WaitForOutput(
            QStringLiteral("ending on signal %1 with nothing unsaved").arg(signalNumber), 1000))
            << editor.Output().toStdString();
        EXPECT_FALSE(editor.Output().contains(QStringLiteral("closing on signal"))) << "no question";
        EXPECT_FALSE(QFileInfo::exists(m_socketPath));
        EXPECT_TRUE(QFileInfo::exists(marker)) << "the work folder is kept";
    }
}

namespace {

// A box that runs its own event loop, as the open shows one, until the condition holds (or the
// deadline passes).
void ShowBoxUntil(const std::function<bool()>& condition, int timeoutMs)
{
    QMessageBox box;
    box.setText(QStringLiteral("プロジェクトファイルの展開に失敗しました。"));
    QTimer poll;
    const QDeadlineTimer deadline(timeoutMs);
    QObject::connect(&poll, &QTimer::timeout, &box, [&] {
        if (condition() || deadline.hasExpired())
            box.done(0);
    });
    poll.start(10);
    box.exec();
}

} // namespace

// The running editor's open of a handed-over project shows a box; meanwhile the second start
// ends and its connection goes. The running editor takes every message of it and lives on.
TEST_F(EditorProcessTest, AHandOverWhoseOpenShowsABoxOutlivesTheSecondStartsConnection)
{
    // Freed memory is overwritten at once, so that a read of a deleted socket cannot pass.
    ::mallopt(M_PERTURB, 0xA5);
    const auto perturbOff = qScopeGuard([] { ::mallopt(M_PERTURB, 0); });
    const CScopedEnv runtime("XDG_RUNTIME_DIR", m_environment.value("XDG_RUNTIME_DIR").toUtf8());
    const CScopedEnv suffix(
        "KALEIDRA_INSTANCE_SUFFIX", m_environment.value("KALEIDRA_INSTANCE_SUFFIX").toUtf8());
    const EditorInstanceNames names = MakeEditorInstanceNames(QStringLiteral("Kaleidra"));

    CMemMapped bootMemory;
    ASSERT_NE(bootMemory.Create(sizeof(BootParamBlock), names.bootBlock), nullptr);
    platform::CSingleInstance instance(names.lock, names.server);
    ASSERT_EQ(instance.TryLock(), platform::CSingleInstance::LockResult::Acquired);
    CMainFrame frame(&bootMemory);
    frame.SetActiveView(new QWidget);
    QObject::connect(
        &instance, &platform::CSingleInstance::MessageReceived, &frame, &CMainFrame::OnInstanceMessage);
    ASSERT_TRUE(instance.Listen()) << instance.ListenError().toStdString();

    CEditorProcess second(m_environment, m_folder.Path(), { QStringLiteral("/shows/other.kdp") });
    ASSERT_TRUE(second.Process().waitForStarted(10000));
    int boxes = 0;
    bool connectionGoneDuringBox = false;
    QObject::connect(&frame, &CMainFrame::ProjectPathHandedOver, &frame, [&](const QString&) {
        ++boxes;
        ShowBoxUntil(
            [&] {
                connectionGoneDuringBox = second.Process().state() == QProcess::NotRunning
                    && instance.findChildren<QLocalSocket*>().isEmpty();
                return connectionGoneDuringBox;
            },
            20000);
    });

    const QDeadlineTimer deadline(30000);
    while (!frame.isVisible() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(boxes, 1);
    EXPECT_TRUE(connectionGoneDuringBox) << second.Output().toStdString();
    EXPECT_EQ(frame.LastHandedOverPath(), QStringLiteral("/shows/other.kdp"));
    EXPECT_TRUE(frame.isVisible()) << "the bring-to-front message after the box";
    EXPECT_EQ(second.Process().exitCode(), 0);
}

namespace {

// The built editor on a desktop (a virtual display under a window manager), where the user
// answers its boxes. Runs only on a display of its own (see the CMake entry).
class EditorStartX11 : public EditorProcessTest {
protected:
    void SetUp() override
    {
        if (qgetenv("QT_QPA_PLATFORM") != "xcb")
            GTEST_SKIP() << "runs on a virtual display of its own";
        EditorProcessTest::SetUp();
        m_environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    }

    // The shown windows of the editor under the product's caption.
    static QStringList Boxes(CEditorProcess& editor)
    {
        QString windows;
        XdoTool({ QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                    QString::number(editor.Process().processId()), QStringLiteral("--name"),
                    QStringLiteral("^Kaleidra Pro$") },
            &windows);
        return windows.split(u'\n', Qt::SkipEmptyParts);
    }

    // Waits for a shown box of the editor under the product's caption and closes it with
    // Return, as the user does, again while it stays (a key that came before the box had the
    // focus); false when none came or it did not go.
    static bool CloseBox(CEditorProcess& editor, int timeoutMs)
    {
        bool found = false;
        const QDeadlineTimer deadline(timeoutMs);
        while (!deadline.hasExpired() && editor.Process().state() == QProcess::Running) {
            const QStringList boxes = Boxes(editor);
            if (boxes.isEmpty()) {
                if (found)
                    return true;
                editor.Process().waitForFinished(100);
                continue;
            }
            found = true;
            XdoTool({ QStringLiteral("windowactivate"), QStringLiteral("--sync"), boxes.back() });
            XdoTool({ QStringLiteral("key"), QStringLiteral("--clearmodifiers"), QStringLiteral("Return") });
            editor.Process().waitForFinished(500);
        }
        return found && editor.Process().state() != QProcess::Running;
    }
};

} // namespace

// A start that fails says why in a box, which waits for the user, as well as on the error output
// (which a desktop throws away), and ends with a failing exit code, so that whatever started it
// knows: a lock that cannot be taken, a settings folder that cannot be made at the first start.
TEST_F(EditorStartX11, AStartThatFailsSaysWhyInABoxAndEndsWithAFailingExitCode)
{
    struct Case {
        const char* name;
        std::function<void()> prepare;
        QString said; // on the error output
    };
    const Case cases[] = {
        { "the own lock cannot be taken",
            [&] { ASSERT_EQ(::mkdir(QFile::encodeName(m_ownLockPath).constData(), 0700), 0); },
            QStringLiteral("the editor cannot start: the lock %1 cannot be taken: a folder")
                .arg(m_ownLockPath) },
        { "the settings folder cannot be made",
            [&] {
                ASSERT_TRUE(QDir(m_folder.FilePath(QStringLiteral("common"))).removeRecursively());
                m_folder.WriteFile(QStringLiteral("common/Oxtrel"), "a file where the settings go");
            },
            QStringLiteral("the default file was not installed") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.prepare();
        CEditorProcess editor(m_environment, m_folder.Path(), { QStringLiteral("/shows/night.kdp") });
        ASSERT_TRUE(editor.Process().waitForStarted(10000));
        EXPECT_TRUE(CloseBox(editor, 60000)) << editor.Output().toStdString();
        ASSERT_TRUE(
            editor.Process().state() == QProcess::NotRunning || editor.Process().waitForFinished(30000));
        EXPECT_EQ(editor.Process().exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(editor.Process().exitCode(), 1);
        EXPECT_TRUE(editor.WaitForOutput(c.said, 1000)) << editor.Output().toStdString();
        EXPECT_FALSE(QFileInfo::exists(m_socketPath));
        ::rmdir(QFile::encodeName(m_ownLockPath).constData());
    }
}
