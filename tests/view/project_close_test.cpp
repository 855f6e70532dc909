// Closing a project whose work copy holds many files: the work folder is emptied off the window
// thread under the wait window, and the next project is unpacked only once the old copy is gone.
#include "core/wait_dlg.h"
#include "platform/queued_call.h"
#include "tests/view/project_flows_fixture.h"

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

TEST_F(ProjectFlows, ALargeWorkCopyIsEmptiedOffTheWindowThreadUnderTheWaitWindow)
{
    ASSERT_TRUE(NewProject(QStringLiteral("Next")));
    ASSERT_TRUE(NewProject(QStringLiteral("Old")));
    // What a package project of 20 faces with 500 items each leaves: thumbnails by the thousand.
    const QString channel = Work(QStringLiteral("Old/Channel_1"));
    int files = 0;
    for (int face = 1; face <= 20; ++face) {
        const QString folder = QStringLiteral("%1/Face_%2").arg(channel).arg(face);
        ASSERT_TRUE(QDir().mkpath(folder));
        for (int item = 0; item < 500; ++item, ++files) {
            QFile thumbnail(QStringLiteral("%1/thumbnail_%2.jpg").arg(folder).arg(item * 100));
            ASSERT_TRUE(thumbnail.open(QIODevice::WriteOnly));
            thumbnail.write("thumbnail");
        }
    }
    ASSERT_EQ(files, 10000);

    // The next project opens as a second start hands it over: the old one is closed first. The
    // probe's calls tell whether the window thread turned while the emptying was under way (the
    // face folders go in name order: the first gone, the last still there), under the wait
    // window.
    const QString next = shows + QStringLiteral("/Next.kdp");
    const QString oldCopy = Work(QStringLiteral("Old"));
    const QString firstFace = channel + QStringLiteral("/Face_1");
    const QString lastFace = channel + QStringLiteral("/Face_9");
    CWindowThreadProbe probe(*view, [&] {
        return QFileInfo::exists(firstFace) != QFileInfo::exists(lastFace) && view->WaitWindow()->isVisible();
    });
    EXPECT_EQ(view->OpenProjectFile(next), 1);
    probe.Stop();
    if (view->ViewerProcessId())
        viewer->EndOnQuit(view->ViewerProcessId());

    // The window thread kept turning while the old copy was being deleted, each call waiting
    // for it a small part of the 24 s such a close took on the window thread on a slow disk.
    EXPECT_GE(probe.CallsWhileHeld(), 2) << "the window thread turned during the emptying";
    EXPECT_LT(probe.LongestWaitWhileHeldMs(), 1000);
    EXPECT_FALSE(view->WaitWindow()->isVisible());
    EXPECT_FALSE(QFileInfo::exists(oldCopy));
    EXPECT_EQ(WorkEntries(), QStringList { QStringLiteral("Next") });
    EXPECT_EQ(document->GetProjectName(), QStringLiteral("Next"));
}
