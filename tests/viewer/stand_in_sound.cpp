/*
 * A sound sink with no server, which plays by the steady clock into a StandInOutput shared with
 * the test. The frame heard at a moment is the seconds since the output's first opening times the
 * rate, scaled by the drift, and the sink takes frames up to its latency beyond that. Advance
 * settles what was taken and flags an underrun when taking passes the stream's end, and Write puts
 * frames into the shared recording unless they were already taken. The output's faults make
 * opening fail or the sink break after a write, and a stall sleeps the sound thread once.
 */
#include "tests/viewer/stand_in_sound.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

class CStandInSink : public CSoundSink {
public:
    explicit CStandInSink(std::shared_ptr<StandInOutput> output)
        : m_output(std::move(output))
    {
    }
    ~CStandInSink() override { Close(); }

    Opening Open(std::stop_token) override
    {
        ++m_output->starts;
        // Starts are counted even when opening is refused, so tests can count attempts.
        if (m_output->fault == StandInOutput::Fault::RefusesToStart)
            return Opening::Refused;
        if (m_output->fault == StandInOutput::Fault::NoServer)
            return Opening::NoServer;
        ++m_output->running;
        m_open = true;
        std::lock_guard lock(m_output->mutex);
        // Only the first opening sets the output's start, so a reopened sink plays on the same
        // timeline as before.
        if (!m_output->started) {
            m_output->start = Clock::now();
            m_output->started = true;
            // A minute of the recording made (and its pages touched) now, so that recording
            // never keeps the sound thread waiting for memory.
            m_output->heard.assign(size_t(m_output->rate) * 60 * 2, 0);
            // Clearing keeps the capacity, so a minute of recording grows into memory already
            // touched.
            m_output->heard.clear();
        }
        m_start = m_output->start;
        m_final = 0;
        return Opening::Opened;
    }

    void Close() override
    {
        if (m_open)
            --m_output->running;
        m_open = false;
    }

    int Rate() const override { return m_output->rate; }

    bool HasBroken() override
    {
        // Broken when closed, or, with that fault set, once anything has been written.
        return !m_open || (m_output->fault == StandInOutput::Fault::BreaksWhileRunning && m_written > 0);
    }

    void WaitUntil(Clock::time_point until) override
    {
        const int64_t stallAfter = m_output->stallAfterUs.load();
        // Zeroing stallAfterUs makes the stall happen once per output: the first wait at least
        // that long after the start sleeps stallUs.
        if (stallAfter > 0 && Clock::now() - m_start >= std::chrono::microseconds(stallAfter)) {
            m_output->stallAfterUs = 0;
            std::this_thread::sleep_for(std::chrono::microseconds(m_output->stallUs));
        }
        std::unique_lock lock(m_wakeMutex);
        m_wake.wait_until(lock, until, [this] { return m_woken; });
        m_woken = false;
        Advance();
    }

    void Wake() override
    {
        std::lock_guard lock(m_wakeMutex);
        m_woken = true;
        m_wake.notify_all();
    }

    int TakeReadings(Reading* readings, int most) override
    {
        const Clock::time_point now = Clock::now();
        // At most one reading every 10 ms; a sooner call gives none.
        if (most < 1 || now - m_lastReading < std::chrono::milliseconds(10))
            return 0;
        m_lastReading = now;
        Reading reading;
        reading.at = now;
        reading.frame = HeardAt(now);
        // The jitter is uniform within ±jitterUs, in frames: 1000 us at 48000 moves a reading by
        // up to 48 frames.
        if (m_output->jitterUs > 0)
            reading.frame += std::uniform_real_distribution<double>(-1.0, 1.0)(m_random)
                * double(m_output->jitterUs) * m_output->rate / 1e6;
        readings[0] = reading;
        return 1;
    }

    bool TakeUnderrun() override
    {
        Advance();
        return std::exchange(m_underrun, false);
    }

    // For example, 20000 us at 48000 frames per second is 960 frames.
    int64_t LatencyFrames() override { return m_output->latencyUs * m_output->rate / 1'000'000; }

    // What the sink has taken by now: the frame being heard plus its latency.
    int64_t ReadFrame() override { return int64_t(std::floor(HeardAt(Clock::now()))) + LatencyFrames(); }

    bool Write(int64_t at, const int16_t* samples, int frames) override
    {
        Advance();
        const Clock::time_point now = Clock::now();
        if (m_written > 0) {
            const int64_t gapUs
                = std::chrono::duration_cast<std::chrono::microseconds>(now - m_lastWrite).count();
            int64_t longest = m_output->longestWriteGapUs.load();
            // Raises the shared longest gap only when this one is longer; a failed exchange
            // reloads `longest` and tries again.
            while (gapUs > longest && !m_output->longestWriteGapUs.compare_exchange_weak(longest, gapUs)) { }
        }
        m_lastWrite = now;
        m_written += frames;
        m_output->writtenFrames += frames;
        std::lock_guard lock(m_output->mutex);
        std::vector<int16_t>& heard = m_output->heard;
        if (heard.size() < size_t(at + frames) * 2)
            heard.resize(size_t(at + frames) * 2, 0);
        // What the server took already is not written over: it came too late.
        int64_t resent = 0;
        for (int i = 0; i < frames; ++i) {
            // Frames before m_final were already taken, so writing them would change nothing that
            // was heard.
            if (at + i < m_final)
                continue;
            // A frame counts as resent when it lies within what was written before and holds the
            // same values.
            if (at + i < m_furthestEnd && heard[size_t(at + i) * 2] == samples[size_t(i) * 2]
                && heard[size_t(at + i) * 2 + 1] == samples[size_t(i) * 2 + 1])
                ++resent;
            heard[size_t(at + i) * 2] = samples[size_t(i) * 2];
            heard[size_t(at + i) * 2 + 1] = samples[size_t(i) * 2 + 1];
        }
        // How far the stream's end moved back: an end of 5000 followed by a write of 1000 frames
        // at 3000 gives a fall of 1000.
        const int64_t fall = m_streamEnd - (at + frames);
        if (fall > m_output->mostStreamEndFallFrames)
            m_output->mostStreamEndFallFrames = fall;
        m_streamEnd = at + frames;
        m_furthestEnd = std::max(m_furthestEnd, m_streamEnd);
        m_output->resentFrames += resent;
        return true;
    }

private:
    double HeardAt(Clock::time_point at) const
    {
        return std::chrono::duration<double>(at - m_start).count() * m_output->rate * (1.0 + m_output->drift);
    }

    // The server takes frames up to its latency beyond what is heard; where nothing was
    // written by then, it plays silence. Its stream ends where the last write ended: taking
    // frames beyond that is an underrun (told to the client), though it plays what was written
    // there before.
    void Advance()
    {
        const int64_t taken = ReadFrame();
        if (taken <= m_final)
            return;
        // There is no underrun before the first write.
        if (m_written > 0 && taken > m_streamEnd)
            m_underrun = true;
        std::lock_guard lock(m_output->mutex);
        // Grows with silence, so every frame taken exists in the recording.
        if (m_output->heard.size() < size_t(taken) * 2)
            m_output->heard.resize(size_t(taken) * 2, 0);
        m_final = taken;
    }

    const std::shared_ptr<StandInOutput> m_output;
    bool m_open = false;
    Clock::time_point m_start {};
    Clock::time_point m_lastReading {};
    Clock::time_point m_lastWrite {};
    int64_t m_final = 0;
    int64_t m_written = 0;
    int64_t m_streamEnd = 0;
    int64_t m_furthestEnd = 0;
    bool m_underrun = false;
    std::mutex m_wakeMutex;
    std::condition_variable m_wake;
    bool m_woken = false;
    std::mt19937 m_random { 52 };
};

} // namespace

std::unique_ptr<CSoundSink> CStandInDevice::MakeSink()
{
    return std::make_unique<CStandInSink>(m_output);
}

int64_t CStandInTimeline::FrameAt(beep_check::Clock::time_point at) const
{
    // The same formula as the sink's HeardAt, floored, so tests read the moments of frames exactly
    // as the sink played them.
    return int64_t(std::floor(
        std::chrono::duration<double>(at - m_output.start).count() * m_output.rate * (1.0 + m_output.drift)));
}
