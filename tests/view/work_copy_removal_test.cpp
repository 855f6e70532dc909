// Work copies set aside and removed later, on real folders: every entry goes in one rename, links
// are moved and removed as links, refused work folders keep everything, entries come back when
// asked, and a removal ended by the program's end half way is finished by the next one.
#include "tests/core/qstring_printer.h"
#include "tests/fixtures/scoped_env.h"
#include "tests/fixtures/temp_folder.h"
#include "view/work_copy_removal.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <chrono>
#include <gtest/gtest.h>
#include <memory>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

bool Exists(const QString& path)
{
    struct stat status { };
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0;
}

QStringList Entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// The hidden folders of removals in the work folder.
QStringList AsideFolders(const QString& folder)
{
    return Entries(folder).filter(QString::fromLatin1(CWorkCopyRemoval::kPrefix));
}

// Files in a project-like tree, `files` of them over 20 face folders.
void MakeWorkCopy(const CTempFolder& temp, const QString& project, int files)
{
    for (int file = 0; file < files; ++file) {
        const QString path = QStringLiteral("work/%1/Channel_1/Face_%2/thumbnail_%3.jpg")
                                 .arg(project)
                                 .arg(file % 20)
                                 .arg(file);
        if (file < 20)
            temp.MakeFolder(QFileInfo(path).path());
        QFile thumbnail(temp.FilePath(path));
        ASSERT_TRUE(thumbnail.open(QIODevice::WriteOnly));
        thumbnail.write("thumbnail");
    }
}

struct WorkFolder : ::testing::Test {
    void SetUp() override
    {
        ASSERT_TRUE(temp.IsValid());
        work = temp.MakeFolder(QStringLiteral("work"));
        temp.WriteFile(QStringLiteral("work/Show/Show.xml"), "<Project/>");
        temp.WriteFile(QStringLiteral("work/.notes"), "notes");
        outside = temp.WriteFile(QStringLiteral("outside/keep.txt"), "keep");
        ASSERT_EQ(::symlink(QFile::encodeName(temp.FilePath(QStringLiteral("outside"))).constData(),
                      QFile::encodeName(temp.FilePath(QStringLiteral("work/to_outside"))).constData()),
            0);
    }
    CTempFolder temp;
    QString work;
    QString outside;
};

} // namespace

TEST_F(WorkFolder, EveryEntryIsSetAsideAndRemovedLinksAsLinks)
{
    std::unique_ptr<CWorkCopyRemoval::CAside> aside = CWorkCopyRemoval::SetAsideAll(work);
    ASSERT_TRUE(aside);
    // Nothing but the hidden folder is left, and it holds every entry as it was.
    EXPECT_EQ(Entries(work), QStringList { QFileInfo(aside->Path()).fileName() });
    EXPECT_EQ(QFileInfo(aside->Path()).permissions() & (QFile::ReadOther | QFile::ReadGroup), 0);
    QStringList names = aside->Names();
    names.sort();
    EXPECT_EQ(names,
        (QStringList { QStringLiteral(".notes"), QStringLiteral("Show"), QStringLiteral("to_outside") }));
    EXPECT_TRUE(QFileInfo(aside->Path() + QStringLiteral("/to_outside")).isSymLink());

    // The removal waits until it is started, then takes the hidden folder, and nothing a link
    // pointed at.
    CWorkCopyRemoval removal;
    removal.Remove(std::move(aside));
    EXPECT_TRUE(removal.IsPending());
    EXPECT_EQ(AsideFolders(work).size(), 1);
    removal.Finish();
    EXPECT_FALSE(removal.IsPending());
    EXPECT_TRUE(Entries(work).isEmpty());
    EXPECT_EQ(temp.ReadFile(QStringLiteral("outside/keep.txt")), QByteArray("keep"));
}

TEST_F(WorkFolder, NamedEntriesAreSetAsideAndPutBackWhole)
{
    // Names that are not there are passed over; none there sets nothing aside.
    EXPECT_FALSE(CWorkCopyRemoval::SetAside(work, { QStringLiteral("Other") }));
    std::unique_ptr<CWorkCopyRemoval::CAside> aside
        = CWorkCopyRemoval::SetAside(work, { QStringLiteral("Show"), QStringLiteral("Other") });
    ASSERT_TRUE(aside);
    EXPECT_EQ(aside->Names(), QStringList { QStringLiteral("Show") });
    EXPECT_FALSE(Exists(temp.FilePath(QStringLiteral("work/Show"))));
    EXPECT_TRUE(Exists(temp.FilePath(QStringLiteral("work/.notes"))));

    ASSERT_TRUE(CWorkCopyRemoval::PutBack(*aside));
    EXPECT_EQ(temp.ReadFile(QStringLiteral("work/Show/Show.xml")), QByteArray("<Project/>"));
    // A name taken meanwhile is never replaced: that entry stays set aside.
    std::unique_ptr<CWorkCopyRemoval::CAside> again
        = CWorkCopyRemoval::SetAside(work, { QStringLiteral("Show") });
    ASSERT_TRUE(again);
    temp.WriteFile(QStringLiteral("work/Show/Show.xml"), "<New/>");
    EXPECT_FALSE(CWorkCopyRemoval::PutBack(*again));
    EXPECT_EQ(temp.ReadFile(QStringLiteral("work/Show/Show.xml")), QByteArray("<New/>"));
    EXPECT_TRUE(QFileInfo::exists(again->Path() + QStringLiteral("/Show/Show.xml")));
}

TEST_F(WorkFolder, NothingIsSetAsideWhereTheWorkFolderMayNotBeEmptied)
{
    const CScopedEnv documents("KALEIDRA_DOCUMENTS_DIR", temp.FilePath(QStringLiteral("docs")).toUtf8());
    const CScopedEnv common("KALEIDRA_COMMON_APPDATA", temp.FilePath(QStringLiteral("common")).toUtf8());
    temp.WriteFile(QStringLiteral("docs/Kaleidra/show.kdp"), "project");
    ASSERT_EQ(::symlink(QFile::encodeName(work).constData(),
                  QFile::encodeName(temp.FilePath(QStringLiteral("linked_work"))).constData()),
        0);
    // The documents folder and a folder that holds it, the root, and a link in the place of the
    // work folder (emptying follows no link, not even to a folder that may serve).
    for (const QString& refused :
        { temp.FilePath(QStringLiteral("docs")), temp.FilePath(QStringLiteral("docs/Kaleidra")), temp.Path(),
            QStringLiteral("/"), temp.FilePath(QStringLiteral("linked_work")) }) {
        SCOPED_TRACE(refused.toStdString());
        QString failure;
        EXPECT_FALSE(CWorkCopyRemoval::SetAsideAll(refused, &failure));
        EXPECT_FALSE(failure.isEmpty());
    }
    EXPECT_EQ(temp.ReadFile(QStringLiteral("docs/Kaleidra/show.kdp")), QByteArray("project"));
    EXPECT_EQ(temp.ReadFile(QStringLiteral("work/Show/Show.xml")), QByteArray("<Project/>"));
    EXPECT_TRUE(AsideFolders(work).isEmpty());
}

// The program ends during the removal of a large work copy: the end does not wait for the
// deletion, and what is left (a hidden folder nobody holds now) goes with the next removal in
// that work folder, while a hidden folder that another removal holds stays.
TEST_F(WorkFolder, ARemovalTheProgramsEndStoppedIsFinishedByTheNext)
{
    constexpr int kFiles = 20000;
    MakeWorkCopy(temp, QStringLiteral("Large"), kFiles);
    ASSERT_EQ(Entries(temp.FilePath(QStringLiteral("work/Large/Channel_1"))).size(), 20);
    std::unique_ptr<CWorkCopyRemoval::CAside> held
        = CWorkCopyRemoval::SetAside(work, { QStringLiteral(".notes") });
    ASSERT_TRUE(held);
    const QString heldPath = held->Path();

    QString left;
    {
        auto removal = std::make_unique<CWorkCopyRemoval>();
        std::unique_ptr<CWorkCopyRemoval::CAside> aside
            = CWorkCopyRemoval::SetAside(work, { QStringLiteral("Large") });
        ASSERT_TRUE(aside);
        left = aside->Path();
        removal->Remove(std::move(aside));
        removal->Start(work);
        // Under way: some of the 20 face folders gone, some still there.
        const QString faces = left + QStringLiteral("/Large/Channel_1");
        QElapsedTimer waited;
        waited.start();
        while (Entries(faces).size() == 20 && waited.elapsed() < 60000)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_LT(Entries(faces).size(), 20) << "the removal did not start";
        ASSERT_GT(Entries(faces).size(), 0) << "the removal ended before the program";
        // The program ends here: the removal stops between two entries.
        EXPECT_TRUE(removal->IsPending());
        removal.reset();
    }
    // Only a removal that ran to its end takes the folder itself.
    EXPECT_TRUE(Exists(left)) << "the end waited for the whole deletion";

    CWorkCopyRemoval next;
    next.Start(work);
    next.Finish();
    EXPECT_FALSE(Exists(left));
    EXPECT_TRUE(Exists(heldPath)) << "a folder another removal holds is left to it";
    EXPECT_EQ(temp.ReadFile(QStringLiteral("outside/keep.txt")), QByteArray("keep"));
}
