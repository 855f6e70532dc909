#pragma once

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class CSoundReleaser;
class CSoundStream;
class CSoundVoice;

// Readies a show's sound on threads of its own: starts the items' decoding threads and makes
// their voices, each with its resamplers ready to start. Starting a thread takes the thread that
// starts it a while (on a loaded machine milliseconds, while other threads fault their memory
// in), a voice's memory most of a millisecond to make and write through, and each of its
// resamplers a few milliseconds to build and warm up: for a show of many sound items the window
// thread (which follows the show) would be kept from its turns for a good part of a second, and
// one thread alone would keep the show's start waiting as long. Work is done in the order asked
// for, a voice one step at a time: every voice is made, then given its first resampler, then its
// second, and so on, so that all can start as soon as possible.
class CSoundPreparer {
public:
    // A voice asked for: given once made.
    class CMaking {
    public:
        CMaking(int rate, CSoundReleaser* releaser);
        int Rate() const { return m_rate; }
        // The voice once made (its resamplers may still be being made); nothing before, or
        // when it could not be (memory ran out).
        std::shared_ptr<CSoundVoice> Voice() const;

    private:
        friend class CSoundPreparer;
        const int m_rate;
        CSoundReleaser* const m_releaser;
        mutable std::mutex m_mutex;
        std::shared_ptr<CSoundVoice> m_voice;
        bool m_tried = false; // by the preparer's threads, one at a time
    };

    CSoundPreparer();
    // Ends the threads (a step under way is finished first); what was not done yet is not.
    ~CSoundPreparer();
    CSoundPreparer(const CSoundPreparer&) = delete;
    CSoundPreparer& operator=(const CSoundPreparer&) = delete;

    // From any ordinary thread: the stream (made without its thread) is started (unless let go
    // of before).
    void Start(const std::shared_ptr<CSoundStream>& stream);
    // From any ordinary thread: a voice for the output's rate, made from now on (one whose
    // making is let go of before is not made).
    std::shared_ptr<CMaking> Make(int rate, CSoundReleaser* releaser);

private:
    struct Job {
        std::weak_ptr<CSoundStream> stream;
        std::weak_ptr<CMaking> making;
    };

    void Queue(Job job);
    void Run(std::stop_token stop);
    // Makes the voice or one more of its resamplers; true while more is to be done.
    static bool MakeNext(CMaking& making);

    std::mutex m_mutex;
    std::condition_variable_any m_wake;
    // Each job stands here once at most, so one thread at a time works on it.
    std::deque<Job> m_queue;
    std::vector<std::jthread> m_threads;
};
