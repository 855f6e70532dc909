#include "platform/runtime_folder.h"

#include "tests/fixtures/scoped_env.h"
#include "tests/fixtures/temp_folder.h"

#include <QFile>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

mode_t ModeOf(const QString& path)
{
    struct stat status { };
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_mode : 0;
}

} // namespace

// Without a runtime folder of the system's, the user's private folder is one of the program's
// inside the home, made closed to everyone else when missing. What lies under its name and is
// not the user's own real folder is refused, never followed or used.
TEST(RuntimeFolder, WithoutTheSystemsTheFolderInTheHomeIsTaken)
{
    struct Case {
        const char* name;
        std::function<void(const CTempFolder&, const QString& inHome)> prepare;
        bool taken;
        QString said; // in the error when refused
    };
    const Case cases[] = {
        { "nothing there yet", [](const CTempFolder&, const QString&) {}, true, {} },
        { "the user's own folder, open to others",
            [](const CTempFolder& temp, const QString& inHome) {
                temp.MakeFolder(QStringLiteral("home/.local/state"));
                ASSERT_EQ(::mkdir(QFile::encodeName(inHome).constData(), 0755), 0);
                ASSERT_EQ(::chmod(QFile::encodeName(inHome).constData(), 0755), 0);
            },
            true, {} },
        { "a file at its name",
            [](const CTempFolder& temp, const QString&) {
                temp.WriteFile(QStringLiteral("home/.local/state/kaleidra"), "x");
            },
            false, QStringLiteral("a file") },
        { "a link at its name to a private folder",
            [](const CTempFolder& temp, const QString& inHome) {
                const QString elsewhere = temp.MakeFolder(QStringLiteral("elsewhere"));
                ASSERT_EQ(::chmod(QFile::encodeName(elsewhere).constData(), 0700), 0);
                temp.MakeFolder(QStringLiteral("home/.local/state"));
                ASSERT_TRUE(QFile::link(elsewhere, inHome));
            },
            false, QStringLiteral("a symbolic link") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CTempFolder temp;
        platform::RuntimeFolderPlaces places;
        places.system = temp.FilePath(QStringLiteral("run/user/1"));
        places.inHome = temp.FilePath(QStringLiteral("home/.local/state/kaleidra"));
        c.prepare(temp, places.inHome);
        QString error;
        const std::optional<QString> folder = platform::FirstPrivateRuntimeFolder(places, &error);
        if (!c.taken) {
            EXPECT_EQ(folder, std::nullopt);
            EXPECT_TRUE(error.contains(places.inHome)) << error.toStdString();
            EXPECT_TRUE(error.contains(c.said)) << error.toStdString();
            continue;
        }
        ASSERT_EQ(folder, places.inHome) << error.toStdString();
        EXPECT_TRUE(S_ISDIR(ModeOf(places.inHome)));
        EXPECT_EQ(ModeOf(places.inHome) & 07777, 0700u);
    }
}

// The folders are tried in order: the environment's, the system's, the one in the home; one
// that is not private is passed over.
TEST(RuntimeFolder, ThePrivateFoldersAreTriedInOrder)
{
    CTempFolder temp;
    const QString open = temp.MakeFolder(QStringLiteral("open"));
    ASSERT_EQ(::chmod(QFile::encodeName(open).constData(), 0755), 0);
    const QString closed = temp.MakeFolder(QStringLiteral("closed"));
    ASSERT_EQ(::chmod(QFile::encodeName(closed).constData(), 0700), 0);
    const QString inHome = temp.FilePath(QStringLiteral("home/.local/state/kaleidra"));
    EXPECT_EQ(platform::FirstPrivateRuntimeFolder({ closed, open, inHome }), closed);
    EXPECT_EQ(platform::FirstPrivateRuntimeFolder({ open, closed, inHome }), closed);
    EXPECT_EQ(platform::FirstPrivateRuntimeFolder({ QString(), open, inHome }), inHome);

    // The folder in the home follows XDG_STATE_HOME, else the home's ".local/state"; nothing
    // every user shares is looked at.
    {
        const CScopedEnv state("XDG_STATE_HOME", temp.FilePath(QStringLiteral("state")).toUtf8());
        EXPECT_EQ(
            platform::UserRuntimeFolderPlaces().inHome, temp.FilePath(QStringLiteral("state/kaleidra")));
    }
    const CScopedEnv relative("XDG_STATE_HOME", "relative/state");
    const QString fromHome = platform::UserRuntimeFolderPlaces().inHome;
    EXPECT_TRUE(fromHome.endsWith(QStringLiteral("/.local/state/kaleidra"))) << fromHome.toStdString();
    EXPECT_FALSE(fromHome.startsWith(QStringLiteral("/tmp/"))) << fromHome.toStdString();
}
