// The installed editor on a desktop, as a user meets it: installed with the repository's script
// into a folder with an awkward name, its project files and packages are known to the desktop
// by their kinds, a double-click in the file manager (what `gio open` does: the kind, its default
// program, the entry's Exec) opens a project in a new editor and hands the next one to the
// running editor, and after the uninstaller the desktop knows nothing of them any more.
// Runs only on a virtual display of its own (see the CMake entry).
#include "project/project_folder_store.h"
#include "project/record_conversion.h"
#include "project/zip_file.h"
#include "tests/fixtures/editor_end.h"
#include "tests/updater/desktop_fixture.h"
#include "tests/updater/install_fixture.h"
#include "tests/updater/update_fixture.h"
#include "updater/uninstaller.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QThread>
#include <QUuid>
#include <csignal>
#include <functional>
#include <sys/prctl.h>
#include <sys/wait.h>

namespace {

bool WaitFor(const std::function<bool()>& condition, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(50);
    }
    return true;
}

// A project file holding the project `name` with one face.
void MakeProjectFile(const CTempFolder& folder, const QString& name, const QString& path)
{
    const QString build = folder.MakeFolder(QStringLiteral("build-") + name);
    ASSERT_TRUE(QDir().mkpath(build + u'/' + name + QStringLiteral("/Channel_1")));
    CProjectFolderStore store;
    store.SetFolder(build);
    const QString xml = build + u'/' + name + u'/' + name + QStringLiteral(".xml");
    ASSERT_TRUE(store.CreateProject(xml, build, 18000));
    ASSERT_TRUE(store.OpenProject(xml, 1));
    tagTL_FACE_DATA face;
    face.Channel = 1;
    face.No = 1;
    face.Status = 1;
    face.X = { 100, 400, 400, 100 };
    face.Y = { 100, 100, 300, 300 };
    ASSERT_TRUE(QDir().mkpath(store.FaceFolderPath(1)));
    ASSERT_TRUE(store.AddFace(ToFaceXmlRecord(face)));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    CZipFile zip;
    ASSERT_TRUE(zip.Zip(build + u'/' + name, path)) << zip.ErrorText().toStdString();
}

class DesktopOpenX11 : public InstallTest {
protected:
    void SetUp() override
    {
        if (qgetenv("QT_QPA_PLATFORM") != "xcb")
            GTEST_SKIP() << "runs on a virtual display of its own";
        // The editors the desktop starts outlive the `gio` that started them: they become this
        // process's children, so that the test ends and reaps them.
        ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
        m_suffix = QStringLiteral("-open-") + QUuid::createUuid().toString(QUuid::Id128).left(12);
    }
    void TearDown() override
    {
        EndStartedPrograms();
        if (!m_suffix.isEmpty()) {
            ::prctl(PR_SET_CHILD_SUBREAPER, 0);
            qputenv("XDG_RUNTIME_DIR", Path(QStringLiteral("runtime")).toUtf8());
            ReleaseEditorBlocks(m_suffix);
        }
    }

    // The session of a user at the desktop: the test's data and settings folders, the editor's
    // instance names of this test, the virtual display.
    QStringList Session() const
    {
        return {
            QStringLiteral("HOME=") + Path(QStringLiteral("home")),
            QStringLiteral("XDG_DATA_HOME=") + UserDataFolder(),
            QStringLiteral("XDG_DATA_DIRS=") + SystemDataFolder() + QStringLiteral(":/usr/share"),
            QStringLiteral("XDG_CONFIG_HOME=") + Path(QStringLiteral("config")),
            QStringLiteral("XDG_CONFIG_DIRS=") + Path(QStringLiteral("etc-xdg")),
            QStringLiteral("XDG_RUNTIME_DIR=") + Path(QStringLiteral("runtime")),
            // The desktop whose file manager asks GIO, as GNOME's, Cinnamon's, MATE's and
            // Xfce's do.
            QStringLiteral("XDG_CURRENT_DESKTOP=GNOME"),
            QStringLiteral("TMPDIR=") + Path(QStringLiteral("tmp")),
            QStringLiteral("KALEIDRA_COMMON_APPDATA=") + Path(QStringLiteral("common")),
            QStringLiteral("KALEIDRA_REGISTRY_HKLM=") + Hive(),
            QStringLiteral("KALEIDRA_REGISTRY_HKCU=") + Path(QStringLiteral("hkcu.ini")),
            QStringLiteral("KALEIDRA_INSTANCE_SUFFIX=") + m_suffix,
            QStringLiteral("QT_QPA_PLATFORM=xcb"),
        };
    }
    // What the desktop's tools say about the files.
    QString Desktop(const QStringList& arguments)
    {
        QString output;
        EXPECT_EQ(RunProgram(QStringLiteral("xdg-mime"), arguments, &output, Session()), 0)
            << output.toStdString();
        return output.trimmed();
    }
    // A double-click on the file in the file manager. What the programs it starts say goes to
    // the desktop's log, as a file manager's programs write to the session's.
    void Open(const QString& file)
    {
        EXPECT_EQ(
            RunProgram(QStringLiteral("gio"), { QStringLiteral("open"), file }, nullptr, Session(), Log()),
            0);
    }
    QString Log() const { return Path(QStringLiteral("desktop.log")); }
    QByteArray LogText() const { return folder.ReadFile(QStringLiteral("desktop.log")); }

    // The processes that belong to this test's editors (the editors and their viewers).
    QList<pid_t> StartedPrograms(bool editorsOnly = false) const
    {
        QList<pid_t> found;
        const QByteArray mark = "KALEIDRA_INSTANCE_SUFFIX=" + m_suffix.toUtf8();
        for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
            bool isNumber = false;
            const pid_t pid = pid_t(entry.toInt(&isNumber));
            if (!isNumber)
                continue;
            QFile environ(QStringLiteral("/proc/%1/environ").arg(pid));
            if (!environ.open(QIODevice::ReadOnly) || !environ.readAll().split('\0').contains(mark))
                continue;
            const QString program = QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget();
            if (!editorsOnly || QFileInfo(program).fileName() == QStringLiteral("Kaleidra"))
                found.append(pid);
        }
        return found;
    }
    static bool HasEnded(pid_t pid) { return ::waitpid(pid, nullptr, WNOHANG) == pid || ::kill(pid, 0) != 0; }
    // Ends the editors as a stop request does (the second request while it asks ends it), then
    // whatever is left of what they started; every one is reaped.
    void EndStartedPrograms()
    {
        for (const pid_t editor : StartedPrograms(true)) {
            ::kill(editor, SIGTERM);
            if (!WaitFor([editor] { return HasEnded(editor); }, 1000))
                ::kill(editor, SIGTERM);
            if (!WaitFor([editor] { return HasEnded(editor); }, 20000))
                ::kill(editor, SIGKILL);
        }
        for (const pid_t program : StartedPrograms()) {
            if (!WaitFor([program] { return HasEnded(program); }, 10000))
                ::kill(program, SIGKILL);
        }
        WaitFor([this] { return StartedPrograms().isEmpty(); }, 10000);
        while (::waitpid(-1, nullptr, WNOHANG) > 0) { }
    }

    // The visible windows on the display, by name.
    QMap<QString, QString> Windows()
    {
        QString windows;
        RunProgram(QStringLiteral(KALEIDRA_XDOTOOL_PATH),
            { QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                QString() },
            &windows);
        QMap<QString, QString> named;
        for (const QString& window : windows.split(u'\n', Qt::SkipEmptyParts)) {
            QString name;
            RunProgram(
                QStringLiteral(KALEIDRA_XDOTOOL_PATH), { QStringLiteral("getwindowname"), window }, &name);
            named.insert(name.trimmed(), window);
        }
        return named;
    }
    // The class the window's program gave it (WM_CLASS), by which the desktop finds its entry.
    static QString WindowClass(const QString& window)
    {
        QString output;
        RunProgram(
            QStringLiteral("xprop"), { QStringLiteral("-id"), window, QStringLiteral("WM_CLASS") }, &output);
        return output.section(u'"', 3, 3);
    }

    QString m_suffix;
};

} // namespace

TEST_F(DesktopOpenX11, AProjectFileOpensInTheInstalledEditorFromTheFileManager)
{
    const QString prefix = Path(QStringLiteral("opt/Kaleidra \"Pro\" 'テスト' $HOME `date` -x"));
    ASSERT_EQ(RunScript(QStringLiteral(KALEIDRA_SOURCE_DIR "/scripts/install"), { prefix }), 0);
    const QString dataFolder = RegisteredDataFolder();
    const QStringList entries = QDir(dataFolder + QStringLiteral("/applications"))
                                    .entryList({ QStringLiteral("*.desktop") }, QDir::Files);
    EXPECT_EQ(entries,
        (QStringList {
            QStringLiteral("oxtrel-kaleidra-remote.desktop"), QStringLiteral("oxtrel-kaleidra.desktop") }));
    for (const QString& entry : entries) {
        QString output;
        EXPECT_EQ(RunProgram(QStringLiteral("desktop-file-validate"),
                      { dataFolder + QStringLiteral("/applications/") + entry }, &output),
            0)
            << entry.toStdString() << ": " << output.toStdString();
    }

    // The user's settings and their shows: one plain, one whose path holds what a path can.
    folder.MakeFolder(QStringLiteral("runtime"));
    QFile::setPermissions(
        Path(QStringLiteral("runtime")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    folder.MakeFolder(QStringLiteral("tmp"));
    folder.WriteFile(QStringLiteral("common/Oxtrel/Kaleidra/SETTING/Kaleidra.ini"),
        QStringLiteral("[SYSTEM]\nWorkFolder=%1\nImageDefaultTime=500\n[VIEWER]\nViewerMode=0\n"
                       "ResoMode=0\nProjectorDisplayNo=1\n")
            .arg(folder.MakeFolder(QStringLiteral("work")))
            .toUtf8());
    const QString show = Path(QStringLiteral("shows/Show.kdp"));
    // The project is named after its file.
    const QString otherName = QStringLiteral("-Other 'q' \"q\" $HOME %f 日本語");
    const QString other = Path(QStringLiteral("shows/with space/it's \"quoted\" $HOME `date` 日本語/")
        + otherName + QStringLiteral(".kdp"));
    const QString package = Path(QStringLiteral("shows/Show.KDPP"));
    MakeProjectFile(folder, QStringLiteral("Show"), show);
    MakeProjectFile(folder, otherName, other);
    ASSERT_TRUE(QFile::copy(show, package));

    // The desktop knows the kinds and their program.
    for (const QString& file : { show, other })
        EXPECT_EQ(Desktop({ QStringLiteral("query"), QStringLiteral("filetype"), file }),
            QStringLiteral("application/x-kaleidra-project"));
    EXPECT_EQ(Desktop({ QStringLiteral("query"), QStringLiteral("filetype"), package }),
        QStringLiteral("application/x-kaleidra-package"));
    for (const char* kind : { "application/x-kaleidra-project", "application/x-kaleidra-package" })
        EXPECT_EQ(Desktop({ QStringLiteral("query"), QStringLiteral("default"), QString::fromLatin1(kind) }),
            QStringLiteral("oxtrel-kaleidra.desktop"));

    // A double-click starts the editor on the project.
    Open(show);
    ASSERT_TRUE(WaitFor([&] { return Windows().contains(QStringLiteral("Kaleidra Pro - Show")); }, 90000))
        << "the started editor opened the project; the desktop's log:\n"
        << LogText().constData();
    EXPECT_TRUE(QFileInfo::exists(Path(QStringLiteral("work/Show/Show.xml"))));
    // The desktop shows the running window as the entry's program.
    QByteArray entry = folder.ReadFile(QDir(Path(QString())).relativeFilePath(dataFolder)
        + QStringLiteral("/applications/oxtrel-kaleidra.desktop"));
    EXPECT_TRUE(entry.contains("\nStartupWMClass="
        + WindowClass(Windows().value(QStringLiteral("Kaleidra Pro - Show"))).toUtf8() + '\n'))
        << WindowClass(Windows().value(QStringLiteral("Kaleidra Pro - Show"))).toStdString();
    const QList<pid_t> editors = StartedPrograms(true);
    ASSERT_EQ(editors.size(), 1);
    EXPECT_EQ(QFileInfo(QStringLiteral("/proc/%1/exe").arg(editors.front())).symLinkTarget(),
        prefix + QStringLiteral("/bin/Kaleidra"));

    // The next one goes to the running editor, which opens it.
    Open(other);
    ASSERT_TRUE(
        WaitFor([&] { return Windows().contains(QStringLiteral("Kaleidra Pro - ") + otherName); }, 90000))
        << "the running editor opened the project handed to it; the desktop's log:\n"
        << LogText().constData();
    EXPECT_TRUE(QFileInfo::exists(Path(QStringLiteral("work/%1/%1.xml").arg(otherName))));
    EXPECT_TRUE(WaitFor([&] { return StartedPrograms(true) == editors; }, 30000))
        << "the second start handed the path over and ended";
    EndStartedPrograms();

    // The uninstaller, as its process runs it, in this test's folders.
    CScriptedDialogService dialogs;
    CTestUpdateEnvironment machine(folder, dialogs);
    machine.updaterProgram = prefix + QStringLiteral("/bin/uninstaller");
    machine.registry = platform::CRegistryStore(Hive());
    machine.administrator = ::geteuid() == 0;
    dialogs.AnswerMessageBox(platform::IDYES);
    dialogs.AnswerMessageBox(platform::IDOK);
    EXPECT_EQ(CUninstaller(machine).Run(), 0);
    EXPECT_EQ(dialogs.MessageTexts().back(), QStringLiteral("Kaleidra のアンインストールが完了しました。"));
    for (const QString& data : { UserDataFolder(), SystemDataFolder() })
        EXPECT_EQ(FilesNamingTheProduct(data), QStringList()) << data.toStdString();
    EXPECT_NE(Desktop({ QStringLiteral("query"), QStringLiteral("filetype"), show }),
        QStringLiteral("application/x-kaleidra-project"));
    EXPECT_EQ(Desktop({ QStringLiteral("query"), QStringLiteral("default"),
                  QStringLiteral("application/x-kaleidra-project") }),
        QString());
}
