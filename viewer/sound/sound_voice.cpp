#include "viewer/sound/sound_voice.h"

#include "viewer/effects_and_filters.h"
#include "viewer/sound/sound_stream.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cmath>

namespace {

using Item = tagTL_FACE_ITEM_DATA;
constexpr int kChannels = 2;
// The resampler is primed with this many frames before the place it starts from.
constexpr int64_t kPrimeFrames = 480;
// The input the resampler's filter reads beyond the place it outputs, at most (half its length,
// which grows as the output's rate falls below the media's).
constexpr int64_t kFilterReachFrames = 64;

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

CSoundVoice::CSoundVoice(int outputRate)
    : m_rate(std::max(outputRate, 1))
    , m_fadeFrames(std::max<int64_t>(1, kFadeUs * m_rate / 1'000'000))
{
    AVChannelLayout stereo {};
    av_channel_layout_default(&stereo, kChannels);
    swr_alloc_set_opts2(
        &m_swr, &stereo, AV_SAMPLE_FMT_FLT, m_rate, &stereo, AV_SAMPLE_FMT_S16, kMediaRate, 0, nullptr);
    av_channel_layout_uninit(&stereo);
    if (m_swr && swr_init(m_swr) < 0)
        swr_free(&m_swr);
}

CSoundVoice::~CSoundVoice()
{
    swr_free(&m_swr);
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
}

void CSoundVoice::Mark(const SoundTimeline& timeline, int64_t frame, std::optional<double> target)
{
    // A rewrite goes back at most the mixer's kept second: the places of the last two are kept,
    // and the one before them.
    const int64_t oldest = frame - 2 * int64_t(m_rate);
    while (m_places.size() > 1 && m_places[1].frame <= oldest)
        m_places.pop_front();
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
    const CPlayClock then = clock.At(timeline.TimeOf(frame));
    if (!then.IsPlaying())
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
    return place < end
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
    if (goesOn(from, fromTarget, to, toTarget))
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
    if (!m_swr || place >= end
        || cue.stream->HeldFrom(place) < std::min(int64_t(MediaFrameOfUs(kStartHeldUs)), end - place)) {
        m_waiting = place < end;
        return false;
    }
    // Primed with what comes before the place (silence where nothing is held), whose outputs
    // are dropped: the first output kept is the place's own sample.
    if (swr_init(m_swr) < 0 || swr_set_compensation(m_swr, 0, m_rate) < 0)
        return false;
    m_inputFrame = place - kPrimeFrames;
    m_soundFrom = place;
    m_toDrop = int(std::llround(double(kPrimeFrames) * m_rate / kMediaRate));
    m_active = true;
    m_waiting = false;
    m_segmentStart = frame;
    m_fadeIn = entry == Entry::FadeIn;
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
        if (m_fadeIn && frame - m_segmentStart < m_fadeFrames)
            gain *= double(frame - m_segmentStart + 1) / double(m_fadeFrames);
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
    if (!m_hasRange || !m_swr || count <= 0)
        return;
    // The stretches of the sound within the frames and a fade beyond them: where one ends
    // within that reach, the sound fades out before its end.
    const int64_t reach = first + count + m_fadeFrames;
    const int64_t before = first - 1;
    const std::optional<double> beforeTarget = TargetAt(clock, cue, timeline, before);
    const std::optional<double> reachTarget = TargetAt(clock, cue, timeline, reach);
    std::vector<int64_t> breaks;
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
            if (!Start(cue, from, place, entry)) {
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
                    from = stretchEnd;
                    continue;
                }
            } else {
                Correct(timeline, error, int(to - from));
            }
        }
        Mark(timeline, from, target);
        MixRun(clock, cue, timeline, from, to, segmentEnd, from - first, mix);
        from = stretchEnd;
    }
}
