// A work copy of many files, closed or left by an ended session: set aside at once, deleted after
// the next open, off the window thread.
#include "core/wait_dlg.h"
#include "platform/queued_call.h"
#include "tests/view/project_flows_fixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <atomic>
#include <chrono>
#include <future>
#include <thread>

namespace {

// Measures from another thread how long calls queued to the window thread wait for it, over
// and over until stopped, and counts the calls that ran while a condition held.
class CWindowThreadProbe {
public:
    CWindowThreadProbe(QObject& context, std::function<bool()> condition)
        : m_context(context)
        , m_condition(std::move(condition))
        , m_thread([this](std::stop_token stop) { Run(stop); })
    {
    }
    ~CWindowThreadProbe() { Stop(); }
    void Stop()
    {
        m_thread.request_stop();
        if (m_thread.joinable())
            m_thread.join();
    }
    // Of the calls that ran while the condition held: how many, and the longest any waited for
    // the window thread, in milliseconds.
    int CallsWhileHeld() const { return m_calls; }
    qint64 LongestWaitWhileHeldMs() const { return m_longest; }

private:
    void Run(std::stop_token stop)
    {
        while (!stop.stop_requested()) {
            auto ran = std::make_shared<std::promise<bool>>();
            std::future<bool> held = ran->get_future();
            QElapsedTimer waited;
            waited.start();
            platform::QueueCall(&m_context, [ran, condition = m_condition] { ran->set_value(condition()); });
            while (held.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready) {
                if (stop.stop_requested())
                    return;
            }
            if (held.get()) {
                ++m_calls;
                m_longest = std::max<qint64>(m_longest, waited.elapsed());
            }
        }
    }

    QObject& m_context;
    std::function<bool()> m_condition;
    std::atomic<int> m_calls { 0 };
    std::atomic<qint64> m_longest { 0 };
    std::jthread m_thread;
};

} // namespace

namespace {

// A work copy of the project as a session ended without a close leaves it: the project's own
// files and thumbnails by the thousand in 20 face folders.
int FillWorkCopy(const QString& projectFolder)
{
    int files = 0;
    for (int face = 1; face <= 20; ++face) {
        const QString folder = QStringLiteral("%1/Channel_1/Face_%2").arg(projectFolder).arg(face);
        if (!QDir().mkpath(folder))
            return files;
        for (int item = 0; item < 500; ++item, ++files) {
            QFile thumbnail(QStringLiteral("%1/thumbnail_%2.jpg").arg(folder).arg(item * 100));
            if (!thumbnail.open(QIODevice::WriteOnly))
                return files;
            thumbnail.write("thumbnail");
        }
    }
    return files;
}

} // namespace

// The next project opens as a second start hands it over, the old one closed first: its work
// copy is set aside, and neither the close nor the open waits for its deletion, which runs after
// the open, off the window thread.
TEST_F(ProjectFlows, ALargeWorkCopyIsRemovedAfterTheNextOpenOffTheWindowThread)
{
    ASSERT_TRUE(NewProject(QStringLiteral("Next")));
    ASSERT_TRUE(NewProject(QStringLiteral("Old")));
    view->FinishWorkCopyRemoval();
    ASSERT_EQ(FillWorkCopy(Work(QStringLiteral("Old"))), 10000);

    const QString next = shows + QStringLiteral("/Next.kdp");
    const auto asideFolders = [this] {
        return QDir(Work()).entryList({ QStringLiteral(".kaleidra-old-*") }, QDir::Dirs | QDir::Hidden);
    };
    EXPECT_EQ(view->OpenProjectFile(next), 1);
    if (view->ViewerProcessId())
        viewer->EndOnQuit(view->ViewerProcessId());
    EXPECT_FALSE(view->WaitWindow()->isVisible());
    EXPECT_EQ(document->GetProjectName(), QStringLiteral("Next"));
    // When the open returns, the old copy is still there, set aside whole: neither the close nor
    // the open deleted it.
    const QStringList aside = asideFolders();
    ASSERT_EQ(aside.size(), 1);
    EXPECT_TRUE(QFileInfo::exists(
        Work(aside.front() + QStringLiteral("/Old/Channel_1/Face_20/thumbnail_49900.jpg"))));
    EXPECT_FALSE(QFileInfo::exists(Work(QStringLiteral("Old"))));

    // It goes once the open is over, while the window thread keeps turning.
    CWindowThreadProbe probe(*view, [&] { return !asideFolders().isEmpty(); });
    QElapsedTimer waited;
    waited.start();
    while (!asideFolders().isEmpty() && waited.elapsed() < 120000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    probe.Stop();
    EXPECT_TRUE(asideFolders().isEmpty()) << "the old copy was not removed";
    EXPECT_GE(probe.CallsWhileHeld(), 2) << "the window thread turned during the removal";
    EXPECT_LT(probe.LongestWaitWhileHeldMs(), 1000);
    EXPECT_EQ(WorkEntries(), QStringList { QStringLiteral("Next") });
}

// A session ended without closing its project leaves the work copy: opening that project again
// does not delete the copy on the open's way (it is set aside and deleted after). (A project file
// that cannot be unpacked gives the copy back: ARefusedProjectFileLeavesTheOldWorkCopyAndNothingOfItself.)
TEST_F(ProjectFlows, AWorkCopyLeftByAnEndedSessionIsNotDeletedOnTheOpensWay)
{
    ASSERT_TRUE(NewProject(QStringLiteral("A")));
    ASSERT_TRUE(view->OnCloseProject());
    view->FinishWorkCopyRemoval();
    // What the ended session left: the project folder with thousands of files.
    const QString left = Work(QStringLiteral("A"));
    temp.WriteFile(QStringLiteral("work/A/A.xml"), "<Project>left</Project>");
    ASSERT_EQ(FillWorkCopy(left), 10000);

    // The project file opens over the copy; the copy is set aside, not deleted by the open.
    ASSERT_TRUE(Open(shows + QStringLiteral("/A.kdp")));
    EXPECT_EQ(document->GetProjectName(), QStringLiteral("A"));
    EXPECT_NE(temp.ReadFile(QStringLiteral("work/A/A.xml")), QByteArray("<Project>left</Project>"));
    EXPECT_FALSE(QFileInfo::exists(left + QStringLiteral("/Channel_1/Face_20")));
    const QStringList aside
        = QDir(Work()).entryList({ QStringLiteral(".kaleidra-old-*") }, QDir::Dirs | QDir::Hidden);
    ASSERT_EQ(aside.size(), 1) << "the open deleted the copy on its way";
    EXPECT_TRUE(
        QFileInfo::exists(Work(aside.front() + QStringLiteral("/A/Channel_1/Face_20/thumbnail_49900.jpg"))));
    EXPECT_EQ(WorkEntries(), QStringList { QStringLiteral("A") });
}
