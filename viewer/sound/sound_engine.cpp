#include "viewer/sound/sound_engine.h"

#include "viewer/sound/sound_clock_filter.h"
#include "viewer/sound/sound_device.h"
#include "viewer/sound/sound_stream.h"

#include <algorithm>
#include <cmath>
#include <sched.h>

namespace {

using Clock = CPlayClock::Clock;
constexpr int kChannels = 2;
// Written in pieces of at most this many frames.
constexpr int kMostFrames = 1024;
// What is written anew starts with a piece this long.
constexpr int64_t kFirstPieceUs = 5'000;

// Real-time round-robin scheduling for the calling thread, where the system grants it (it does
// to a privileged process or through the user's limits); otherwise it runs as any other thread.
void RaiseToRealtime(int priority)
{
    sched_param param {};
    param.sched_priority = std::min(priority, sched_get_priority_max(SCHED_RR));
    sched_setscheduler(0, SCHED_RR, &param);
}

bool HasSoundToPlay(const SoundShow& show)
{
    return std::any_of(show.voices.begin(), show.voices.end(),
        [](const auto& voice) { return voice.second.stream && voice.second.stream->IsOpen(); });
}

int64_t FramesOfUs(int64_t us, int rate)
{
    return us * rate / 1'000'000;
}

} // namespace

CSoundEngine::CSoundEngine(std::shared_ptr<CSoundDevice> device)
    : m_device(std::move(device))
{
    m_thread = std::jthread([this](std::stop_token stop) { Run(stop); });
}

CSoundEngine::~CSoundEngine()
{
    m_thread.request_stop();
    {
        std::lock_guard lock(m_mutex);
        if (m_sinkToWake)
            m_sinkToWake->Wake();
    }
    m_wake.notify_all();
    m_thread.join();
}

void CSoundEngine::SetShow(SoundShow show)
{
    std::lock_guard lock(m_mutex);
    m_show = std::move(show);
    ++m_generation;
    if (m_sinkToWake)
        m_sinkToWake->Wake();
    m_wake.notify_all();
}

QStringList CSoundEngine::TakeRefused()
{
    std::lock_guard lock(m_mutex);
    return std::exchange(m_refused, {});
}

CSoundEngine::Figures CSoundEngine::GetFigures() const
{
    std::lock_guard lock(m_mutex);
    return m_figures;
}

void CSoundEngine::Refused(const SoundShow& show)
{
    std::lock_guard lock(m_mutex);
    for (const auto& [key, cue] : show.voices) {
        if (cue.stream && cue.stream->IsOpen() && !m_refused.contains(cue.stream->Path()))
            m_refused << cue.stream->Path();
    }
}

void CSoundEngine::Run(std::stop_token stop)
{
    // Real-time where granted: a busy machine then does not keep the thread from the stream
    // for longer than the lead. Its work per pass is a few milliseconds of mixing at most.
    RaiseToRealtime(kRealtimePriority);
    std::unique_ptr<CSoundSink> sink;
    std::unique_ptr<CSoundClockFilter> filter;
    std::unique_ptr<CSoundMixer> mixer;
    SoundShow show;
    uint64_t generation = 0;
    Clock::time_point nextOpen {};
    std::vector<int16_t> samples;
    const auto close = [&] {
        {
            std::lock_guard lock(m_mutex);
            m_sinkToWake = nullptr;
            m_figures.open = false;
        }
        sink.reset();
        mixer.reset();
        filter.reset();
    };
    while (!stop.stop_requested()) {
        bool changed = false;
        {
            std::lock_guard lock(m_mutex);
            if (generation != m_generation) {
                generation = m_generation;
                show = m_show;
                changed = true;
            }
        }
        Clock::time_point now = Clock::now();
        if (!sink) {
            // Opened when the show first has sound to play, and then kept.
            if (HasSoundToPlay(show) && now >= nextOpen) {
                std::unique_ptr<CSoundSink> made = m_device->MakeSink();
                {
                    std::lock_guard lock(m_mutex);
                    ++m_figures.opens;
                }
                const CSoundSink::Opening opening = made ? made->Open() : CSoundSink::Opening::Refused;
                if (opening == CSoundSink::Opening::Opened) {
                    sink = std::move(made);
                    filter = std::make_unique<CSoundClockFilter>(sink->Rate());
                    mixer = std::make_unique<CSoundMixer>(sink->Rate());
                    mixer->SetShow(show);
                    std::lock_guard lock(m_mutex);
                    m_sinkToWake = sink.get();
                    m_figures.open = true;
                } else {
                    // Without a sound server the show is silent and nothing is told; a server
                    // that refuses the stream is told.
                    if (opening == CSoundSink::Opening::Refused)
                        Refused(show);
                    nextOpen = now + std::chrono::microseconds(kRetryUs);
                }
            }
            if (!sink) {
                std::unique_lock lock(m_mutex);
                m_wake.wait_for(
                    lock, stop, std::chrono::milliseconds(100), [&] { return generation != m_generation; });
                continue;
            }
            changed = false;
        }
        if (sink->HasBroken()) {
            Refused(show);
            close();
            nextOpen = now + std::chrono::microseconds(kRetryUs);
            continue;
        }
        const int rate = sink->Rate();
        for (const CSoundSink::Reading& reading : sink->TakeReadings())
            filter->AddReading(reading.at, reading.frame);
        if (sink->TakeUnderrun()) {
            filter->ExpectStep();
            std::lock_guard lock(m_mutex);
            ++m_figures.underruns;
        }
        if (changed)
            mixer->SetShow(show);
        if (!filter->IsLocked()) {
            // The first timing comes within a few milliseconds of the start.
            sink->WaitUntil(Clock::now() + std::chrono::microseconds(kPassUs));
            continue;
        }
        now = Clock::now();
        const double heard = filter->FrameAt(now);
        SoundTimeline timeline;
        timeline.frame = int64_t(std::floor(heard));
        timeline.at = filter->TimeOf(double(timeline.frame));
        timeline.rate = filter->Rate();
        // The first frame the server cannot have taken yet.
        int64_t earliest
            = int64_t(std::ceil(heard)) + sink->LatencyFrames() + FramesOfUs(kRewriteMarginUs, rate);
        earliest = std::max(earliest, sink->ReadFrame() + FramesOfUs(kRewriteMarginUs, rate));
        bool rewritten = false;
        if (mixer->End() < earliest) {
            // The server took everything written (the thread stalled, or the stream just began):
            // what it took instead was silence, and the sound comes in where it stands.
            if (mixer->End() > 0) {
                std::lock_guard lock(m_mutex);
                ++m_figures.stalls;
            }
            mixer->EnterAt(earliest);
            rewritten = true;
        } else if (changed || mixer->WaitingVoiceReadyAt(timeline, earliest)) {
            mixer->RewriteFrom(timeline, earliest);
            rewritten = true;
            std::lock_guard lock(m_mutex);
            ++m_figures.rewrites;
        }
        // What is written anew goes out in a first short piece, so that it reaches the server
        // before the server reaches it; then the rest of the lead.
        const int64_t until = int64_t(std::ceil(heard)) + sink->LatencyFrames() + FramesOfUs(kLeadUs, rate);
        int most = rewritten ? int(FramesOfUs(kFirstPieceUs, rate)) : kMostFrames;
        while (mixer->End() < until) {
            const int64_t from = mixer->End();
            const int count = int(std::min<int64_t>(until - from, most));
            most = kMostFrames;
            samples.resize(size_t(count) * kChannels);
            mixer->Render(timeline, count, samples.data());
            if (!sink->Write(from, samples.data(), count))
                break;
            if (rewritten) {
                // Sent at once.
                sink->WaitUntil(Clock::now());
                rewritten = false;
            }
        }
        mixer->Prepare(timeline, earliest);
        {
            std::lock_guard lock(m_mutex);
            m_figures.jumps = mixer->Jumps();
            m_figures.steps = filter->Steps();
            m_figures.rate = filter->Rate();
        }
        sink->WaitUntil(now + std::chrono::microseconds(kPassUs));
    }
    close();
}
