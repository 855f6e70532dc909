// One item's sound as a voice makes it for the output, without a server: each output frame must
// hold the media of the moment it is heard, to a fraction of a sample, at any output rate and
// however the frames are asked for.

#include "tests/project/media_fixtures.h"
#include "tests/viewer/show_project.h"
#include "viewer/sound/sound_stream.h"
#include "viewer/sound/sound_voice.h"

#include <QDeadlineTimer>
#include <QThread>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>

namespace {

using Item = tagTL_FACE_ITEM_DATA;
using Clock = CPlayClock::Clock;

// The test file: a ramp of 16384 steps, over and over, so a sample's value tells its place.
constexpr int kRampFrames = 16384;

double RampAt(double mediaFrame)
{
    return std::fmod(mediaFrame, double(kRampFrames)) - kRampFrames / 2;
}

// Renders output frames [from, to) into `made` (interleaved stereo, by frame) in pieces of odd
// lengths, as the engine asks for them, each once its sound is decoded.
void RenderPieces(CSoundVoice& voice,
    const CPlayClock& clock,
    const SoundCue& cue,
    const SoundTimeline& timeline,
    int64_t from,
    int64_t to,
    std::vector<float>& made)
{
    const int pieces[] = { 441, 1024, 17, 250, 1000, 3, 777 };
    made.resize(size_t(to) * 2, 0.0f);
    for (int piece = 0; from < to; ++piece) {
        const int count = int(std::min<int64_t>(pieces[piece % std::size(pieces)], to - from));
        voice.Prepare(clock, cue, timeline, from);
        const QDeadlineTimer decoded(10000);
        while (!voice.CanSoundAt(clock, cue, timeline, from) && !decoded.hasExpired()) {
            QThread::msleep(2);
            voice.Prepare(clock, cue, timeline, from);
        }
        std::fill_n(made.begin() + std::ptrdiff_t(from) * 2, count * 2, 0.0f);
        voice.Render(clock, cue, timeline, from, count, made.data() + from * 2);
        from += count;
    }
}

// The largest difference, in steps of the ramp (media frames), between what was made at the
// frames [from, to) and `expected(frame)`, away from the ramp's steps (the filter spreads them).
struct Worst {
    double off = 0.0;
    int64_t frame = -1;
    int64_t compared = 0; // frames compared (those next to the ramp's wrap are not)
};
Worst WorstOff(const std::vector<float>& made,
    int64_t from,
    int64_t to,
    const std::function<double(int64_t)>& mediaFrameOf,
    const std::function<double(int64_t)>& expected)
{
    Worst worst;
    for (int64_t frame = from; frame < to; ++frame) {
        const double inRamp = std::fmod(mediaFrameOf(frame), double(kRampFrames));
        if (inRamp < 128 || inRamp > kRampFrames - 128)
            continue;
        ++worst.compared;
        for (size_t channel = 0; channel < 2; ++channel) {
            const double off = double(made[size_t(frame) * 2 + channel]) * 32768.0 - expected(frame);
            if (std::abs(off) > std::abs(worst.off)) {
                worst.off = off;
                worst.frame = frame;
            }
        }
    }
    return worst;
}

// At each output rate: every frame holds the media of the moment it is heard, however the
// frames are asked for; a rewrite (the mixer making its frames anew from one on, crossfaded with
// what it made, after the output's timing was measured anew) makes them again as they were
// made, not a few samples off, which the crossfade would hear as a dip of the tones at which
// those samples are half a period; and a rewrite where the clock jumped plays the new place.
TEST(SoundVoice, EachOutputFrameHoldsTheMediaOfItsMoment)
{
    CTempFolder temp;
    const QString ramp = temp.FilePath("ramp.wav");
    ASSERT_TRUE(media_fixtures::RunFfmpeg({ "-f", "lavfi", "-i",
        QStringLiteral("aevalsrc='(mod(n\\,%1)-%2)/32768|(mod(n\\,%1)-%2)/32768':s=48000:d=6")
            .arg(kRampFrames)
            .arg(kRampFrames / 2),
        "-c:a", "pcm_s16le", ramp }));
    for (const int rate : { 44100, 48000, 96000 }) {
        SCOPED_TRACE(rate);
        SoundCue cue;
        cue.stream = std::make_shared<CSoundStream>(ramp, CSoundVoice::kMediaRate, 2);
        cue.item = CShowProject::Item(1, 0, 600, Item::MODE_SOUND, ramp);
        const QDeadlineTimer opened(10000);
        while (!cue.stream->IsOpen() && !opened.hasExpired())
            QThread::msleep(5);
        ASSERT_TRUE(cue.stream->IsOpen());
        // Output frame 0 is heard 0.1 s into the show, which plays on from 0.
        const Clock::time_point start { std::chrono::seconds(100) };
        CPlayClock clock;
        clock.SetRange(0, 600);
        clock.Play(start);
        SoundTimeline timeline;
        timeline.at = start + std::chrono::milliseconds(100);
        timeline.rate = rate;
        const auto mediaFrameOf
            = [&](int64_t frame) { return (0.1 + double(frame) / rate) * CSoundVoice::kMediaRate; };
        const auto rampOf = [&](int64_t frame) { return RampAt(mediaFrameOf(frame)); };
        CSoundVoice voice(rate);
        std::vector<float> made;
        RenderPieces(voice, clock, cue, timeline, 0, 3 * rate, made);
        // After the fade in.
        const Worst played = WorstOff(made, rate / 50, 3 * rate, mediaFrameOf, rampOf);
        EXPECT_LT(std::abs(played.off), 0.1)
            << played.off << " media frames off at output frame " << played.frame;

        // Made anew from 2.5 s on with frames heard 70 us later than measured before: as made.
        const int64_t rewrite = 5 * rate / 2 + 7;
        SoundTimeline later = timeline;
        later.at += std::chrono::microseconds(70);
        std::vector<float> remade = made;
        voice.ContinueAt(rewrite);
        RenderPieces(voice, clock, cue, later, rewrite, 3 * rate, remade);
        const auto asMade = [&](int64_t frame) { return double(made[size_t(frame) * 2]) * 32768.0; };
        // Where the two are crossfaded (and well beyond): within the half sample a start rounds
        // the media's place to, and the 0.1 held above.
        const int64_t crossfaded = rewrite + rate / 50;
        const Worst again = WorstOff(remade, rewrite, crossfaded, mediaFrameOf, asMade);
        ASSERT_GT(again.compared, rate / 100) << "too few frames compared";
        EXPECT_LT(std::abs(again.off), 0.6)
            << again.off << " media frames off what was made, at output frame " << again.frame;
        // Later the sound follows the new timing, by resampling: never further off what was made
        // than the timing moved (70 us of the media's frames), and never by a jump.
        const Worst after = WorstOff(remade, crossfaded, 3 * rate, mediaFrameOf, asMade);
        EXPECT_LT(std::abs(after.off), 70e-6 * CSoundVoice::kMediaRate + 0.6)
            << after.off << " media frames off what was made, at output frame " << after.frame;

        // Made anew from 2.8 s on with the clock gone 1 s on: the new place, once faded in.
        const int64_t seek = 14 * rate / 5;
        CPlayClock jumped;
        jumped.SetRange(0, 600);
        jumped.SeekUs(1'000'000);
        jumped.Play(start);
        voice.ContinueAt(seek);
        RenderPieces(voice, jumped, cue, timeline, seek, 3 * rate, remade);
        const auto jumpedMediaOf
            = [&](int64_t frame) { return mediaFrameOf(frame) + CSoundVoice::kMediaRate; };
        const Worst moved = WorstOff(remade, seek + rate / 50, 3 * rate, jumpedMediaOf,
            [&](int64_t frame) { return RampAt(jumpedMediaOf(frame)); });
        EXPECT_LT(std::abs(moved.off), 0.6)
            << moved.off << " media frames off the clock's new place, at output frame " << moved.frame;
        EXPECT_EQ(voice.Jumps(), 0);
    }
}

} // namespace
