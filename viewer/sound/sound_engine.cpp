#include "viewer/sound/sound_engine.h"

#include "platform/thread_cpu.h"
#include "viewer/sound/sound_clock_filter.h"
#include "viewer/sound/sound_device.h"
#include "viewer/sound/sound_releaser.h"
#include "viewer/sound/sound_stream.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

using Clock = CPlayClock::Clock;

// The sound thread's heap stays its own however many decoding threads follow. Set as the
// program loads, while it has one thread: glibc settles how many heaps it makes at most once
// it has made nine.
[[maybe_unused]] const bool g_threadHeapsApart = [] {
    platform::KeepThreadHeapsApart();
    return true;
}();

constexpr int kChannels = 2;
// What is written anew starts with a piece this long.
constexpr int64_t kFirstPieceUs = 5'000;
// What one pass makes at most beyond the first frame it may write.
constexpr int64_t kMostPerPassUs = 60'000;
// What one write sends at most: the frames made in the pass and what was written before beyond
// them.
constexpr int64_t kMostWrittenUs = 500'000;
// Timing readings taken in one pass at most.
constexpr int kMostReadings = 64;

bool HasSoundToPlay(const SoundShow* show)
{
    return show && std::any_of(show->voices.begin(), show->voices.end(), [](const auto& voice) {
        return voice.second.stream && voice.second.stream->IsOpen();
    });
}

// A stream of the show still opening its file: the output opens once one has.
bool HasSoundOpening(const SoundShow* show)
{
    return show && std::any_of(show->voices.begin(), show->voices.end(), [](const auto& voice) {
        const CSoundStream* stream = voice.second.stream.get();
        return stream && !stream->IsOpen() && !stream->HasFailed();
    });
}

int64_t FramesOfUs(int64_t us, int rate)
{
    return us * rate / 1'000'000;
}

void RaiseToMost(std::atomic<int64_t>& most, int64_t value)
{
    int64_t seen = most.load(std::memory_order_relaxed);
    while (value > seen && !most.compare_exchange_weak(seen, value, std::memory_order_relaxed)) { }
}

} // namespace

CSoundEngine::CSoundEngine(std::shared_ptr<CSoundDevice> device, std::shared_ptr<CSoundReleaser> releaser)
    : m_device(std::move(device))
    , m_releaser(std::move(releaser))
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
    // What the thread held goes to the release thread too.
    if (m_latest != m_played)
        m_releaser->Release(std::unique_ptr<SoundShow>(m_latest));
    m_releaser->Release(std::unique_ptr<SoundShow>(m_played));
    m_releaser->Release(std::unique_ptr<SoundShow>(m_handed.exchange(nullptr)));
}

void CSoundEngine::SetShow(std::unique_ptr<SoundShow> show)
{
    // Numbered, so that whether the sound at its time is ready is told of this show, not of
    // one the sound thread looked at before it took this one up.
    show->number = m_handedCount.load(std::memory_order_relaxed) + 1;
    m_handedCount.store(show->number, std::memory_order_relaxed);
    // One that the sound thread never took is the window thread's to let go of.
    if (SoundShow* untaken = m_handed.exchange(show.release(), std::memory_order_acq_rel))
        m_releaser->Release(std::unique_ptr<SoundShow>(untaken));
    std::lock_guard lock(m_mutex);
    if (m_sinkToWake)
        m_sinkToWake->Wake();
    m_wake.notify_all();
}

std::optional<std::chrono::microseconds> CSoundEngine::FirstHeardIn() const
{
    if (m_startReadyOf.load(std::memory_order_acquire) != m_handedCount.load(std::memory_order_relaxed))
        return std::nullopt;
    if (m_readying || !m_startReady)
        return std::nullopt;
    return std::chrono::microseconds(m_firstHeardUs.load());
}

std::optional<CPlayClock::Clock::time_point> CSoundEngine::StartedAt() const
{
    if (m_startedOf.load(std::memory_order_acquire) != m_handedCount.load(std::memory_order_relaxed))
        return std::nullopt;
    return Clock::time_point(Clock::duration(m_startedAt.load(std::memory_order_relaxed)));
}

bool CSoundEngine::StartWhenHeard(const SoundTimeline& timeline, int64_t earliest, Clock::time_point now)
{
    if (!m_latest || !m_latest->startsWhenHeard
        || m_startedOf.load(std::memory_order_relaxed) == m_latest->number)
        return false;
    CPlayClock& clock = m_latest->clock;
    const Clock::time_point heard = timeline.TimeOf(earliest);
    // Started already, or its sound not decoded yet (as of the last pass, for this show); a
    // moment beyond the most it waits is left to that.
    if (!clock.IsPlaying() || now >= clock.MovesFrom() || heard >= clock.MovesFrom()
        || m_startReadyOf.load(std::memory_order_relaxed) != m_latest->number || !m_startReady.load())
        return false;
    // It stood at its time so far: from the moment the first frame that can still be written is
    // heard. The window thread starts its own clock the same way (see StartedAt).
    clock.Pause(now);
    clock.Play(heard);
    m_startedAt.store(heard.time_since_epoch().count(), std::memory_order_relaxed);
    m_startedOf.store(m_latest->number, std::memory_order_release);
    return true;
}

QStringList CSoundEngine::TakeRefused()
{
    std::lock_guard lock(m_mutex);
    return std::exchange(m_refused, {});
}

CSoundEngine::Figures CSoundEngine::GetFigures() const
{
    Figures figures;
    figures.opens = m_opens;
    figures.open = m_open;
    figures.underruns = m_underruns;
    figures.rewrites = m_rewrites;
    figures.stalls = m_stalls;
    figures.jumps = m_jumps;
    figures.startsPutOff = m_startsPutOff;
    figures.longWaitsNoRange = m_longWaits[size_t(CSoundVoice::WaitCause::NoRange)];
    figures.longWaitsNotDecoded = m_longWaits[size_t(CSoundVoice::WaitCause::NotDecoded)];
    figures.longWaitsNoResampler = m_longWaits[size_t(CSoundVoice::WaitCause::NoResampler)];
    figures.steps = m_steps;
    figures.rate = m_rate;
    figures.rateAtBound = m_rateAtBound;
    figures.passes = m_passes;
    figures.longestPassUs = m_longestPassUs;
    figures.longestGapUs = m_longestGapUs;
    const auto moment = [](int64_t ticks) -> std::optional<Clock::time_point> {
        if (ticks == 0)
            return std::nullopt;
        return Clock::time_point(Clock::duration(ticks));
    };
    figures.longestGapAt = moment(m_longestGapAt).value_or(Clock::time_point {});
    figures.lastUnderrunAt = moment(m_lastUnderrunAt);
    figures.lastStallAt = moment(m_lastStallAt);
    figures.realtime = m_realtime;
    return figures;
}

void CSoundEngine::Refused(const SoundShow* show)
{
    if (!show)
        return;
    std::lock_guard lock(m_mutex);
    for (const auto& [key, cue] : show->voices) {
        if (cue.stream && cue.stream->IsOpen() && !m_refused.contains(cue.stream->Path()))
            m_refused << cue.stream->Path();
    }
}

void CSoundEngine::TakeHandedShow(bool& changed)
{
    // Room for the two shows a take may let go of (the latest never played, and the one played
    // once the mixer takes the new one up); without it the show stays handed until there is.
    if (!m_releaser->HasRoomForPass(2))
        return;
    SoundShow* taken = m_handed.exchange(nullptr, std::memory_order_acq_rel);
    if (!taken)
        return;
    if (m_latest != m_played)
        m_releaser->ReleaseFromPass(m_latest);
    m_latest = taken;
    changed = true;
}

void CSoundEngine::LetGoOfPlayed(const CSoundMixer* mixer)
{
    if (m_played == m_latest || (mixer && mixer->Show() != m_latest))
        return;
    m_releaser->ReleaseFromPass(m_played);
    m_played = m_latest;
}

void CSoundEngine::Run(std::stop_token stop)
{
    platform::NameCurrentThread("Sound");
    // Real-time where granted: a busy machine then does not keep the thread from the stream
    // for longer than the lead. Its work per pass is a few milliseconds of mixing at most.
    m_realtime = platform::RequestRealtimeForCurrentThread(kRealtimePriority).grant;
    std::unique_ptr<CSoundSink> sink;
    std::unique_ptr<CSoundClockFilter> filter;
    std::unique_ptr<CSoundMixer> mixer;
    Clock::time_point nextOpen {};
    std::vector<int16_t> samples(size_t(CSoundMixer::kMostFrames) * kChannels);
    std::array<CSoundSink::Reading, kMostReadings> readings {};
    // The frames a write sends, made for the output's rate when it opens.
    std::vector<int16_t> ahead;
    int aheadFrames = 0;
    // The end of the sound written to the server (its faded end not counted). The server's
    // stream ends where its last write ends and it plays nothing beyond: after a rewrite, what
    // was written before from the rewrite's end up to here is sent again with each write, so
    // that the server never holds less than the lead while the rewrite comes in over several
    // passes, however late its own thread takes them.
    int64_t writtenEnd = 0;
    // The start of the last pass while the stream is open.
    Clock::time_point lastPassFrom {};
    const auto close = [&] {
        {
            std::lock_guard lock(m_mutex);
            m_sinkToWake = nullptr;
        }
        m_open = false;
        m_outputRate = 0;
        m_firstHeardUs = 0;
        m_readying = false;
        m_startReady = true;
        writtenEnd = 0;
        lastPassFrom = {};
        sink.reset();
        mixer.reset();
        filter.reset();
    };
    while (!stop.stop_requested()) {
        bool changed = false;
        TakeHandedShow(changed);
        Clock::time_point now = Clock::now();
        if (!sink) {
            LetGoOfPlayed(nullptr);
            // Without a stream nothing is decoded for it to wait for.
            m_startReady = true;
            m_startReadyOf.store(m_latest ? m_latest->number : 0, std::memory_order_release);
            // Opened when the show first has sound to play, and then kept.
            if (HasSoundToPlay(m_latest) && now >= nextOpen) {
                m_readying = true;
                std::unique_ptr<CSoundSink> made = m_device->MakeSink();
                ++m_opens;
                if (made) {
                    // A quit wakes an open under way.
                    std::lock_guard lock(m_mutex);
                    m_sinkToWake = made.get();
                }
                const CSoundSink::Opening opening = made ? made->Open(stop) : CSoundSink::Opening::Refused;
                if (opening == CSoundSink::Opening::Opened) {
                    sink = std::move(made);
                    filter = std::make_unique<CSoundClockFilter>(sink->Rate());
                    mixer = std::make_unique<CSoundMixer>(sink->Rate());
                    mixer->SetShow(m_latest);
                    m_outputRate = sink->Rate();
                    // Ready to start no longer goes without saying: the first pass tells.
                    m_startReady = false;
                    aheadFrames = int(FramesOfUs(kMostWrittenUs, sink->Rate()));
                    ahead.assign(size_t(aheadFrames) * kChannels, 0);
                    m_open = true;
                    m_openFailed = false;
                } else {
                    {
                        std::lock_guard lock(m_mutex);
                        m_sinkToWake = nullptr;
                    }
                    made.reset();
                    m_openFailed = true;
                    m_readying = false;
                    if (stop.stop_requested())
                        break;
                    // Without a sound server the show is silent and nothing is told; a server
                    // that refuses the stream is told.
                    if (opening == CSoundSink::Opening::Refused)
                        Refused(m_latest);
                    nextOpen = now + std::chrono::microseconds(kRetryUs);
                }
            }
            if (!sink) {
                // Looked at again soon while a file opens (a show may be waiting for its sound).
                const auto wait = std::chrono::milliseconds(HasSoundOpening(m_latest) ? 5 : 100);
                std::unique_lock lock(m_mutex);
                m_wake.wait_for(
                    lock, stop, wait, [&] { return m_handed.load(std::memory_order_acquire) != nullptr; });
                continue;
            }
            changed = false;
        }
        if (sink->HasBroken()) {
            Refused(m_latest);
            close();
            nextOpen = now + std::chrono::microseconds(kRetryUs);
            continue;
        }
        // The pass: nothing from here on waits, locks or allocates.
        const Clock::time_point passFrom = Clock::now();
        const int rate = sink->Rate();
        const int taken = sink->TakeReadings(readings.data(), kMostReadings);
        for (int i = 0; i < taken; ++i)
            filter->AddReading(readings[size_t(i)].at, readings[size_t(i)].frame);
        if (sink->TakeUnderrun()) {
            filter->ExpectStep();
            ++m_underruns;
            m_lastUnderrunAt = passFrom.time_since_epoch().count();
        }
        if (lastPassFrom != Clock::time_point {}) {
            const int64_t gapUs
                = std::chrono::duration_cast<std::chrono::microseconds>(passFrom - lastPassFrom).count();
            if (gapUs > m_longestGapUs) {
                m_longestGapUs = gapUs;
                m_longestGapAt = passFrom.time_since_epoch().count();
            }
        }
        lastPassFrom = passFrom;
        if (changed)
            mixer->SetShow(m_latest);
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
        // A sound started now is heard from `earliest` on, once the thread has woken to it.
        m_firstHeardUs = int64_t((double(earliest) - heard) * 1e6 / timeline.rate) + kPassUs;
        m_readying = false;
        // A show waiting for its sound starts as it can be heard: written anew from there.
        if (StartWhenHeard(timeline, earliest, now)) {
            mixer->SetShow(m_latest);
            changed = true;
        }
        bool rewritten = false;
        // Whether the pass wrote, and all it wrote reached the server.
        bool wrote = false;
        bool sent = true;
        if (mixer->End() < earliest) {
            // The server took everything written (the thread stalled, or the stream just began):
            // what it took instead was silence, and the sound comes in where it stands.
            if (mixer->End() > 0) {
                ++m_stalls;
                m_lastStallAt = passFrom.time_since_epoch().count();
            }
            mixer->EnterAt(earliest);
            rewritten = true;
        } else if (changed) {
            mixer->RewriteFrom(timeline, earliest);
            rewritten = true;
            ++m_rewrites;
        } else if (mixer->WaitingVoiceReadyAt(timeline, earliest)) {
            // Sounds whose decoding caught up come in over what was written; the others go on
            // as written. Sent at once, in one write up to where the stream ends.
            mixer->BringInWaiting(timeline, earliest);
            const int64_t sendUntil = std::max(mixer->End(), writtenEnd);
            for (int64_t from = earliest; sent && from < sendUntil;) {
                const int count = int(std::min<int64_t>(sendUntil - from, aheadFrames));
                mixer->Kept(from, count, ahead.data());
                sent = sink->Write(from, ahead.data(), count);
                if (from == earliest)
                    sink->WaitUntil(Clock::now());
                from += count;
            }
            wrote = true;
            ++m_rewrites;
        }
        LetGoOfPlayed(mixer.get());
        // Never less than the lead ahead: topped up by a piece once it is reached (or anew at
        // once), so that each piece costs one faded end (below).
        const int64_t lead = int64_t(std::ceil(heard)) + sink->LatencyFrames() + FramesOfUs(kLeadUs, rate);
        const int64_t until = lead + FramesOfUs(kTopUpUs, rate);
        const int64_t endBefore = mixer->End();
        const bool topUp = rewritten || endBefore < lead;
        // At most so much a pass (past what must be there first), so that making a rewrite of
        // many voices never keeps one pass long: the rest comes in the next passes.
        const int64_t passUntil
            = std::min(until, std::max(endBefore, earliest) + FramesOfUs(kMostPerPassUs, rate));
        // What is written anew goes out in a first short piece, so that it reaches the server
        // before the server reaches it; then the rest of the pass in one write. Each write
        // carries on with what was written before beyond it (see writtenEnd).
        int most = rewritten ? int(FramesOfUs(kFirstPieceUs, rate)) : aheadFrames / 2;
        while (topUp && sent && mixer->End() < passUntil) {
            const int64_t from = mixer->End();
            const int count = int(std::min<int64_t>(passUntil - from, most));
            most = aheadFrames / 2;
            mixer->Render(timeline, count, ahead.data());
            const int64_t tailFrom = from + count;
            const int tail = int(std::clamp<int64_t>(writtenEnd - tailFrom, 0, aheadFrames - count));
            mixer->Kept(tailFrom, tail, ahead.data() + size_t(count) * kChannels);
            sent = sink->Write(from, ahead.data(), count + tail);
            wrote = true;
            if (rewritten) {
                // Sent at once.
                sink->WaitUntil(Clock::now());
                rewritten = false;
            }
        }
        // Beyond all that was written, its last 5 ms mirrored and faded out, written last: heard
        // only should the next pass come too late (an outage then begins with a fade, as it
        // ends with one); otherwise written over by what follows.
        const int64_t streamEnd = std::max(mixer->End(), writtenEnd);
        if (sent && wrote && streamEnd >= mixer->FadeFrames()) {
            mixer->FadedEnd(streamEnd, samples.data());
            sink->Write(streamEnd, samples.data(), int(mixer->FadeFrames()));
        }
        writtenEnd = std::max(writtenEnd, mixer->End());
        mixer->Prepare(timeline, earliest);
        m_startReady = mixer->ReadyToStart(Clock::now());
        m_startReadyOf.store(m_latest ? m_latest->number : 0, std::memory_order_release);
        m_jumps = mixer->Jumps();
        m_startsPutOff = mixer->StartsPutOff();
        const CSoundVoice::WaitCounts longWaits = mixer->LongWaits();
        for (size_t cause = 0; cause < longWaits.size(); ++cause)
            m_longWaits[cause].store(longWaits[cause], std::memory_order_relaxed);
        m_steps = filter->Steps();
        m_rate = filter->Rate();
        m_rateAtBound = std::abs(filter->Rate() / rate - 1.0) >= CSoundClockFilter::kMostRateError * 0.999;
        ++m_passes;
        RaiseToMost(m_longestPassUs,
            std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - passFrom).count());
        sink->WaitUntil(now + std::chrono::microseconds(kPassUs));
    }
    close();
    LetGoOfPlayed(nullptr);
}
