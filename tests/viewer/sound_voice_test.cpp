// One item's sound as a voice makes it for the output, without a server: each output frame must
// hold the media of the moment it is heard, to a fraction of a sample, at any output rate and
// however the frames are asked for.

#include "tests/project/media_fixtures.h"
#include "tests/viewer/show_project.h"
#include "viewer/sound_stream.h"
#include "viewer/sound_voice.h"

#include <QDeadlineTimer>
#include <QThread>
#include <cmath>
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
        CSoundVoice voice(rate);
        std::vector<float> mix;
        double worst = 0.0;
        int64_t worstFrame = -1;
        int64_t first = 0;
        // Pieces of odd lengths, as the engine asks for them.
        const int pieces[] = { 441, 1024, 17, 250, 1000, 3, 777 };
        for (int piece = 0; first < 3 * rate; ++piece) {
            const int count = pieces[piece % std::size(pieces)];
            voice.Prepare(clock, cue, timeline, first);
            const QDeadlineTimer decoded(10000);
            while (!voice.CanSoundAt(clock, cue, timeline, first) && !decoded.hasExpired()) {
                QThread::msleep(2);
                voice.Prepare(clock, cue, timeline, first);
            }
            mix.assign(size_t(count) * 2, 0.0f);
            voice.Render(clock, cue, timeline, first, count, mix.data());
            for (int i = 0; i < count; ++i) {
                const int64_t frame = first + i;
                const double media = mediaFrameOf(frame);
                const double inRamp = std::fmod(media, double(kRampFrames));
                // After the fade in, away from the ramp's steps (the filter spreads them).
                if (frame < rate / 50 || inRamp < 128 || inRamp > kRampFrames - 128)
                    continue;
                for (size_t channel = 0; channel < 2; ++channel) {
                    const double off = double(mix[size_t(i) * 2 + channel]) * 32768.0 - RampAt(media);
                    if (std::abs(off) > std::abs(worst)) {
                        worst = off;
                        worstFrame = frame;
                    }
                }
            }
            first += count;
        }
        EXPECT_LT(std::abs(worst), 0.1) << worst << " media frames off at output frame " << worstFrame;
        EXPECT_EQ(voice.Jumps(), 0);
    }
}

} // namespace
