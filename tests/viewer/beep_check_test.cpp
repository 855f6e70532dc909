// The beep check of the sound tests against recordings made faulty on purpose: each fault a
// show's sound can have (a skip, a beep cut short or missing, the show's first beep missing or
// its first milliseconds lost, sound late, an outage, a dead channel, a drift put right by
// skips) must fail it, and the faultless recording must pass.

#include "tests/viewer/beep_check.h"

#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <numbers>

namespace {

using beep_check::Clock;
using Samples = std::vector<int16_t>;

constexpr double kHz = 1000.0;
constexpr double kSeconds = 5.0;

// The beep track's value at a media time, as the test files hold it (1 ms rise and fall).
double BeepAt(double mediaSeconds)
{
    const double inBeep = std::fmod(mediaSeconds, 0.5);
    if (mediaSeconds < 0.0 || inBeep >= 0.15)
        return 0.0;
    const double ramp = std::min(1.0, std::min(inBeep, 0.15 - inBeep) / 0.001);
    return beep_check::kBeepLevel * std::sin(2.0 * std::numbers::pi * kHz * mediaSeconds) * ramp;
}

// Recordings of kSeconds at an output's rate.
class CRecordings {
public:
    explicit CRecordings(int rate)
        : m_rate(rate)
    {
    }

    int64_t Frames(double seconds) const { return std::llround(seconds * m_rate); }
    double SecondsOf(int64_t frame) const { return double(frame) / m_rate; }

    // A recording whose frame f plays the media at `mediaOf(f)` seconds on both channels.
    Samples Record(const std::function<double(int64_t)>& mediaOf) const
    {
        Samples samples(size_t(Frames(kSeconds)) * 2);
        for (int64_t f = 0; f < Frames(kSeconds); ++f)
            samples[size_t(f) * 2] = samples[size_t(f) * 2 + 1]
                = int16_t(std::lround(BeepAt(mediaOf(f)) * 32767.0));
        return samples;
    }

    // Silence over [from, to) seconds of the recording.
    void Silence(Samples& samples, double from, double to) const
    {
        for (int64_t f = Frames(from); f < std::min<int64_t>(Frames(to), int64_t(samples.size() / 2)); ++f)
            samples[size_t(f) * 2] = samples[size_t(f) * 2 + 1] = 0;
    }

private:
    const int m_rate;
};

// The recording's frame f was heard f / rate after the start.
class CFixedTimeline : public beep_check::CRecordingTimeline {
public:
    CFixedTimeline(Clock::time_point start, int rate)
        : m_start(start)
        , m_rate(rate)
    {
    }
    int64_t FrameAt(Clock::time_point at) const override
    {
        return std::chrono::duration_cast<std::chrono::microseconds>(at - m_start).count() * m_rate
            / 1'000'000;
    }
    int Rate() const override { return m_rate; }

private:
    Clock::time_point m_start;
    int m_rate;
};

struct FaultCase {
    const char* fault;
    std::function<Samples()> record;
};

// The check of recordings at the rate: the faultless one passes, each faulty one fails. The
// recording begins `leadIn` seconds before the clock starts (silence while it stood), so the beep at the
// show's start is due the moment the clock starts.
void CheckAtRate(int rate, double leadIn)
{
    const Clock::time_point start { std::chrono::seconds(1000) };
    CPlayClock clock;
    clock.SetRange(0, 500);
    clock.Play(start);
    // The clock played 4.6 s: the beeps from 0 s to 4.0 s are due whole.
    const std::vector<beep_check::Span> spans { { clock, start, start + std::chrono::milliseconds(4600) } };
    const std::vector<beep_check::Track> tracks { { kHz, 0, 1.0 } };
    const CFixedTimeline timeline(start - std::chrono::milliseconds(int(leadIn * 1000)), rate);
    const auto check = [&](const Samples& samples) {
        return beep_check::Check(timeline, samples, spans, tracks, beep_check::kHeardWithinUs);
    };

    const CRecordings recordings(rate);
    // The media played at the recording's `t` seconds, on time.
    const auto onTimeAt = [leadIn](double t) { return t - leadIn; };
    const auto onTime = [&](int64_t f) { return onTimeAt(recordings.SecondsOf(f)); };
    const beep_check::Result clean = check(recordings.Record(onTime));
    EXPECT_EQ(clean.expected, 9);
    EXPECT_EQ(clean.missed, 0) << clean.details.toStdString();
    EXPECT_EQ(clean.broken, 0) << clean.details.toStdString();
    for (const double offset : clean.offsetsMs)
        EXPECT_LE(std::abs(offset), 1.0);

    // A skip of the media crossfaded over 5 ms at `at` seconds of the show.
    const auto skipAt = [&](double at, double skip) {
        return [&recordings, onTimeAt, at, skip](int64_t f) {
            const double t = onTimeAt(recordings.SecondsOf(f));
            return t < at ? t : t + skip * std::min(1.0, (t - at) / 0.005);
        };
    };
    // Silence over [from, to) seconds of the show.
    const auto silenced = [&](double from, double to) {
        Samples samples = recordings.Record(onTime);
        recordings.Silence(samples, from + leadIn, to + leadIn);
        return samples;
    };
    const FaultCase cases[] = {
        { "a 20 ms skip inside a beep", [&] { return recordings.Record(skipAt(1.06, 0.020)); } },
        { "a 20 ms skip at a beep's end", [&] { return recordings.Record(skipAt(1.125, 0.020)); } },
        { "a beep cut 20 ms short", [&] { return silenced(1.13, 1.15); } },
        { "every beep cut 30 ms short",
            [&] {
                Samples samples = recordings.Record(onTime);
                for (double beep = 0.0; beep < kSeconds; beep += 0.5)
                    recordings.Silence(samples, beep + leadIn + 0.12, beep + leadIn + 0.15);
                return samples;
            } },
        { "a missing beep", [&] { return silenced(2.0, 2.15); } },
        { "the first beep missing", [&] { return silenced(0.0, 0.15); } },
        { "the first 10 ms lost", [&] { return silenced(0.0, 0.010); } },
        { "heard 60 ms late",
            [&] { return recordings.Record([&](int64_t f) { return onTime(f) - 0.060; }); } },
        { "a 370 ms outage between two beeps", [&] { return silenced(1.16, 1.53); } },
        { "a dead right channel",
            [&] {
                Samples samples = recordings.Record(onTime);
                for (size_t i = 1; i < samples.size(); i += 2)
                    samples[i] = 0;
                return samples;
            } },
        { "sound 2.6 % slow put right by a 20 ms skip every 0.77 s",
            [&] {
                return recordings.Record([&](int64_t f) {
                    const double t = onTime(f);
                    return t / 1.026 + 0.020 * std::floor(t / 0.77);
                });
            } },
    };
    for (const FaultCase& c : cases) {
        SCOPED_TRACE(c.fault);
        const beep_check::Result result = check(c.record());
        EXPECT_EQ(result.expected, 9);
        EXPECT_GT(result.missed + result.broken, 0) << "not caught";
    }
}

// At each rate an output runs at.
TEST(BeepCheck, PassesTheShowHeardOnTimeAndCatchesEveryFaultOfItsTable)
{
    for (const int rate : { 44100, 48000, 96000 }) {
        SCOPED_TRACE(rate);
        // Also a show started 20 ms after the recording began (the output opened just before):
        // its first beep is seen though less than the quiet looked for before a beep precedes it.
        for (const double leadIn : { 0.5, 0.02 }) {
            SCOPED_TRACE(leadIn);
            CheckAtRate(rate, leadIn);
        }
    }
}

} // namespace
