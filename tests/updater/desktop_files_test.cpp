#include "updater/desktop_files.h"

#include "tests/fixtures/temp_folder.h"
#include "tests/updater/desktop_fixture.h"
#include "tests/updater/update_fixture.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace updater_text;

namespace {

const QString kEditorEntry = QStringLiteral("applications/oxtrel-kaleidra.desktop");
const QString kRemoteEntry = QStringLiteral("applications/oxtrel-kaleidra-remote.desktop");

// A program that writes the number of its arguments and the arguments, each ended by a NUL,
// into the file $KALEIDRA_TEST_RECORD, whole or not at all.
const QByteArray kRecordingProgram = "#!/bin/sh\n"
                                     "printf '%s\\0' \"$#\" \"$@\" > \"$KALEIDRA_TEST_RECORD.part\"\n"
                                     "mv \"$KALEIDRA_TEST_RECORD.part\" \"$KALEIDRA_TEST_RECORD\"\n";

void WriteProgram(const QString& path, const QByteArray& script)
{
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(script);
    file.close();
    ASSERT_TRUE(QFile::setPermissions(path,
        QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup
            | QFile::ReadOther | QFile::ExeOther));
}

// The arguments a recording program was started with; nothing when it has not run by the
// deadline.
std::optional<QStringList> RecordedArguments(const QString& record)
{
    const QDeadlineTimer deadline(30000);
    while (!QFileInfo::exists(record) && !deadline.hasExpired())
        QThread::msleep(20);
    QFile file(record);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QStringList fields;
    for (const QByteArray& field : file.readAll().split('\0'))
        fields.append(QString::fromUtf8(field));
    fields.removeLast(); // after the last NUL
    if (fields.isEmpty() || fields.front().toInt() != fields.size() - 1)
        return std::nullopt;
    return fields.mid(1);
}

// The value of a key of an entry, as written.
QString EntryLine(const QByteArray& entry, const QString& key)
{
    for (const QByteArray& line : entry.split('\n')) {
        if (line.startsWith(key.toUtf8() + '='))
            return QString::fromUtf8(line.mid(key.size() + 1));
    }
    return QString();
}

// An installation in a temporary folder with the build's desktop files, and recording programs
// in place of the editor and KaleidraRemote.
struct CDesktopInstallation {
    explicit CDesktopInstallation(const QString& name = QStringLiteral("kaleidra"))
        : path(folder.FilePath(QStringLiteral("opt/") + name))
        , data(folder.FilePath(QStringLiteral("share")))
    {
        files = CopyBuildDesktopFiles(path);
        WriteProgram(path + QStringLiteral("/bin/Kaleidra"), kRecordingProgram);
        WriteProgram(path + QStringLiteral("/bin/KaleidraRemote"), kRecordingProgram);
    }
    QString Data(const QString& relative) const { return data + u'/' + relative; }

    CTempFolder folder;
    QString path;
    QString data;
    QStringList files;
};

} // namespace

// The file manager starts the program of an entry as the entry's Exec says (GLib's reading of it
// here, as the file managers built on it do): the installation's program, with the project path
// as one argument after "--", whatever the folders are called.
TEST(DesktopFiles, EveryEntryStartsTheInstalledProgramWhateverItsFolderIsCalled)
{
    const char* const names[] = {
        "plain",
        "with space",
        "double \"quote\"",
        "single 'quote'",
        "dollar $HOME and `date`",
        "back\\slash \\\\ \\s \\n",
        "日本語のフォルダ",
        "-leading dash",
        " leading blank",
        "shell ;&|<>~#()*?[]{}!=",
    };
    for (const char* name : names) {
        SCOPED_TRACE(name);
        CDesktopInstallation installation(QString::fromUtf8(name));
        QString error;
        ASSERT_TRUE(CDesktopFiles(installation.path).Register(installation.data, std::nullopt, &error))
            << error.toStdString();

        for (const QString& entry : { kEditorEntry, kRemoteEntry }) {
            QString output;
            EXPECT_EQ(
                RunProgram(QStringLiteral("desktop-file-validate"), { installation.Data(entry) }, &output), 0)
                << entry.toStdString() << ": " << output.toStdString();
        }
        const QString project
            = installation.folder.WriteFile(QStringLiteral("shows/-名前 'a' \"b\" $c %f `d` \\e.kdp"), "PK");
        const struct {
            QString entry;
            QStringList files;
            QStringList arguments;
        } launches[] = {
            { kEditorEntry, { project }, { QStringLiteral("--"), project } },
            { kEditorEntry, {}, { QStringLiteral("--") } },
            { kRemoteEntry, {}, {} },
        };
        for (const auto& launch : launches) {
            const QString record = installation.folder.FilePath(QStringLiteral("record"));
            QFile::remove(record);
            QString output;
            const int launched = RunProgram(QStringLiteral("gio"),
                QStringList { QStringLiteral("launch"), installation.Data(launch.entry) } + launch.files,
                &output, { QStringLiteral("KALEIDRA_TEST_RECORD=") + record });
            EXPECT_EQ(launched, 0) << output.toStdString();
            if (launched == 0) {
                EXPECT_EQ(RecordedArguments(record), launch.arguments) << launch.entry.toStdString();
            }
        }
        EXPECT_TRUE(CDesktopFiles(installation.path).IsRegisteredIn(installation.data));
        EXPECT_FALSE(
            CDesktopFiles(installation.path + QStringLiteral("2")).IsRegisteredIn(installation.data));
    }
}

// What is registered is exactly the installation's files, and it goes again without a trace,
// while the files of other programs in the same data folder stay as they were. The desktop's
// caches follow both ways; an icon cache is kept where the theme keeps one.
TEST(DesktopFiles, RegisteringAndUnregisteringTouchOnlyTheInstallationsFiles)
{
    for (const bool themeKeepsACache : { true, false }) {
        SCOPED_TRACE(themeKeepsACache ? "a theme with its index" : "a theme without cache");
        CDesktopInstallation installation;
        const CTempFolder& folder = installation.folder;
        folder.WriteFile(QStringLiteral("share/applications/other.desktop"),
            "[Desktop Entry]\nType=Application\nName=Other\nExec=other %f\nMimeType=application/zip;\n");
        folder.WriteFile(QStringLiteral("share/mime/packages/other.xml"),
            "<?xml version=\"1.0\"?>\n<mime-info "
            "xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
            "  <mime-type type=\"application/x-other\"><glob pattern=\"*.other\"/></mime-type>\n"
            "</mime-info>\n");
        folder.WriteFile(QStringLiteral("share/icons/hicolor/48x48/apps/other.png"), "other icon");
        if (themeKeepsACache)
            folder.WriteFile(QStringLiteral("share/icons/hicolor/index.theme"),
                "[Icon Theme]\nName=Hicolor\nDirectories=48x48/apps\n\n[48x48/apps]\nSize=48\n");
        const QMap<QString, QByteArray> before = FilesWithContents(installation.data);

        QString error;
        ASSERT_TRUE(CDesktopFiles(installation.path).Register(installation.data, std::nullopt, &error))
            << error.toStdString();

        const QMap<QString, QByteArray> registered = FilesWithContents(installation.data);
        for (const QString& relative : installation.files) {
            SCOPED_TRACE(relative.toStdString());
            const QByteArray source = folder.ReadFile(QStringLiteral("opt/kaleidra/bin/desktop/") + relative);
            ASSERT_TRUE(registered.contains(relative));
            if (!relative.endsWith(QStringLiteral(".desktop"))) {
                EXPECT_EQ(registered.value(relative), source);
                continue;
            }
            // The entry as the installation carries it, its program named by its path, which
            // needs no quotes here.
            QByteArray expected = source;
            const QByteArray program = (installation.path + QStringLiteral("/bin/")).toUtf8();
            expected.replace("\nExec=", "\nExec=" + program).replace("\nTryExec=", "\nTryExec=" + program);
            EXPECT_EQ(registered.value(relative), expected);
        }
        for (auto other = before.begin(); other != before.end(); ++other)
            EXPECT_EQ(registered.value(other.key()), other.value()) << other.key().toStdString();
        EXPECT_TRUE(registered.value(QStringLiteral("applications/mimeinfo.cache"))
                        .contains("application/x-kaleidra-project=oxtrel-kaleidra.desktop;"));
        EXPECT_TRUE(registered.value(QStringLiteral("applications/mimeinfo.cache"))
                        .contains("application/x-kaleidra-package=oxtrel-kaleidra.desktop;"));
        EXPECT_TRUE(
            registered.value(QStringLiteral("mime/globs2")).contains("application/x-kaleidra-project:*.kdp"));
        EXPECT_TRUE(registered.value(QStringLiteral("mime/globs2"))
                        .contains("application/x-kaleidra-package:*.kdpp"));
        EXPECT_EQ(registered.contains(QStringLiteral("icons/hicolor/icon-theme.cache")), themeKeepsACache);
        if (themeKeepsACache) {
            EXPECT_TRUE(registered.value(QStringLiteral("icons/hicolor/icon-theme.cache"))
                            .contains("application-x-kaleidra-package"));
        }

        EXPECT_EQ(
            CDesktopFiles(installation.path).Unregister(installation.data, std::nullopt), QStringList());

        const QMap<QString, QByteArray> after = FilesWithContents(installation.data);
        for (auto other = before.begin(); other != before.end(); ++other)
            EXPECT_EQ(after.value(other.key()), other.value()) << other.key().toStdString();
        EXPECT_EQ(FilesNamingTheProduct(installation.data), QStringList());
        EXPECT_TRUE(after.value(QStringLiteral("applications/mimeinfo.cache"))
                        .contains("application/zip=other.desktop;"));
        // The size folders that held only the installation's icons go; the others stay.
        EXPECT_FALSE(QFileInfo::exists(installation.Data(QStringLiteral("icons/hicolor/256x256"))));
        EXPECT_FALSE(QFileInfo::exists(installation.Data(QStringLiteral("icons/hicolor/48x48/mimetypes"))));
        EXPECT_TRUE(QFileInfo(installation.Data(QStringLiteral("icons/hicolor"))).isDir());
        EXPECT_FALSE(CDesktopFiles(installation.path).IsRegisteredIn(installation.data));
    }
}

// In a data folder that held nothing of the desktop's, the caches a registration made describe
// nothing once its files are gone: unregistering leaves the folder as empty as it was.
TEST(DesktopFiles, UnregisteringLeavesAFolderThatHadNothingWithNothing)
{
    for (const bool themeKeepsACache : { false, true }) {
        SCOPED_TRACE(themeKeepsACache ? "an icon cache made too" : "no icon cache");
        CDesktopInstallation installation;
        if (themeKeepsACache) {
            // A theme cache the registration makes only where the theme has one: one of nothing.
            installation.folder.WriteFile(QStringLiteral("share/icons/hicolor/icon-theme.cache"), "");
        }
        QString error;
        ASSERT_TRUE(CDesktopFiles(installation.path).Register(installation.data, std::nullopt, &error))
            << error.toStdString();
        ASSERT_TRUE(QFileInfo::exists(installation.Data(QStringLiteral("applications/mimeinfo.cache"))));
        ASSERT_TRUE(QFileInfo::exists(installation.Data(QStringLiteral("mime/mime.cache"))));

        EXPECT_EQ(
            CDesktopFiles(installation.path).Unregister(installation.data, std::nullopt), QStringList());

        QStringList left;
        QDirIterator it(installation.data,
            QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
            QDirIterator::Subdirectories);
        while (it.hasNext())
            left.append(QDir(installation.data).relativeFilePath(it.next()));
        EXPECT_EQ(left, QStringList());
    }
}

// Under a bare window manager no desktop is set: xdg-open asks the shared database for the kind
// of the file (through the mimetype program that install-deps installs) and starts the program
// of the entry itself, taking the Exec line's first word for the program. A project file opens
// in the installed editor all the same.
TEST(DesktopFiles, XdgOpenWithoutADesktopStartsTheEditorOnAProjectFile)
{
    CDesktopInstallation installation;
    QString error;
    ASSERT_TRUE(CDesktopFiles(installation.path).Register(installation.data, std::nullopt, &error))
        << error.toStdString();
    // A zip archive, as a project file is.
    const QString project = installation.folder.WriteFile(QStringLiteral("shows/My Show.kdp"),
        QByteArray::fromHex("504b0506000000000000000000000000000000000000"));
    const QString record = installation.folder.FilePath(QStringLiteral("record"));

    // The session of a bare window manager: a display, the user's folders, nothing that names
    // a desktop or a session bus.
    QProcessEnvironment bare;
    bare.insert(QStringLiteral("PATH"), qEnvironmentVariable("PATH"));
    bare.insert(QStringLiteral("HOME"), installation.folder.MakeFolder(QStringLiteral("home")));
    bare.insert(QStringLiteral("DISPLAY"), QStringLiteral(":97"));
    bare.insert(QStringLiteral("XDG_DATA_HOME"), installation.data);
    bare.insert(QStringLiteral("XDG_DATA_DIRS"), QStringLiteral("/usr/share"));
    bare.insert(QStringLiteral("XDG_CONFIG_HOME"), installation.folder.MakeFolder(QStringLiteral("config")));
    bare.insert(QStringLiteral("KALEIDRA_TEST_RECORD"), record);
    QProcess xdgOpen;
    xdgOpen.setProcessEnvironment(bare);
    xdgOpen.setProcessChannelMode(QProcess::MergedChannels);
    xdgOpen.start(QStringLiteral("xdg-open"), { project });
    ASSERT_TRUE(xdgOpen.waitForFinished(60000));
    EXPECT_EQ(xdgOpen.exitCode(), 0) << xdgOpen.readAll().constData();
    EXPECT_EQ(RecordedArguments(record), (QStringList { QStringLiteral("--"), project }));
}

// A registration that fails half-way takes back what it made and says why; one that cannot
// name the program in an entry writes nothing.
TEST(DesktopFiles, AFailedRegistrationLeavesNothingOfItsOwn)
{
    {
        CDesktopInstallation installation;
        // Entries and file kinds can be written, the icons cannot.
        installation.folder.WriteFile(QStringLiteral("share/icons"), "a file where the icons' folder goes");
        QString error;
        EXPECT_FALSE(CDesktopFiles(installation.path).Register(installation.data, std::nullopt, &error));
        EXPECT_TRUE(error.contains(installation.Data(QStringLiteral("icons/hicolor"))))
            << error.toStdString();
        EXPECT_EQ(QDir(installation.data).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
            QStringList { QStringLiteral("icons") });
    }
    // A folder whose name the desktop could not start a program from.
    for (const QString& name : { QStringLiteral("line\nbreak"), QStringLiteral("percent %f") }) {
        SCOPED_TRACE(name.toStdString());
        CDesktopInstallation installation(name);
        QString error;
        EXPECT_FALSE(CDesktopFiles(installation.path).Register(installation.data, std::nullopt, &error));
        EXPECT_TRUE(error.contains(QStringLiteral("control character or \"%\""))) << error.toStdString();
        EXPECT_FALSE(QFileInfo::exists(installation.data));
    }
    {
        CDesktopInstallation installation;
        QFile::remove(installation.path + QStringLiteral("/bin/desktop/") + kEditorEntry);
        QString error;
        EXPECT_FALSE(CDesktopFiles(installation.path).Register(installation.data, std::nullopt, &error));
        EXPECT_TRUE(error.contains(kEditorEntry)) << error.toStdString();
        EXPECT_FALSE(QFileInfo::exists(installation.data));
    }
}

namespace {

// The sandbox's installation and package with the build's desktop files, the installation's
// registered in the machine's data folder of the sandbox.
void GiveTheSandboxDesktopFiles(CUpdateSandbox& sandbox)
{
    CopyBuildDesktopFiles(sandbox.Path(QStringLiteral("install")));
    CopyBuildDesktopFiles(sandbox.Package(QStringLiteral("ProgramFiles/Kaleidra")));
}

} // namespace

// An update writes the desktop files again from the new version, still naming the installation,
// where they are registered; a data folder whose files name another installation is left alone.
TEST(DesktopFiles, AnUpdateRefreshesTheFilesWhereTheyNameTheInstallation)
{
    CUpdateSandbox sandbox;
    GiveTheSandboxDesktopFiles(sandbox);
    const QString newEntry
        = sandbox.Package(QStringLiteral("ProgramFiles/Kaleidra/bin/desktop/") + kEditorEntry);
    QByteArray entry = sandbox.m_folder.ReadFile(
        QStringLiteral("package/Data/ProgramFiles/Kaleidra/bin/desktop/") + kEditorEntry);
    entry.replace("\nComment=", "\nComment=New version: ");
    sandbox.Write(QStringLiteral("package/Data/ProgramFiles/Kaleidra/bin/desktop/") + kEditorEntry, entry);
    ASSERT_TRUE(QFileInfo::exists(newEntry));
    CTestUpdateEnvironment& machine = sandbox.m_environment;
    QString error;
    ASSERT_TRUE(CDesktopFiles(sandbox.Path(QStringLiteral("install")))
                    .Register(machine.systemData, std::nullopt, &error))
        << error.toStdString();
    // The user's own data folder holds the files of another installation.
    ASSERT_TRUE(CDesktopFiles(sandbox.Path(QStringLiteral("install")))
                    .Register(machine.userData, std::nullopt, &error));
    QByteArray others = sandbox.m_folder.ReadFile(QStringLiteral("home/.local/share/") + kEditorEntry);
    others.replace(sandbox.Path(QStringLiteral("install")).toUtf8(), "/opt/other");
    sandbox.Write(QStringLiteral("home/.local/share/") + kEditorEntry, others);
    sandbox.m_dialogs.AnswerMessageBox(platform::IDYES);
    sandbox.m_dialogs.AnswerMessageBox(platform::IDOK);

    EXPECT_TRUE(sandbox.Run());

    EXPECT_EQ(sandbox.m_dialogs.MessageTexts().back(), Success());
    const QByteArray refreshed = sandbox.m_folder.ReadFile(QStringLiteral("usr/local/share/") + kEditorEntry);
    EXPECT_EQ(EntryLine(refreshed, QStringLiteral("Comment")),
        QStringLiteral("New version: Edit and play projection mapping shows"));
    EXPECT_EQ(
        EntryLine(refreshed, QStringLiteral("TryExec")), sandbox.Install(QStringLiteral("bin/Kaleidra")));
    EXPECT_TRUE(CDesktopFiles(sandbox.Path(QStringLiteral("install"))).IsRegisteredIn(machine.systemData));
    EXPECT_EQ(sandbox.m_folder.ReadFile(QStringLiteral("home/.local/share/") + kEditorEntry), others);
}

// Under sudo, the desktop files in the desktop user's own data folder, and the caches made
// there, stay theirs through an update.
TEST(DesktopFiles, AnUpdateLeavesTheDesktopUsersFilesTheirs)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "acting for the desktop user needs root";
    const platform::FileOwner owner { 4242, 4343 };
    CUpdateSandbox sandbox;
    GiveTheSandboxDesktopFiles(sandbox);
    sandbox.ActForDesktopUser(owner);
    CTestUpdateEnvironment& machine = sandbox.m_environment;
    QString error;
    ASSERT_TRUE(
        CDesktopFiles(sandbox.Path(QStringLiteral("install"))).Register(machine.userData, owner, &error))
        << error.toStdString();
    sandbox.m_dialogs.AnswerMessageBox(platform::IDYES);
    sandbox.m_dialogs.AnswerMessageBox(platform::IDOK);

    EXPECT_TRUE(sandbox.Run());

    EXPECT_EQ(sandbox.m_dialogs.MessageTexts().back(), Success());
    for (const QString& relative : { kEditorEntry, QStringLiteral("applications/mimeinfo.cache"),
             QStringLiteral("mime/mime.cache"), QStringLiteral("mime/packages/oxtrel-kaleidra.xml"),
             QStringLiteral("icons/hicolor/48x48/apps/oxtrel-kaleidra.png"),
             QStringLiteral("icons/hicolor") }) {
        SCOPED_TRACE(relative.toStdString());
        struct stat status { };
        ASSERT_EQ(::lstat(QFile::encodeName(machine.userData + u'/' + relative).constData(), &status), 0);
        EXPECT_EQ(status.st_uid, owner.uid);
        EXPECT_EQ(status.st_gid, owner.gid);
    }
}
