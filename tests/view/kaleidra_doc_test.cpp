/*
 * Tests how the document reads and writes its UTF-16 settings file, checks and places the work
 * folder, derives its standard folders, asks before closing and maps the block it shares with the
 * viewer. The fixture points every folder the document looks up into one temporary folder through
 * environment variables, so each test starts with no settings file and with the work folder
 * already made. A test writes the settings text, builds a document on the shared message catalog,
 * calls a read or write method, and then compares the document's fields, the error text, or the
 * keys and bytes in the file. An error text is a catalog message followed by the path in
 * parentheses and, for most write failures, a cause on a line of its own.
 */
#include "core/language_data.h"
#include "core/message_catalog.h"
#include "platform/profile_file.h"
#include "tests/core/qstring_printer.h"
#include "tests/fixtures/scoped_env.h"
#include "tests/fixtures/scripted_dialog_service.h"
#include "tests/fixtures/small_disk.h"
#include "tests/fixtures/temp_folder.h"
#include "view/document_view.h"
#include "view/kaleidra_doc.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>
#include <optional>

namespace {

// A document whose folders all lie in a temporary folder: common application data, home,
// documents and program folder, and a work folder "work".
class KaleidraDocTest : public ::testing::Test {
protected:
    // Members are built in declaration order, so m_temp exists before the environment guards take
    // its paths. Only the application data folder is named and not made here; it appears once
    // WriteSettings writes a file under it.
    KaleidraDocTest()
        : m_appData("KALEIDRA_COMMON_APPDATA", m_temp.FilePath("appdata").toUtf8())
        , m_home("HOME", m_temp.MakeFolder("home").toUtf8())
        , m_documents("KALEIDRA_DOCUMENTS_DIR", m_temp.MakeFolder("home/Documents").toUtf8())
        , m_program("KALEIDRA_PROGRAM_DIR", m_temp.MakeFolder("program").toUtf8())
    {
        // Most tests name this folder as the work folder, and ReadIniSettings refuses one that
        // does not exist.
        m_temp.MakeFolder("work");
    }

    // This is the same path the document derives for itself, as FoldersAndPaths checks, so reads
    // and writes here reach the file the document uses.
    QString SettingsPath() const { return m_temp.FilePath("appdata/Oxtrel/Kaleidra/SETTING/Kaleidra.ini"); }
    QString WorkFolder() const { return m_temp.FilePath("work"); }

    // The settings file as installed: UTF-16 with BOM.
    void WriteSettings(const QString& text) const
    {
        m_temp.WriteFile("appdata/Oxtrel/Kaleidra/SETTING/Kaleidra.ini", Utf16LeWithBom(text));
    }
    void WriteSettingsWithWorkFolder(const QString& more = QString()) const
    {
        // Lines end in CRLF like the installed file. Text in more is appended after the WorkFolder
        // line, so keys given without a header of their own fall in the SYSTEM section.
        WriteSettings(QStringLiteral("[SYSTEM]\r\nWorkFolder=%1\r\n").arg(WorkFolder()) + more);
    }
    QByteArray SettingsBytes() const
    {
        QFile file(SettingsPath());
        // A missing or unreadable file gives empty bytes; tests assert non-empty bytes before they
        // compare the file before and after a write.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    QString Message(int id) { return m_messages.GetMessage(id); }
    QString Setting(const char* section, const QString& key) const
    {
        // Reads through the same profile class the document uses. The placeholder tells a missing
        // key apart from a key that is present but empty, such as a cleared camera name.
        return platform::CProfileFile(SettingsPath())
            .String(QString::fromLatin1(section), key, QStringLiteral("<missing>"));
    }

    CTempFolder m_temp;
    CScopedEnv m_appData;
    CScopedEnv m_home;
    CScopedEnv m_documents;
    CScopedEnv m_program;
    CMessageCatalog m_messages;
    // Declared last, so it is built after the environment guards and destroyed before they restore
    // the environment.
    CKaleidraDoc m_doc { &m_messages };
};

} // namespace

TEST_F(KaleidraDocTest, ReadRefusesMissingFilesAndUnsafeWorkFolders)
{
    m_temp.WriteFile("plain.txt", "x");
    m_temp.MakeFolder("home/shows/work");
    m_temp.MakeFolder("home/Documents/Kaleidra");
    // A symbolic link to the home folder, so the home check must resolve links and not only
    // compare the written text.
    ASSERT_TRUE(QFile::link(m_temp.FilePath("home"), m_temp.FilePath("home-link")));
    // Folders of exactly the field's length and one unit longer.
    const auto folderOfLength = [&](int length) {
        // Worked example: if base is 20 characters long, a length of 260 leaves rest = 240, which
        // gives 139 'w' characters, a '/' and 100 'v' characters. That is 240 characters after
        // base, 260 in all. Splitting the length over two folder names keeps each name short.
        const QString base = m_temp.FilePath("long/");
        const int rest = length - int(base.size());
        return m_temp.MakeFolder(
            "long/" + QString(rest - 101, QLatin1Char('w')) + "/" + QString(100, QLatin1Char('v')));
    };
    const QString fittingFolder = folderOfLength(260);
    const QString longFolder = folderOfLength(261);
    ASSERT_EQ(fittingFolder.size(), 260);
    ASSERT_EQ(longFolder.size(), 261);
    // These folders exist so that each case below is refused for where it lies and not merely
    // because it is missing.
    m_temp.MakeFolder("home/.config");
    m_temp.MakeFolder("home/.ssh");
    m_temp.MakeFolder("home/.local/share");
    m_temp.MakeFolder("xdg/config");
    m_temp.MakeFolder("registry");
    m_temp.MakeFolder("later");
    // The configuration root and the registry store are moved into the temporary folder so that
    // the folders holding them can be named as work folders in the cases below.
    CScopedEnv configHome("XDG_CONFIG_HOME", m_temp.FilePath("xdg/config").toUtf8());
    CScopedEnv registry("KALEIDRA_REGISTRY_HKCU", m_temp.FilePath("registry/hkcu.ini").toUtf8());

    struct Case {
        const char* name;
        std::optional<QString> settings; // nothing: no settings file
        int messageId;
        QString reported; // the path in the error text
    };
    const QString path = SettingsPath();
    auto withWork
        = [](const QString& folder) { return QStringLiteral("[SYSTEM]\r\nWorkFolder=%1\r\n").arg(folder); };
    // Each case names the message id it expects and the path the error repeats. For a refused
    // folder this is the value as written, for example with its trailing slash or as ".", and not
    // a resolved form.
    const Case cases[] = {
        { "no settings file", std::nullopt, 92, path },
        { "no SYSTEM section", QStringLiteral("[VIEWER]\r\nResoMode=1\r\n"), 90, path },
        { "empty work folder", withWork(QString()), 90, path },
        { "work folder missing", withWork(m_temp.FilePath("gone")), 91, m_temp.FilePath("gone") },
        { "work folder is a file", withWork(m_temp.FilePath("plain.txt")), 91, m_temp.FilePath("plain.txt") },
        { "file-system root", withWork("/"), 91, "/" },
        { "home folder", withWork(m_temp.FilePath("home")), 91, m_temp.FilePath("home") },
        { "home folder through a link", withWork(m_temp.FilePath("home-link")), 91,
            m_temp.FilePath("home-link") },
        { "folder holding the home folder", withWork(m_temp.Path()), 91, m_temp.Path() },
        { "documents folder", withWork(m_temp.FilePath("home/Documents")), 91,
            m_temp.FilePath("home/Documents") },
        { "program folder", withWork(m_temp.FilePath("program") + "/"), 91,
            m_temp.FilePath("program") + "/" },
        { "product folder in the documents", withWork(m_temp.FilePath("home/Documents/Kaleidra")), 91,
            m_temp.FilePath("home/Documents/Kaleidra") },
        { "folder holding the settings file", withWork(m_temp.FilePath("appdata")), 91,
            m_temp.FilePath("appdata") },
        { "longer than its field", withWork(longFolder), 91, longFolder },
        { "home's configuration folder", withWork(m_temp.FilePath("home/.config")), 91,
            m_temp.FilePath("home/.config") },
        { "home's keys", withWork(m_temp.FilePath("home/.ssh")), 91, m_temp.FilePath("home/.ssh") },
        { "inside a hidden folder of the home", withWork(m_temp.FilePath("home/.local/share")), 91,
            m_temp.FilePath("home/.local/share") },
        { "folder holding the configuration root", withWork(m_temp.FilePath("xdg")), 91,
            m_temp.FilePath("xdg") },
        { "folder holding the registry store", withWork(m_temp.FilePath("registry")), 91,
            m_temp.FilePath("registry") },
        { "/etc", withWork("/etc"), 91, "/etc" },
        { "/usr", withWork("/usr"), 91, "/usr" },
        { "inside /usr", withWork("/usr/share"), 91, "/usr/share" },
        { "/var", withWork("/var"), 91, "/var" },
        { "/tmp itself", withWork("/tmp"), 91, "/tmp" },
        { "relative to the start folder", withWork("."), 91, "." },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Removing the file makes the first case run with no settings file. It also keeps one
        // case's settings from carrying over into the next case.
        QFile::remove(path);
        if (c.settings)
            WriteSettings(*c.settings);
        // A fresh document for each case, so a work folder accepted earlier cannot remain set.
        CKaleidraDoc doc(&m_messages);
        QString error;
        EXPECT_FALSE(doc.ReadIniSettings(error));
        EXPECT_EQ(error, Message(c.messageId) + "(" + c.reported + ")");
        // A refused read leaves the work folder empty instead of holding the refused value.
        EXPECT_TRUE(doc.GetWorkFolder().isEmpty());
    }

    {
        // A documents folder that is not made yet is protected all the same.
        CScopedEnv laterDocuments("KALEIDRA_DOCUMENTS_DIR", m_temp.FilePath("later/Documents").toUtf8());
        // The documents folder named by the environment does not exist yet, but "later" would
        // contain it, so "later" is refused.
        WriteSettings(withWork(m_temp.FilePath("later")));
        CKaleidraDoc doc(&m_messages);
        QString error;
        EXPECT_FALSE(doc.ReadIniSettings(error));
        EXPECT_EQ(error, Message(91) + "(" + m_temp.FilePath("later") + ")");
    }

    // A folder inside the home folder is fine, and so is one of the field's full length.
    for (const QString& fine : { m_temp.FilePath("home/shows/work"), fittingFolder }) {
        SCOPED_TRACE(fine.toStdString());
        WriteSettings(withWork(fine));
        QString error;
        CKaleidraDoc doc(&m_messages);
        // The error is streamed so that a failing case shows the message the document gave.
        EXPECT_TRUE(doc.ReadIniSettings(error)) << error.toStdString();
        EXPECT_EQ(doc.GetWorkFolder(), fine);
    }
}

TEST_F(KaleidraDocTest, ReadTakesValuesChecksAndFallbacks)
{
    WriteSettingsWithWorkFolder(
        QStringLiteral("FrameColor01=1,2,3\r\n"
                       "FrameColor03=10,20\r\n"
                       "FrameColor04=\r\n"
                       "FrameColor05=7\r\n"
                       "CameraImgSize01=1280,720\r\n"
                       "CameraImgSize02=800x600\r\n"
                       "CameraImgSize03=640,480\r\n"
                       "CameraImgSize04=\r\n"
                       "CameraImgSize05=320,240\r\n"
                       "ImageDefaultTime=500abc\r\n"
                       "EffectDefaultTime=-30\r\n"
                       "GuideDefaultStatus=1\r\n"
                       "[REMOTE]\r\nSrvIPAdd= 192.168.0.10 \r\n"
                       "[VIEWER]\r\nViewerMode=2\r\nResoMode=7\r\n"
                       "[AUTO_PLAY]\r\nAutoPlayMode=1\r\n"
                       "[CAMERA]\r\nCameraCount=3\r\nCameraId01=2\r\n"
                       "CameraName01=正面カメラ\r\nCameraImgSizeX01=1280\r\nCameraImgSizeY01=720\r\n"
                       "CameraName03=\r\n"));
    QString error;
    // Colours: FrameColor01=1,2,3 is taken whole. FrameColor02 is absent and FrameColor04 is
    // empty, so both become 255,255,255. FrameColor03=10,20 and FrameColor05=7 fill each missing
    // component with 255.
    ASSERT_TRUE(m_doc.ReadIniSettings(error)) << error.toStdString();

    EXPECT_EQ(m_doc.GetWorkFolder(), WorkFolder());
    struct Color {
        int n;
        int r, g, b;
    };
    for (const Color& c : { Color { 1, 1, 2, 3 }, Color { 2, 255, 255, 255 }, Color { 3, 10, 20, 255 },
             Color { 4, 255, 255, 255 }, Color { 5, 7, 255, 255 } }) {
        SCOPED_TRACE(c.n);
        EXPECT_EQ(m_doc.FrameColorR[size_t(c.n - 1)], c.r);
        EXPECT_EQ(m_doc.FrameColorG[size_t(c.n - 1)], c.g);
        EXPECT_EQ(m_doc.FrameColorB[size_t(c.n - 1)], c.b);
    }
    // A size without a comma is skipped; the empty fourth ends the list.
    EXPECT_EQ(m_doc.CameraImageWidths, (std::vector<int32_t> { 1280, 640 }));
    EXPECT_EQ(m_doc.CameraImageHeights, (std::vector<int32_t> { 720, 480 }));
    // Only the leading digits count: "500abc" gives 500. A negative value such as -30 is kept as
    // written.
    EXPECT_EQ(m_doc.ImageDefaultTime, 500);
    EXPECT_EQ(m_doc.EffectDefaultTime, -30);
    // ProjectDefaultTime is absent, so it takes 18000.
    EXPECT_EQ(m_doc.ProjectDefaultTime, 18000);
    EXPECT_EQ(m_doc.GuideDefaultStatus, 1);
    EXPECT_EQ(m_doc.SrvIPAdd, QStringLiteral("192.168.0.10"));
    // ViewerMode=2 and ResoMode=7 are both set to 0. Compare a ResoMode left out entirely, which
    // gives 1 in ReadDefaultsCountsAndLanguageName.
    EXPECT_EQ(m_doc.ViewerMode, 0);
    EXPECT_EQ(m_doc.ResoMode, 0);
    // ProjectorDisplayNo is absent from the VIEWER section and reads as 2.
    EXPECT_EQ(m_doc.ProjectorDisplayNo, 2);
    EXPECT_EQ(m_doc.AutoPlayMode, 1);
    EXPECT_EQ(m_doc.CameraCount, 3);
    // CameraCount=3 makes three entries. Camera 3's empty name and camera 2's missing one both
    // take the default name followed by the camera's 1-based number, and a missing id or size
    // reads as 0.
    const std::vector<tagCAMERA_SETTING_DATA> cameras = {
        { 2, QStringLiteral("正面カメラ"), 1280, 720 },
        { 0, QStringLiteral("カメラ2"), 0, 0 },
        { 0, QStringLiteral("カメラ3"), 0, 0 },
    };
    EXPECT_EQ(m_doc.CameraList, cameras);
}

// A work folder written "~/..." is a folder in the home of the user who runs the editor, made at
// the start when it is missing, so that one settings file serves every user; it is refused where
// any other work folder would be.
TEST_F(KaleidraDocTest, AWorkFolderInTheHomeIsTheUsersOwnAndMadeWhenMissing)
{
    m_temp.MakeFolder("home/shows/work");
    m_temp.MakeFolder("home/.ssh");
    struct Case {
        const char* value;
        QString folder; // empty: refused with message 91
        const char* notMade; // a folder that must not appear, or null
    };
    // A "~/" value is resolved against HOME and normalised: "~/shows/../KaleidraWork/" ends up as
    // home/KaleidraWork with no trailing slash. "~" and "~/" name the home folder itself and are
    // refused, and so are "~/Documents", a path that climbs out of the home, and "~someone/work".
    const Case cases[] = {
        { "~/KaleidraWork", m_temp.FilePath("home/KaleidraWork"), nullptr },
        { "~/shows/new/work", m_temp.FilePath("home/shows/new/work"), nullptr },
        { "~/shows/work", m_temp.FilePath("home/shows/work"), nullptr },
        { "~/shows/../KaleidraWork/", m_temp.FilePath("home/KaleidraWork"), nullptr },
        { "~", QString(), nullptr },
        { "~/", QString(), nullptr },
        { "~/.ssh/work", QString(), "home/.ssh/work" },
        { "~/Documents", QString(), nullptr },
        { "~/../outside", QString(), "outside" },
        { "~someone/work", QString(), nullptr },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        WriteSettings(QStringLiteral("[SYSTEM]\r\nWorkFolder=%1\r\n").arg(QString::fromUtf8(c.value)));
        CKaleidraDoc doc(&m_messages);
        QString error;
        // A refused value is reported as written in the settings file, tilde included, and not as
        // the expanded path.
        if (c.folder.isEmpty()) {
            EXPECT_FALSE(doc.ReadIniSettings(error));
            EXPECT_EQ(error, Message(91) + "(" + QString::fromUtf8(c.value) + ")");
        } else {
            EXPECT_TRUE(doc.ReadIniSettings(error)) << error.toStdString();
            EXPECT_EQ(doc.GetWorkFolder(), c.folder);
            // An accepted folder exists afterwards, whether it was made by the read or was already
            // there.
            EXPECT_TRUE(QFileInfo(c.folder).isDir());
        }
        if (c.notMade) {
            // A refused folder must not be created on the way to refusing it: neither
            // home/.ssh/work nor the "outside" that "~/../outside" would reach.
            EXPECT_FALSE(QFileInfo::exists(m_temp.FilePath(QString::fromUtf8(c.notMade))));
        }
    }
}

// The settings file the programs deliver reads as the editor's defaults, with a work folder of the
// user's own in their home, a picture time and this machine's address for the remote.
TEST_F(KaleidraDocTest, TheDeliveredSettingsFileHoldsTheDefaults)
{
    WriteSettingsWithWorkFolder();
    // A document read from nothing but a work folder supplies the reader's own defaults for
    // comparison.
    CKaleidraDoc defaults(&m_messages);
    QString error;
    ASSERT_TRUE(defaults.ReadIniSettings(error)) << error.toStdString();

    QFile::remove(SettingsPath());
    // KALEIDRA_BIN_DIR is a build-time macro naming the folder that holds the delivered settings
    // file.
    ASSERT_TRUE(QFile::copy(QStringLiteral(KALEIDRA_BIN_DIR "/Kaleidra.ini"), SettingsPath()));
    CKaleidraDoc delivered(&m_messages);
    ASSERT_TRUE(delivered.ReadIniSettings(error)) << error.toStdString();
    // The delivered work folder is home-relative, so it resolves into this test's HOME and is made
    // there by the read.
    EXPECT_EQ(delivered.GetWorkFolder(), m_temp.FilePath("home/KaleidraWork"));
    EXPECT_TRUE(QFileInfo(m_temp.FilePath("home/KaleidraWork")).isDir());
    // A picture time and a remote address the settings dialog accepts, where the reader's own
    // defaults (0 and nothing) would be refused.
    EXPECT_EQ(delivered.ImageDefaultTime, 500);
    EXPECT_EQ(delivered.EffectDefaultTime, defaults.EffectDefaultTime);
    EXPECT_EQ(delivered.ProjectDefaultTime, defaults.ProjectDefaultTime);
    EXPECT_EQ(delivered.GuideDefaultStatus, defaults.GuideDefaultStatus);
    EXPECT_EQ(delivered.SrvIPAdd, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(delivered.ViewerMode, defaults.ViewerMode);
    EXPECT_EQ(delivered.ResoMode, defaults.ResoMode);
    EXPECT_EQ(delivered.ProjectorDisplayNo, defaults.ProjectorDisplayNo);
    EXPECT_EQ(delivered.AutoPlayMode, defaults.AutoPlayMode);
    EXPECT_EQ(delivered.CameraCount, defaults.CameraCount);
    EXPECT_EQ(delivered.CameraList.size(), defaults.CameraList.size());
    EXPECT_EQ(delivered.CameraImageWidths, defaults.CameraImageWidths);
    EXPECT_EQ(delivered.FrameColorR, defaults.FrameColorR);
    EXPECT_EQ(delivered.FrameColorG, defaults.FrameColorG);
    EXPECT_EQ(delivered.FrameColorB, defaults.FrameColorB);
    // Every key is there, not left to the reader's defaults.
    for (const char* key : { "ImageDefaultTime", "EffectDefaultTime", "ProjectDefaultTime",
             "GuideDefaultStatus", "FrameColor10" })
        EXPECT_NE(Setting("SYSTEM", QString::fromLatin1(key)), QStringLiteral("<missing>")) << key;
    EXPECT_NE(Setting("VIEWER", QStringLiteral("ProjectorDisplayNo")), QStringLiteral("<missing>"));
    EXPECT_NE(Setting("CAMERA", QStringLiteral("CameraCount")), QStringLiteral("<missing>"));
}

TEST_F(KaleidraDocTest, ReadDefaultsCountsAndLanguageName)
{
    struct Case {
        const char* name;
        QString more;
        int32_t resoMode;
        int32_t cameraCount;
        int32_t cameras;
    };
    // Worked cases: with no key, ResoMode is 1; ResoMode=4 is kept; AutoPlayMode=2 falls back to
    // 0. CameraCount=-3 is kept but makes no entries, and 5000000000 is capped to 99, with 99
    // entries.
    const Case cases[] = {
        { "nothing but the work folder", QString(), 1, 0, 0 },
        { "resolution mode 4 kept, auto-play mode 2 refused",
            "[VIEWER]\r\nResoMode=4\r\n[AUTO_PLAY]\r\nAutoPlayMode=2\r\n", 4, 0, 0 },
        { "negative camera count", "[CAMERA]\r\nCameraCount=-3\r\n", 1, -3, 0 },
        { "huge camera count capped", "[CAMERA]\r\nCameraCount=5000000000\r\n", 1, 99, 99 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteSettingsWithWorkFolder(c.more);
        CKaleidraDoc doc(&m_messages);
        QString error;
        ASSERT_TRUE(doc.ReadIniSettings(error)) << error.toStdString();
        EXPECT_EQ(doc.ResoMode, c.resoMode);
        EXPECT_EQ(doc.ProjectorDisplayNo, 2);
        EXPECT_EQ(doc.AutoPlayMode, 0);
        EXPECT_EQ(doc.ProjectDefaultTime, 18000);
        EXPECT_TRUE(doc.SrvIPAdd.isEmpty());
        EXPECT_EQ(doc.CameraCount, c.cameraCount);
        EXPECT_EQ(int(doc.CameraList.size()), c.cameras);
        EXPECT_TRUE(doc.CameraImageWidths.empty());
        // FrameColorB has at least ten entries, and the tenth is 255 when no key sets it.
        EXPECT_EQ(doc.FrameColorB[9], 255);
    }

    // The default camera name comes from the language table.
    const QString programFolder = m_temp.FilePath("program");
    // The language file must be UTF-16 with a BOM, like the settings file, and it is loaded from
    // the program folder.
    m_temp.WriteFile("program/Language.dat", Utf16LeWithBom("[DEFAULT_NAME]\r\nCAMERA_NAME=Cam\r\n"));
    CLanguageData language;
    language.LoadFromFolder(programFolder);
    WriteSettingsWithWorkFolder("[CAMERA]\r\nCameraCount=2\r\nCameraName01=Front\r\n");
    // This document takes the language table, so default camera names come from it and not from
    // the built-in name.
    CKaleidraDoc doc(&m_messages, &language);
    QString error;
    ASSERT_TRUE(doc.ReadIniSettings(error));
    ASSERT_EQ(doc.CameraList.size(), 2u);
    EXPECT_EQ(doc.CameraList[0].CameraName, QStringLiteral("Front"));
    // Camera 1 keeps its written name. Camera 2 has none and takes the language table's "Cam"
    // followed by its number, 2.
    EXPECT_EQ(doc.CameraList[1].CameraName, QStringLiteral("Cam2"));
}

TEST_F(KaleidraDocTest, WriteSettingsReplacesTheSixValuesAndKeepsTheRest)
{
    // The comment line and the old ImageDefaultTime=0 must come through the write: the first is
    // kept and the second is replaced.
    WriteSettingsWithWorkFolder("; installed defaults\r\nImageDefaultTime=0\r\n[VIEWER]\r\nResoMode=1\r\n");
    m_doc.ImageDefaultTime = 700;
    m_doc.EffectDefaultTime = 50;
    m_doc.SrvIPAdd = QStringLiteral("10.0.0.2");
    m_doc.ViewerMode = 1;
    m_doc.ResoMode = 3;
    m_doc.ProjectorDisplayNo = 1;
    QString error;
    ASSERT_TRUE(m_doc.WriteIniSettings(error)) << error.toStdString();

    // Each value is written back as decimal text under its own section.
    EXPECT_EQ(Setting("SYSTEM", "ImageDefaultTime"), "700");
    EXPECT_EQ(Setting("SYSTEM", "EffectDefaultTime"), "50");
    EXPECT_EQ(Setting("REMOTE", "SrvIPAdd"), "10.0.0.2");
    EXPECT_EQ(Setting("VIEWER", "ViewerMode"), "1");
    EXPECT_EQ(Setting("VIEWER", "ResoMode"), "3");
    EXPECT_EQ(Setting("VIEWER", "ProjectorDisplayNo"), "1");
    EXPECT_EQ(Setting("SYSTEM", "WorkFolder"), WorkFolder());
    const platform::CProfileFile written(SettingsPath());
    EXPECT_TRUE(written.ToText().contains("; installed defaults"));
    // FF FE is the little-endian UTF-16 byte order mark, which the rewrite must keep at the start
    // of the file.
    EXPECT_EQ(SettingsBytes().left(2), QByteArray("\xFF\xFE")) << "still UTF-16 with BOM";

    // A second document reading the file proves that the rewrite can still be parsed.
    CKaleidraDoc reread(&m_messages);
    ASSERT_TRUE(reread.ReadIniSettings(error));
    EXPECT_EQ(reread.ImageDefaultTime, 700);
    EXPECT_EQ(reread.ResoMode, 3);
}

TEST_F(KaleidraDocTest, FailedWritesLeaveTheFileAsItWas)
{
    struct Case {
        const char* name;
        bool readOnly;
        QString address;
        int messageId;
        QString cause; // said on a line of its own after the message and the path
    };
    // The read-only case expects the message, the path and the system's text for EACCES. A line
    // break in the address cannot be stored on one ini line, so that case fails with message 95
    // and the value quoted on the next line.
    const Case cases[] = {
        { "read-only file", true, "10.0.0.2", 93, QString::fromLocal8Bit(std::strerror(EACCES)) },
        { "address that no ini line can hold", false, "10.0.0.2\nResoMode=0", 95,
            QStringLiteral("書き込めない値です: 10.0.0.2\nResoMode=0") },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteSettingsWithWorkFolder("ImageDefaultTime=5\r\n");
        if (c.readOnly) {
            // Owner and group may read but not write, so the write fails on permission.
            ASSERT_TRUE(
                QFile::setPermissions(SettingsPath(), QFileDevice::ReadOwner | QFileDevice::ReadGroup));
        }
        const QByteArray before = SettingsBytes();
        ASSERT_FALSE(before.isEmpty());
        // The values changed before the write must not reach the file, since the comparison with
        // before expects identical bytes.
        m_doc.ImageDefaultTime = 900;
        m_doc.SrvIPAdd = c.address;
        QString error;
        EXPECT_FALSE(m_doc.WriteIniSettings(error));
        EXPECT_EQ(error, Message(c.messageId) + "(" + SettingsPath() + ")\n" + c.cause);
        EXPECT_EQ(SettingsBytes(), before);
        // Write permission is given back so that the next case's WriteSettings can replace the
        // file.
        QFile::setPermissions(SettingsPath(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }

    // With no settings file, both writers fail with message 92 and no cause line, and neither one
    // creates the file.
    QFile::remove(SettingsPath());
    QString error;
    EXPECT_FALSE(m_doc.WriteIniSettings(error));
    EXPECT_EQ(error, Message(92) + "(" + SettingsPath() + ")");
    EXPECT_FALSE(m_doc.WriteCameraSettings(error, {}));
    EXPECT_EQ(error, Message(92) + "(" + SettingsPath() + ")");
    EXPECT_FALSE(QFile::exists(SettingsPath())) << "the settings file is never created";
}

// The settings folder on a file system mounted read-only: a change is refused naming its field,
// with the cause the system gives, and the file stays as it was.
TEST_F(KaleidraDocTest, AReadOnlySettingsFolderIsReportedWithTheSystemsCause)
{
    WriteSettingsWithWorkFolder("ImageDefaultTime=5\r\n[CAMERA]\r\nCameraCount=0\r\n");
    const QByteArray before = SettingsBytes();
    // Mounts a 1 MiB file system over the settings folder. Where the mount cannot be made, the
    // test is skipped with the reason the disk gives.
    CSmallDisk disk(QFileInfo(SettingsPath()).path(), 1 << 20);
    if (!disk.IsMounted())
        GTEST_SKIP() << disk.Problem().toStdString();
    // The mount hides what the folder held before, so the same settings are written again inside
    // it; their bytes match before.
    WriteSettingsWithWorkFolder("ImageDefaultTime=5\r\n[CAMERA]\r\nCameraCount=0\r\n");
    ASSERT_TRUE(disk.SetReadOnly(true));
    // The cause is the system's text for EROFS, on a line of its own after the path.
    const QString cause = QLatin1Char('\n') + QString::fromLocal8Bit(std::strerror(EROFS));
    QString error;
    m_doc.ImageDefaultTime = 900;
    EXPECT_FALSE(m_doc.WriteIniSettings(error));
    EXPECT_EQ(error, Message(93) + "(" + SettingsPath() + ")" + cause);
    EXPECT_FALSE(m_doc.WriteCameraSettings(error, { { 1, QStringLiteral("X"), 1, 1 } }));
    EXPECT_EQ(error, Message(98) + "(" + SettingsPath() + ")" + cause);
    // WriteIniInt reports only success or failure, so here the file's bytes are the evidence.
    EXPECT_FALSE(
        m_doc.WriteIniInt(SettingsPath(), QStringLiteral("SYSTEM"), QStringLiteral("ImageDefaultTime"), 7));
    EXPECT_EQ(SettingsBytes(), before);
}

TEST_F(KaleidraDocTest, OneCameraWrittenOverThreeClearsTheOtherGroups)
{
    WriteSettingsWithWorkFolder(
        "[CAMERA]\r\nCameraCount=3\r\n"
        "CameraId01=0\r\nCameraName01=A\r\nCameraImgSizeX01=640\r\nCameraImgSizeY01=480\r\n"
        "CameraId02=1\r\nCameraName02=B\r\nCameraImgSizeX02=800\r\nCameraImgSizeY02=600\r\n"
        "CameraId03=2\r\nCameraName03=C\r\nCameraImgSizeX03=1280\r\nCameraImgSizeY03=720\r\n");
    QString error;
    ASSERT_TRUE(m_doc.ReadIniSettings(error));
    ASSERT_EQ(m_doc.CameraList.size(), 3u);

    // One camera written over a list of three must also reset the entries for cameras 2 and 3 in
    // the file and in CameraList.
    const std::vector<tagCAMERA_SETTING_DATA> one = { { 4, QStringLiteral("ステージ"), 1920, 1080 } };
    ASSERT_TRUE(m_doc.WriteCameraSettings(error, one)) << error.toStdString();
    EXPECT_EQ(m_doc.CameraList, one);
    EXPECT_EQ(m_doc.CameraCount, 1);

    struct Group {
        int n;
        QString id, name, x, y;
    };
    for (const Group& g : { Group { 1, "4", "ステージ", "1920", "1080" }, Group { 2, "0", "", "0", "0" },
             Group { 3, "0", "", "0", "0" } }) {
        SCOPED_TRACE(g.n);
        // Group numbers are two digits padded with zeros; for example, 2 gives "02" and the key
        // "CameraId02".
        const QString n = QStringLiteral("%1").arg(g.n, 2, 10, QLatin1Char('0'));
        EXPECT_EQ(Setting("CAMERA", "CameraId" + n), g.id);
        EXPECT_EQ(Setting("CAMERA", "CameraName" + n), g.name);
        EXPECT_EQ(Setting("CAMERA", "CameraImgSizeX" + n), g.x);
        EXPECT_EQ(Setting("CAMERA", "CameraImgSizeY" + n), g.y);
    }
    EXPECT_EQ(Setting("CAMERA", "CameraCount"), "1");

    CKaleidraDoc reread(&m_messages);
    ASSERT_TRUE(reread.ReadIniSettings(error));
    EXPECT_EQ(reread.CameraList, one);
}

TEST_F(KaleidraDocTest, FailedCameraWritesKeepTheFileAndTheList)
{
    struct Case {
        const char* name;
        bool readOnly;
        std::vector<tagCAMERA_SETTING_DATA> cameras;
        int messageId;
        QString cause; // after the message and the path, on a line of its own
    };
    const QString readOnly = QLatin1Char('\n') + QString::fromLocal8Bit(std::strerror(EACCES));
    // A non-empty list that cannot be written fails with message 98. An empty list, which writes
    // only the count, fails with 102. A line break in a name fails with 99 and quotes the value. A
    // list of 100 cameras needs a three-digit group number and fails with 102 and no cause.
    const Case cases[] = {
        { "read-only file", true, { { 1, "X", 1, 1 } }, 98, readOnly },
        { "read-only file, nothing but the count", true, {}, 102, readOnly },
        { "name with a line break", false, { { 1, "X", 1, 1 }, { 2, "Y\r\nCameraCount=9", 1, 1 } }, 99,
            QStringLiteral("\n書き込めない値です: Y\r\nCameraCount=9") },
        { "more groups than two digits can number", false,
            std::vector<tagCAMERA_SETTING_DATA>(100, tagCAMERA_SETTING_DATA {}), 102, QString() },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteSettingsWithWorkFolder("[CAMERA]\r\nCameraCount=0\r\n");
        if (c.readOnly) {
            ASSERT_TRUE(QFile::setPermissions(SettingsPath(), QFileDevice::ReadOwner));
        }
        const QByteArray before = SettingsBytes();
        ASSERT_FALSE(before.isEmpty());
        QString error;
        EXPECT_FALSE(m_doc.WriteCameraSettings(error, c.cameras));
        EXPECT_EQ(error, Message(c.messageId) + "(" + SettingsPath() + ")" + c.cause);
        EXPECT_EQ(SettingsBytes(), before);
        // m_doc never read the file, so its list stays empty. A failed write must leave it empty
        // and not take the list it was given.
        EXPECT_TRUE(m_doc.CameraList.empty());
        QFile::setPermissions(SettingsPath(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
}

TEST_F(KaleidraDocTest, WriteIniIntFormatsDecimalAndRefusesReadOnlyFiles)
{
    WriteSettingsWithWorkFolder();
    // Static, so it needs no document. The integer is written as signed decimal text, so -42 stays
    // "-42".
    EXPECT_TRUE(CKaleidraDoc::WriteIniInt(SettingsPath(), "VIEWER", "ResoMode", -42));
    EXPECT_EQ(Setting("VIEWER", "ResoMode"), "-42");
    ASSERT_TRUE(QFile::setPermissions(SettingsPath(), QFileDevice::ReadOwner));
    // After a refused write the old value stays in the file.
    EXPECT_FALSE(CKaleidraDoc::WriteIniInt(SettingsPath(), "VIEWER", "ResoMode", 3));
    EXPECT_EQ(Setting("VIEWER", "ResoMode"), "-42");
}

TEST_F(KaleidraDocTest, FoldersAndPaths)
{
    // Each folder follows the environment set up by the fixture. The program folder carries a
    // trailing slash, and the skin folder is built on it.
    EXPECT_EQ(CKaleidraDoc::GetCommonAppDataFolder(), m_temp.FilePath("appdata"));
    EXPECT_EQ(CKaleidraDoc::GetSettingsFile(), SettingsPath());
    EXPECT_EQ(CKaleidraDoc::GetDocumentsFolder(), m_temp.FilePath("home/Documents/Kaleidra"));
    EXPECT_EQ(CKaleidraDoc::GetProgramFolder(), m_temp.FilePath("program") + "/");
    EXPECT_EQ(m_doc.GetSkinFolder(), m_temp.FilePath("program/Skin/"));

    struct Case {
        QString path;
        QString folder;
    };
    // GetPathFolder cuts at the last slash; a name with no slash is returned whole, and an empty
    // path gives an empty folder.
    for (const Case& c : { Case { "/shows/2026/spring.kdp", "/shows/2026" },
             Case { "spring.kdp", "spring.kdp" }, Case { "", "" } }) {
        SCOPED_TRACE(c.path.toStdString());
        m_doc.SetProjectFilePath(c.path);
        EXPECT_EQ(m_doc.GetPathFolder(), c.folder);
    }

    EXPECT_TRUE(m_doc.GetOpenedPath().isEmpty());
    // Opening records the given path as-is; the test checks no file behind it.
    EXPECT_TRUE(m_doc.OnNewDocument());
    EXPECT_TRUE(m_doc.OnOpenDocument("/shows/given.kdp"));
    EXPECT_EQ(m_doc.GetOpenedPath(), "/shows/given.kdp");
}

namespace {

// Records what the closing question asks of the view.
class CRecordingView final : public DocumentView {
public:
    explicit CRecordingView(bool setUp)
        : m_setUp(setUp)
    {
    }
    void SetClosing(bool closing) override { calls.push_back(closing ? "closing" : "not closing"); }
    void CloseViewer() override { calls.push_back("close viewer"); }
    // Stands for whether the view finished its first update; the closing sequence skips saving
    // positions and history when it did not.
    bool HasCompletedFirstUpdate() const override { return m_setUp; }
    void SaveWindowPositions() override { calls.push_back("save positions"); }
    void SaveHistory() override { calls.push_back("save history"); }
    void CloseModalWindows() override { calls.push_back("close dialogs"); }

    std::vector<std::string> calls;

private:
    bool m_setUp;
};

} // namespace

TEST_F(KaleidraDocTest, ClosingQuestion)
{
    struct Case {
        const char* name;
        int32_t modified;
        int answer;
        bool setUp;
        int messageId;
        bool closes;
        std::vector<std::string> calls;
    };
    // Modified 1 asks with message 88 and Modified 0 with 89. Yes closes the dialogs and the
    // viewer and then saves positions and history, but only for a view that is set up. No leaves
    // everything but the closing flag, which is always set and then cleared.
    const Case cases[] = {
        { "unsaved changes, yes", 1, platform::IDYES, true, 88, true,
            { "closing", "close dialogs", "close viewer", "save positions", "save history", "not closing" } },
        { "no changes, yes", 0, platform::IDYES, true, 89, true,
            { "closing", "close dialogs", "close viewer", "save positions", "save history", "not closing" } },
        { "no, the viewer is left alone", 1, platform::IDNO, true, 88, false, { "closing", "not closing" } },
        { "yes before the view was set up", 0, platform::IDYES, false, 89, true,
            { "closing", "close dialogs", "close viewer", "not closing" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CScriptedDialogService dialogs;
        dialogs.AnswerMessageBox(c.answer);
        CRecordingView view(c.setUp);
        m_doc.SetView(&view);
        m_doc.Modified = c.modified;
        EXPECT_EQ(m_doc.SaveModified(), c.closes);
        ASSERT_EQ(dialogs.Requests().size(), 1u);
        EXPECT_EQ(dialogs.Requests()[0].text, Message(c.messageId));
        EXPECT_EQ(dialogs.Requests()[0].caption, "Kaleidra Pro");
        // Only the button bits are compared, masked with MB_TYPEMASK, so an icon flag does not
        // matter.
        EXPECT_EQ(dialogs.Requests()[0].type & platform::MB_TYPEMASK, unsigned(platform::MB_YESNO));
        EXPECT_EQ(view.calls, c.calls);
        // The view is a loop local, so the document must let go of it before it is destroyed.
        m_doc.SetView(nullptr);
    }
}

TEST_F(KaleidraDocTest, ViewerChannelIsMappedThroughTheDocument)
{
    EXPECT_EQ(m_doc.GetViewerBlock(), nullptr);
    // The process id in the name keeps test runs that happen at the same time from sharing one
    // block.
    const QString name = QStringLiteral("KALEIDRA_DOC_TEST_%1").arg(QCoreApplication::applicationPid());
    void* block = m_doc.MapViewerChannel(4096, name);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(m_doc.GetViewerBlock(), block);
    const auto* bytes = static_cast<const unsigned char*>(block);
    // A freshly mapped block must read as all zero bytes across its 4096 bytes.
    EXPECT_TRUE(std::all_of(bytes, bytes + 4096, [](unsigned char b) { return b == 0; }));
}
