#include "viewer/sound/sound_voice.h"

#include "viewer/effects_and_filters.h"
#include "viewer/sound/sound_mixer.h"
#include "viewer/sound/sound_releaser.h"
#include "viewer/sound/sound_stream.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cmath>
#include <new>
#include <numeric>

namespace {

using Item = tagTL_FACE_ITEM_DATA;
constexpr int kChannels = 2;
// The resampler is primed with this many frames before the place it starts from.
constexpr int64_t kPrimeFrames = 480;
// The input the resampler's filter reads beyond the place it outputs, at most (half its length,
// which grows as the output's rate falls below the media's).
constexpr int64_t kFilterReachFrames = 64;
// Places noted at most (a rewrite goes back two seconds at most, a place noted a piece).
constexpr size_t kMostPlaces = 4096;
// Breaks of the clock within one piece at most.
constexpr size_t kMostBreaks = 64;

int64_t StartUs(const Item& item)
{
    return HundredthsToUs(item.Start);
}

int64_t EndUs(const Item& item)
{
    return HundredthsToUs(int64_t(item.Start) + std::max(item.PlayTime, 0));
}

double MediaFrameOfUs(int64_t us)
{
    return double(us) * CSoundVoice::kMediaRate / 1e6;
}

} // namespace

SoundTimeline::Clock::time_point SoundTimeline::TimeOf(int64_t outputFrame) const
{
    return at
        + std::chrono::duration_cast<Clock::duration>(
            std::chrono::duration<double>(double(outputFrame - frame) / rate));
}

CSoundVoice::CSoundVoice(int outputRate, CSoundReleaser* releaser)
    : m_rate(std::max(outputRate, 1))
    , m_fadeFrames(std::max<int64_t>(1, kFadeUs * m_rate / 1'000'000))
    , m_inputStep(kMediaRate / std::gcd(kMediaRate, m_rate))
    , m_mostOutputs(CSoundMixer::kMostFrames
          + (kPrimeFrames + m_inputStep + 4 * kFilterReachFrames) * m_rate / kMediaRate + 2)
    , m_mostInputs(int64_t(std::ceil(double(m_mostOutputs) * kMediaRate / m_rate * (1.0 + kMostCorrection)))
          + 4 * kFilterReachFrames)
    , m_releaser(releaser)
{
    // Sized for the most a piece takes, so that the pass allocates nothing; written through once
    // here: a first touch of a page in the pass would fault, and a fault waits for the process's
    // memory map, which other threads (decoders opening files) hold.
    m_input.assign(size_t(m_mostInputs) * kChannels, 0);
    m_converted.assign(size_t(m_mostOutputs) * kChannels, 0.0f);
    m_out.assign(size_t(CSoundMixer::kMostFrames) * kChannels, 0.0f);
    m_places.resize(kMostPlaces);
    m_places.clear();
    m_breaks.assign(kMostBreaks + 1, 0);
    m_breaks.clear();
    // Without a release thread the one resampler is made here and set back at each start; with
    // one, kResamplers are made ready by a preparer (MakeNextResampler) and stand by, so a start
    // never sets one back in the pass (which frees and allocates).
    if (!m_releaser) {
        m_swr = MakeResampler();
        m_swrReady = m_swr && WarmUp(m_swr);
    }
}

bool CSoundVoice::MakeNextResampler()
{
    if (!m_releaser || m_resamplersMade >= kResamplers)
        return false;
    ++m_resamplersMade;
    SwrContext* made = MakeResampler();
    if (made && !WarmUp(made))
        swr_free(&made);
    // Into an empty slot: one is, as no more than kResamplers are ever made.
    for (std::atomic<SwrContext*>& slot : m_spares) {
        SwrContext* empty = nullptr;
        if (made && slot.compare_exchange_strong(empty, made))
            made = nullptr;
    }
    swr_free(&made);
    if (m_resamplersMade >= kResamplersToStart)
        m_resamplersToStart.store(true, std::memory_order_release);
    return m_resamplersMade < kResamplers;
}

CSoundVoice::~CSoundVoice()
{
    swr_free(&m_swr);
    for (std::atomic<SwrContext*>& slot : m_spares) {
        SwrContext* spare = slot.exchange(nullptr);
        swr_free(&spare);
    }
}

SwrContext* CSoundVoice::MakeResampler() const
{
    SwrContext* context = nullptr;
    AVChannelLayout stereo {};
    av_channel_layout_default(&stereo, kChannels);
    swr_alloc_set_opts2(
        &context, &stereo, AV_SAMPLE_FMT_FLT, m_rate, &stereo, AV_SAMPLE_FMT_S16, kMediaRate, 0, nullptr);
    av_channel_layout_uninit(&stereo);
    // The filter is built here, once, with the phases a corrected rate steps through: left to
    // reduce the rates to the fewest phases (one from 48 kHz to 48 kHz), the resampler builds a
    // filter of more phases at the first correction (allocating and freeing, in the pass), and
    // the fewer ones again at every setting back. So it keeps one filter all its life, and a
    // setting back (swr_init) only makes its small buffers anew. Equal rates are resampled too,
    // so that they can be corrected.
    if (context
        && (av_opt_set_int(context, "exact_rational", 0, 0) < 0
            || av_opt_set_int(context, "flags", SWR_FLAG_RESAMPLE, 0) < 0 || swr_init(context) < 0
            || swr_set_compensation(context, 0, m_rate) < 0))
        swr_free(&context);
    return context;
}

bool CSoundVoice::WarmUp(SwrContext* context) const
{
    // Set back, then run through silence in pieces of every size a pass may ask for, up to the
    // longest, so that its buffers are grown now, not in the pass; each piece's outputs are a
    // whole number of the rates' common steps, so that what it holds afterwards is whole input
    // frames and the next output falls on one.
    if (swr_init(context) < 0 || swr_set_compensation(context, 0, m_rate) < 0)
        return false;
    const int64_t outputStep = m_rate / std::gcd(kMediaRate, m_rate);
    const int64_t mostSteps = m_mostInputs / m_inputStep + 2;
    std::vector<int16_t> silence;
    std::vector<float> made;
    try {
        silence.assign(size_t(mostSteps * m_inputStep) * kChannels, 0);
        made.resize(size_t(mostSteps * outputStep + 64) * kChannels);
    } catch (const std::bad_alloc&) {
        return false;
    }
    const uint8_t* in = reinterpret_cast<const uint8_t*>(silence.data());
    uint8_t* out = reinterpret_cast<uint8_t*>(made.data());
    // The first piece leaves the filter's reach held; the later ones take as much as they give.
    const int64_t reachSteps = (2 * kFilterReachFrames + m_inputStep - 1) / m_inputStep;
    if (swr_convert(
            context, &out, int((mostSteps - reachSteps) * outputStep), &in, int(mostSteps * m_inputStep))
        != int((mostSteps - reachSteps) * outputStep))
        return false;
    for (int64_t steps = 1; steps <= mostSteps; steps *= 2) {
        for (const int64_t size : { steps, mostSteps - steps + 1 }) {
            if (swr_convert(context, &out, int(size * outputStep), &in, int(size * m_inputStep))
                != int(size * outputStep))
                return false;
        }
    }
    constexpr int64_t kFraction = 1000;
    return swr_get_delay(context, int64_t(kMediaRate) * kFraction) % kFraction == 0;
}

void CSoundVoice::Renew(SwrContext* used)
{
    if (!WarmUp(used)) {
        swr_free(&used);
        return;
    }
    for (std::atomic<SwrContext*>& slot : m_spares) {
        SwrContext* empty = nullptr;
        if (slot.compare_exchange_strong(empty, used))
            return;
    }
    swr_free(&used);
}

bool CSoundVoice::HasResampler() const
{
    return m_swr || HasReadyResampler();
}

bool CSoundVoice::HasResamplersToStart() const
{
    return !m_releaser || m_resamplersToStart.load(std::memory_order_acquire);
}

bool CSoundVoice::HasReadyResampler() const
{
    return m_swrReady || !m_releaser || std::any_of(m_spares.begin(), m_spares.end(), [](const auto& slot) {
        return slot.load() != nullptr;
    });
}

bool CSoundVoice::TakeReadyResampler()
{
    if (m_swrReady) {
        m_swrReady = false;
        return true;
    }
    // Without a release thread (not in a show's pass) it is set back here.
    if (!m_releaser)
        return m_swr && swr_init(m_swr) >= 0 && swr_set_compensation(m_swr, 0, m_rate) >= 0;
    std::atomic<SwrContext*>* slot = nullptr;
    SwrContext* spare = nullptr;
    for (std::atomic<SwrContext*>& candidate : m_spares) {
        if ((spare = candidate.exchange(nullptr)) != nullptr) {
            slot = &candidate;
            break;
        }
    }
    if (!spare)
        return false;
    // The voice's first start: nothing played before.
    if (!m_swr) {
        m_swr = spare;
        return true;
    }
    // The one played goes to the release thread to be made ready again.
    std::shared_ptr<CSoundVoice> self = weak_from_this().lock();
    if (!m_releaser || !self || !m_releaser->RenewFromPass(m_swr, std::move(self))) {
        slot->store(spare);
        return false;
    }
    m_swr = spare;
    return true;
}

void CSoundVoice::ContinueAt(int64_t frame)
{
    m_active = false;
    m_entryAt = Entry::FullLevel;
    m_entryFrame = frame;
    m_continueFrom.reset();
    // The last place noted at or before the frame, gone on from there; later ones are made anew.
    const auto after = std::find_if(
        m_places.begin(), m_places.end(), [frame](const Place& place) { return place.frame > frame; });
    if (after != m_places.begin()) {
        const Place& place = *std::prev(after);
        if (place.played) {
            const double frames = double(frame - place.frame);
            m_continueFrom.emplace(
                *place.played + frames * place.playedStep, place.target + frames * place.targetStep);
        }
    }
    m_places.erase(after, m_places.end());
}

void CSoundVoice::EnterAt(int64_t frame)
{
    m_active = false;
    m_entryAt = Entry::FadeIn;
    m_entryFrame = frame;
    m_continueFrom.reset();
    // What was noted beyond it is made anew.
    m_places.erase(std::find_if(m_places.begin(), m_places.end(),
                       [frame](const Place& place) { return place.frame >= frame; }),
        m_places.end());
}

void CSoundVoice::Mark(const SoundTimeline& timeline, int64_t frame, std::optional<double> target)
{
    // A rewrite goes back at most the mixer's kept second: the places of the last two are kept,
    // and the one before them.
    const int64_t oldest = frame - 2 * int64_t(m_rate);
    size_t gone = 0;
    while (m_places.size() - gone > 1 && m_places[gone + 1].frame <= oldest)
        ++gone;
    if (m_places.size() - gone >= kMostPlaces)
        ++gone;
    m_places.erase(m_places.begin(), m_places.begin() + std::ptrdiff_t(gone));
    const double nominal = double(kMediaRate) / m_rate;
    if (target && m_active)
        m_places.push_back(
            { frame, Position(), *target, nominal * (1.0 - m_correction), kMediaRate / timeline.rate });
    else
        m_places.push_back({ frame, std::nullopt, 0.0, 0.0, 0.0 });
}

std::optional<double> CSoundVoice::TargetAt(
    const CPlayClock& clock, const SoundCue& cue, const SoundTimeline& timeline, int64_t frame) const
{
    if (!m_hasRange)
        return std::nullopt;
    const CPlayClock::Clock::time_point at = timeline.TimeOf(frame);
    const CPlayClock then = clock.At(at);
    // Before the clock moves (it waits for its first sound to be heard) nothing sounds.
    if (!then.IsPlaying() || at < clock.MovesFrom())
        return std::nullopt;
    const int64_t showUs = then.TimeUs();
    if (showUs < StartUs(cue.item) || showUs >= EndUs(cue.item))
        return std::nullopt;
    const ItemMediaPosition position = MediaPositionAt(cue.item, m_range, showUs);
    if (position.ended)
        return std::nullopt;
    return MediaFrameOfUs(position.sequenceUs);
}

double CSoundVoice::GainAt(
    const CPlayClock& clock, const SoundCue& cue, const SoundTimeline& timeline, int64_t frame) const
{
    if (cue.muted)
        return 0.0;
    const CPlayClock then = clock.At(timeline.TimeOf(frame));
    const double fade = SoundGainOf(EffectsAt(cue.item, double(then.TimeUs()) / 10000.0));
    return std::clamp(cue.volume, 0.0, 100.0) / 100.0 * fade;
}

void CSoundVoice::Prepare(
    const CPlayClock& clock, const SoundCue& cue, const SoundTimeline& timeline, int64_t keepFrom)
{
    CSoundStream& stream = *cue.stream;
    if (!stream.IsOpen())
        return;
    const Item& item = cue.item;
    if (!m_hasRange || m_rangeStream != cue.stream || item.InTime != m_rangeIn || item.OutTime != m_rangeOut
        || item.PlayMode != m_rangeMode) {
        // The range counts the file's length (loop play mode without OUT goes round at its end).
        m_range = ItemMediaRange::Of(item, stream.DurationUs());
        stream.SetRange(m_range);
        m_hasRange = true;
        m_rangeStream = cue.stream;
        m_rangeIn = item.InTime;
        m_rangeOut = item.OutTime;
        m_rangeMode = item.PlayMode;
        m_active = false;
    }
    // The head: where the item starts, or where a lap of the show takes it (IN, inside it).
    const int64_t startUs = StartUs(item);
    const int64_t endUs = EndUs(item);
    int64_t headShowUs = std::max(startUs, HundredthsToUs(clock.In()));
    if (headShowUs >= endUs)
        headShowUs = startUs;
    stream.SetHead(int64_t(MediaFrameOfUs(MediaPositionAt(item, m_range, headShowUs).sequenceUs)));
    // Decoding from the place the voice plays at the first frame that may still be written
    // anew, or from where it will start.
    std::optional<double> place = TargetAt(clock, cue, timeline, keepFrom);
    if (!place) {
        const int64_t showUs = clock.At(timeline.TimeOf(keepFrom)).TimeUs();
        if (showUs < startUs)
            place = MediaFrameOfUs(m_range.inUs);
        else if (showUs < endUs && !MediaPositionAt(item, m_range, showUs).ended)
            place = MediaFrameOfUs(MediaPositionAt(item, m_range, showUs).sequenceUs);
    }
    if (place)
        stream.Want(int64_t(*place));
}

bool CSoundVoice::CanSoundAt(
    const CPlayClock& clock, const SoundCue& cue, const SoundTimeline& timeline, int64_t frame) const
{
    const std::optional<double> target = TargetAt(clock, cue, timeline, frame);
    if (!target)
        return false;
    const int64_t place = std::llround(*target);
    const int64_t end = cue.stream->EndFrame();
    return place < end && HasReadyResampler()
        && cue.stream->HeldFrom(place) >= std::min(int64_t(MediaFrameOfUs(kStartHeldUs)), end - place);
}

void CSoundVoice::FindBreaks(const CPlayClock& clock,
    const SoundCue& cue,
    const SoundTimeline& timeline,
    int64_t from,
    std::optional<double> fromTarget,
    int64_t to,
    std::optional<double> toTarget,
    std::vector<int64_t>& breaks) const
{
    // The target moves on by the media's frames per output frame while the sound goes on; a
    // jump of the clock, a start or an end breaks that.
    const double perFrame = kMediaRate / timeline.rate;
    const auto goesOn
        = [&](int64_t a, const std::optional<double>& ta, int64_t b, const std::optional<double>& tb) {
              if (!ta || !tb)
                  return !ta && !tb;
              const double expected = double(b - a) * perFrame;
              return std::abs(*tb - *ta - expected) <= 2.0 + 0.01 * expected;
          };
    if (goesOn(from, fromTarget, to, toTarget) || breaks.size() >= kMostBreaks)
        return;
    if (to - from == 1) {
        breaks.push_back(to);
        return;
    }
    const int64_t middle = from + (to - from) / 2;
    const std::optional<double> middleTarget = TargetAt(clock, cue, timeline, middle);
    FindBreaks(clock, cue, timeline, from, fromTarget, middle, middleTarget, breaks);
    FindBreaks(clock, cue, timeline, middle, middleTarget, to, toTarget, breaks);
}

bool CSoundVoice::Start(const SoundCue& cue, int64_t frame, double target, Entry entry)
{
    m_active = false;
    const int64_t place = std::llround(target);
    const int64_t end = cue.stream->EndFrame();
    if (place >= end
        || cue.stream->HeldFrom(place) < std::min(int64_t(MediaFrameOfUs(kStartHeldUs)), end - place)) {
        m_waiting = place < end;
        m_startFailure = WaitCause::NotDecoded;
        return false;
    }
    // Primed with what comes before the place (silence where nothing is held), whose outputs
    // are dropped, with the silence a ready resampler holds: the first output kept is the
    // place's own sample.
    if (!TakeReadyResampler()) {
        // None ready (starts closer together than the release thread makes them ready, or
        // the voice's first not made yet): the sound waits for one rather than the pass
        // setting one back (which allocates).
        if (!m_waiting && m_swr)
            ++m_startsPutOff;
        m_waiting = true;
        m_startFailure = WaitCause::NoResampler;
        return false;
    }
    const int64_t held = swr_get_delay(m_swr, kMediaRate);
    int64_t prime = kPrimeFrames;
    while ((held + prime) % m_inputStep != 0)
        ++prime;
    m_inputFrame = place - prime;
    m_soundFrom = place;
    m_toDrop = int(std::llround(double(held + prime) * m_rate / kMediaRate));
    m_active = true;
    m_waiting = false;
    m_segmentStart = frame;
    m_fadeIn = entry == Entry::FadeIn;
    m_fadeInFrames = m_fadeFrames;
    m_errorAverage = 0.0;
    m_correction = 0.0;
    return true;
}

double CSoundVoice::Position() const
{
    constexpr int64_t kFraction = 1000;
    const double buffered = double(swr_get_delay(m_swr, int64_t(kMediaRate) * kFraction)) / kFraction;
    return double(m_inputFrame) - buffered + double(m_toDrop) * kMediaRate / m_rate;
}

void CSoundVoice::Correct(const SoundTimeline& timeline, double error, int frames)
{
    // The media frames each output frame should take: one second of media per second of the
    // steady clock, less the error spread over kCorrectionSeconds.
    m_errorAverage += (error - m_errorAverage) * std::min(1.0, frames / (m_rate * kErrorAveragingSeconds));
    const double nominal = double(kMediaRate) / m_rate;
    const double wanted = kMediaRate / timeline.rate - m_errorAverage / (kCorrectionSeconds * m_rate);
    m_correction = std::clamp(1.0 - wanted / nominal, -kMostCorrection, kMostCorrection);
    swr_set_compensation(m_swr, int(std::lround(m_correction * m_rate)), m_rate);
}

bool CSoundVoice::Pull(const SoundCue& cue, int frames)
{
    m_out.assign(size_t(frames) * kChannels, 0.0f);
    const double perOutput = double(kMediaRate) / m_rate * (1.0 + kMostCorrection);
    int made = 0;
    for (int round = 0; made < frames && round < 8; ++round) {
        const int64_t buffered = swr_get_delay(m_swr, kMediaRate);
        // What the outputs asked for take, and what the filter reaches beyond them (swr_get_delay
        // counts the input the filter has yet to pass its centre over, not its reach); a round
        // that came short feeds at least that reach again.
        const int64_t needed
            = int64_t(std::ceil((frames - made + m_toDrop) * perOutput)) + kFilterReachFrames - buffered;
        const int feed = int(std::max<int64_t>(needed, round > 0 ? kFilterReachFrames : 0));
        // Never an empty buffer: a null input would flush the resampler, padding what it holds
        // with silence and losing its place.
        m_input.assign(size_t(std::max(feed, 1)) * kChannels, 0);
        // What comes before the place primes the resampler where it is held (silence where it
        // is not); from the place to the sound's end it must be there; beyond, silence.
        const int64_t soundFrom = std::clamp(m_soundFrom, m_inputFrame, m_inputFrame + feed);
        if (soundFrom > m_inputFrame)
            cue.stream->Read(m_inputFrame, int(soundFrom - m_inputFrame), m_input.data());
        const int64_t soundTo = std::min(m_inputFrame + feed, cue.stream->EndFrame());
        if (soundTo > soundFrom
            && !cue.stream->Read(
                soundFrom, int(soundTo - soundFrom), m_input.data() + (soundFrom - m_inputFrame) * kChannels))
            return false;
        const uint8_t* in = reinterpret_cast<const uint8_t*>(m_input.data());
        m_converted.resize(size_t(frames - made + m_toDrop) * kChannels);
        uint8_t* target = reinterpret_cast<uint8_t*>(m_converted.data());
        const int got = swr_convert(m_swr, &target, frames - made + m_toDrop, &in, feed);
        m_inputFrame += feed;
        if (got <= 0)
            continue;
        const int dropped = std::min(got, m_toDrop);
        m_toDrop -= dropped;
        const int kept = std::min(got - dropped, frames - made);
        std::copy_n(
            m_converted.begin() + dropped * kChannels, kept * kChannels, m_out.begin() + made * kChannels);
        made += kept;
    }
    return true;
}

void CSoundVoice::MixRun(const CPlayClock& clock,
    const SoundCue& cue,
    const SoundTimeline& timeline,
    int64_t from,
    int64_t to,
    int64_t segmentEnd,
    int64_t offsetInMix,
    float* mix)
{
    const int frames = int(to - from);
    // The sound's own end (a file shorter than the item) ends the stretch too.
    const int64_t end = cue.stream->EndFrame();
    if (end != INT64_MAX) {
        const double framesLeft = (double(end) - Position()) * m_rate / kMediaRate;
        segmentEnd = std::min(segmentEnd, from + int64_t(std::floor(framesLeft)));
    }
    if (!Pull(cue, frames)) {
        // Not decoded (the decoding fell far behind): silent until it is.
        m_active = false;
        m_waiting = true;
        return;
    }
    const double gainFrom = GainAt(clock, cue, timeline, from);
    const double gainTo = GainAt(clock, cue, timeline, to);
    for (int i = 0; i < frames; ++i) {
        const int64_t frame = from + i;
        double gain = gainFrom + (gainTo - gainFrom) * i / frames;
        if (m_fadeIn && frame - m_segmentStart < m_fadeInFrames)
            gain *= double(frame - m_segmentStart + 1) / double(m_fadeInFrames);
        if (segmentEnd - frame <= m_fadeFrames)
            gain *= std::max(0.0, double(segmentEnd - frame - 1) / double(m_fadeFrames));
        float* out = mix + (offsetInMix + i) * kChannels;
        for (int c = 0; c < kChannels; ++c)
            out[c] += float(gain) * m_out[size_t(i) * kChannels + size_t(c)];
    }
}

void CSoundVoice::Render(const CPlayClock& clock,
    const SoundCue& cue,
    const SoundTimeline& timeline,
    int64_t first,
    int count,
    float* mix)
{
    if (count <= 0)
        return;
    if (!m_hasRange || !HasResampler()) {
        if (ItemSoundsAt(clock, cue, timeline, first))
            NoteWaiting(first, m_hasRange ? WaitCause::NoResampler : WaitCause::NoRange);
        return;
    }
    // The stretches of the sound within the frames and a fade beyond them: where one ends
    // within that reach, the sound fades out before its end.
    const int64_t reach = first + count + m_fadeFrames;
    const int64_t before = first - 1;
    const std::optional<double> beforeTarget = TargetAt(clock, cue, timeline, before);
    const std::optional<double> reachTarget = TargetAt(clock, cue, timeline, reach);
    std::vector<int64_t>& breaks = m_breaks;
    breaks.clear();
    FindBreaks(clock, cue, timeline, before, beforeTarget, reach, reachTarget, breaks);
    breaks.push_back(reach);
    int64_t from = first;
    const bool brokenAtFirst = breaks.front() == first;
    for (const int64_t stretchEnd : breaks) {
        if (from >= first + count)
            break;
        if (stretchEnd <= from)
            continue;
        const int64_t to = std::min(stretchEnd, first + count);
        const bool broken = from != first || brokenAtFirst;
        const std::optional<double> target = TargetAt(clock, cue, timeline, from);
        const int64_t segmentEnd = stretchEnd < reach ? stretchEnd : INT64_MAX;
        if (!target) {
            m_active = false;
            m_waiting = false;
            m_waitFrom = -1;
            Mark(timeline, from, std::nullopt);
            from = stretchEnd;
            continue;
        }
        const bool entering = m_entryAt && from >= m_entryFrame;
        if (!m_active || broken || entering) {
            const Entry entry = entering && !broken ? *m_entryAt : Entry::FadeIn;
            // Made anew where the clock went on: from the place played there before.
            const bool goesOn = entering && !broken && entry == Entry::FullLevel && from == m_entryFrame
                && m_continueFrom
                && std::abs(*target - m_continueFrom->second) <= MediaFrameOfUs(kContinueWithinUs);
            const double place = goesOn ? m_continueFrom->first : *target;
            if (entering) {
                m_entryAt.reset();
                m_continueFrom.reset();
            }
            const bool started = Start(cue, from, place, entry);
            // Where the show starts from a stop, nothing sounded before: a short rise is enough,
            // so the first sample is heard at its moment.
            if (started && m_fadeIn && timeline.TimeOf(from - 1) < clock.MovesFrom())
                m_fadeInFrames = std::max<int64_t>(1, kStartRiseUs * m_rate / 1'000'000);
            if (!started) {
                NoteWaiting(from, m_startFailure);
                Mark(timeline, from, std::nullopt);
                from = stretchEnd;
                continue;
            }
        } else {
            const double error = Position() - *target;
            if (std::abs(error) > MediaFrameOfUs(kJumpBeyondUs)) {
                // Left far off the clock: the sound there fades out while the clock's fades in.
                const int64_t tailEnd = std::min<int64_t>(to, from + m_fadeFrames);
                MixRun(clock, cue, timeline, from, tailEnd, tailEnd, from - first, mix);
                ++m_jumps;
                if (!Start(cue, from, *target, Entry::FadeIn)) {
                    NoteWaiting(from, m_startFailure);
                    from = stretchEnd;
                    continue;
                }
            } else {
                Correct(timeline, error, int(to - from));
            }
        }
        Mark(timeline, from, target);
        MixRun(clock, cue, timeline, from, to, segmentEnd, from - first, mix);
        if (m_active)
            m_waitFrom = -1;
        else
            NoteWaiting(from, WaitCause::NotDecoded);
        from = stretchEnd;
    }
}

void CSoundVoice::NoteWaiting(int64_t frame, WaitCause cause)
{
    // A voice that ended (its sound's end reached) is not waiting.
    if (!m_waiting && m_hasRange && HasResampler()) {
        m_waitFrom = -1;
        return;
    }
    if (m_waitFrom < 0 || frame < m_waitFrom) {
        m_waitFrom = frame;
        m_waitCounted = false;
    }
    if (!m_waitCounted && frame - m_waitFrom >= kLongWaitUs * m_rate / 1'000'000) {
        ++m_longWaits[size_t(cause)];
        m_waitCounted = true;
    }
}

bool CSoundVoice::ItemSoundsAt(
    const CPlayClock& clock, const SoundCue& cue, const SoundTimeline& timeline, int64_t frame) const
{
    const CPlayClock::Clock::time_point at = timeline.TimeOf(frame);
    const CPlayClock then = clock.At(at);
    if (!then.IsPlaying() || at < clock.MovesFrom())
        return false;
    const int64_t showUs = then.TimeUs();
    return showUs >= StartUs(cue.item) && showUs < EndUs(cue.item);
}

bool CSoundVoice::ReadyToStartAt(const SoundCue& cue, int64_t showUs) const
{
    if (showUs < StartUs(cue.item) || showUs >= EndUs(cue.item))
        return true;
    if (!HasResamplersToStart())
        return false;
    // Not given its range yet (the sound thread gives it once the file is open): nothing of it
    // is decoded.
    if (!m_hasRange)
        return false;
    const ItemMediaPosition position = MediaPositionAt(cue.item, m_range, showUs);
    if (position.ended)
        return true;
    const int64_t place = std::llround(MediaFrameOfUs(position.sequenceUs));
    const int64_t end = cue.stream->EndFrame();
    return place >= end
        || cue.stream->HeldFrom(place) >= std::min(int64_t(MediaFrameOfUs(kStartHeldUs)), end - place);
}
