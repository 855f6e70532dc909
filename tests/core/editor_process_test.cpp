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
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A started editor that is always ended when the test ends, whatever happened.
class CEditorProcess {
public:
    CEditorProcess(
        const QProcessEnvironment& environment, const QString& workingFolder, const QStringList& arguments)
    {
        m_process.setProcessEnvironment(environment);
        m_process.setWorkingDirectory(workingFolder);
        m_process.start(QStringLiteral(KALEIDRA_EDITOR_PROGRAM), arguments);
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
    if (!holder.SkipReason().isEmpty())
        GTEST_SKIP() << holder.SkipReason().toStdString();
    ASSERT_TRUE(holder.IsReady()) << holder.Failure().toStdString();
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

// The user's own lock cannot be taken (something else lies at its name in the private folder):
// the start is refused with the reason on the error output and a failing exit code, never taken
// for a second start of a running editor.
TEST_F(EditorProcessTest, AnOwnLockThatCannotBeTakenIsReported)
{
    ASSERT_EQ(::mkdir(QFile::encodeName(m_ownLockPath).constData(), 0700), 0);
    CEditorProcess editor(m_environment, m_folder.Path(), { QStringLiteral("/shows/night.kdp") });
    ASSERT_TRUE(editor.Process().waitForStarted(10000));
    EXPECT_TRUE(editor.WaitForOutput(
        QStringLiteral("the editor cannot start: the lock %1 cannot be taken: a folder").arg(m_ownLockPath),
        30000))
        << editor.Output().toStdString();
    ASSERT_TRUE(editor.Process().state() == QProcess::NotRunning || editor.Process().waitForFinished(30000));
    EXPECT_EQ(editor.Process().exitStatus(), QProcess::NormalExit);
    EXPECT_NE(editor.Process().exitCode(), 0);
    EXPECT_FALSE(QFileInfo::exists(m_socketPath));
    ::rmdir(QFile::encodeName(m_ownLockPath).constData());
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
