#include "viewer/sound/sound_preparer.h"

#include "platform/thread_cpu.h"
#include "viewer/sound/sound_stream.h"
#include "viewer/sound/sound_voice.h"

#include <algorithm>
#include <new>

CSoundPreparer::CMaking::CMaking(int rate, CSoundReleaser* releaser)
    : m_rate(rate)
    , m_releaser(releaser)
{
}

std::shared_ptr<CSoundVoice> CSoundPreparer::CMaking::Voice() const
{
    std::lock_guard lock(m_mutex);
    return m_voice;
}

CSoundPreparer::CSoundPreparer()
{
    // One a processor: a show waits for its voices to start.
    const int count = std::clamp(int(std::thread::hardware_concurrency()), 1, 8);
    for (int i = 0; i < count; ++i)
        m_threads.emplace_back([this](std::stop_token stop) { Run(stop); });
}

CSoundPreparer::~CSoundPreparer()
{
    for (std::jthread& thread : m_threads)
        thread.request_stop();
    m_wake.notify_all();
    m_threads.clear();
}

void CSoundPreparer::Queue(Job job)
{
    {
        std::lock_guard lock(m_mutex);
        m_queue.push_back(std::move(job));
    }
    m_wake.notify_one();
}

void CSoundPreparer::Start(const std::shared_ptr<CSoundStream>& stream)
{
    Queue(Job { stream, {} });
}

std::shared_ptr<CSoundPreparer::CMaking> CSoundPreparer::Make(int rate, CSoundReleaser* releaser)
{
    auto making = std::make_shared<CMaking>(rate, releaser);
    Queue(Job { {}, making });
    return making;
}

bool CSoundPreparer::MakeNext(CMaking& making)
{
    if (making.m_tried) {
        const std::shared_ptr<CSoundVoice> voice = making.Voice();
        return voice && voice->MakeNextResampler();
    }
    making.m_tried = true;
    std::shared_ptr<CSoundVoice> voice;
    try {
        voice = std::make_shared<CSoundVoice>(making.m_rate, making.m_releaser);
    } catch (const std::bad_alloc&) {
        // The item stays silent, as one whose file cannot be read.
        return false;
    }
    // Handed at once, so that its sound is decoded while its resamplers are made (it cannot
    // start before one is).
    std::lock_guard lock(making.m_mutex);
    making.m_voice = std::move(voice);
    return true;
}

void CSoundPreparer::Run(std::stop_token stop)
{
    platform::NameCurrentThread("SoundPrepare");
    for (;;) {
        Job job;
        {
            std::unique_lock lock(m_mutex);
            if (!m_wake.wait(lock, stop, [this] { return !m_queue.empty(); }))
                return;
            job = std::move(m_queue.front());
            m_queue.pop_front();
        }
        if (const std::shared_ptr<CSoundStream> stream = job.stream.lock())
            stream->Start();
        // One step, then to the back of the queue: those queued after it get theirs first.
        const std::shared_ptr<CMaking> making = job.making.lock();
        if (making && MakeNext(*making))
            Queue(std::move(job));
    }
}
