#pragma once

#include "viewer/item_timing.h"
#include "viewer/video_frame.h"

#include <QSize>
#include <QString>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class CMovieDecodeState;

// One movie item's pictures, decoded on a thread of its own ahead of the show's clock. The
// show asks by sequence time (item_timing.h): the stream decodes the item's range from IN to
// OUT, going on from IN again after OUT when the item loops, into a short queue; the drawing
// side takes the frame whose time has come. A request back before what is queued starts a new
// generation: the queue is emptied and the thread seeks. So does a request while the show stands
// for a time whose frame the thread may have gone past without handing it over (while it
// followed a clock that ran ahead of it), so that a stopped show always shows its time's frame.
class CMovieStream {
public:
    // NoPicture: the file holds sound alone; it shows nothing (its sound is played apart).
    enum class State { Opening, Ready, NoPicture, Failed };

    // Frames decoded ahead at most.
    static constexpr size_t kQueuedFrames = 8;
    // The name of the decoding threads (the stream's own and the decoder's), so that their work
    // can be measured apart.
    static constexpr const char* kThreadName = "lux-movie";

    // Starts opening the file on the stream's thread. `onPictureSent` is called on that thread
    // after each picture it hands to the decoder (the tests slow the decoding or hold it with it).
    // Without one, each picture takes KALEIDRA_VIEWER_MOVIE_DELAY_MS longer when that is set (so
    // the tests slow the streams the viewer opens itself).
    explicit CMovieStream(QString path, std::function<void()> onPictureSent = {});
    ~CMovieStream();
    CMovieStream(const CMovieStream&) = delete;
    CMovieStream& operator=(const CMovieStream&) = delete;

    // Asks the thread to end after the frame it decodes; the destructor waits for it. Streams
    // closed together are asked first, so they end side by side.
    void RequestStop();

    State GetState() const;
    const QString& Path() const { return m_path; }
    // Known once the state is Ready.
    QSize DisplaySize() const;
    int64_t DurationUs() const;

    // The item's IN, OUT and loop; decoding starts once it is given. A change starts anew.
    void SetRange(const ItemMediaRange& range);
    // The sequence time the show stands at, and whether its clock runs on from there: the frame
    // for it is wanted and later ones are decoded ahead. A jump back starts anew, and so does a
    // time the show stands at whose frame the thread went past; a jump ahead is followed by the
    // decoding thread, which while it is behind skips the frames nothing depends on, hands over
    // a frame now and then so the face moves, and seeks on to a later key frame when one lies
    // between its frames and where the clock will be.
    void Request(int64_t sequenceUs, bool playing = false);
    // The frame to show at the sequence time: the last decoded one at or before it (frames
    // before that are dropped). Until that one is decoded, the frame shown last.
    VideoFramePtr FrameFor(int64_t sequenceUs);
    // True when the frame for the sequence time is known: decoded, or nothing more will come.
    bool IsReadyFor(int64_t sequenceUs) const;
    // How far past the requested time the decoded frames reach (negative when behind).
    int64_t LeadUs() const;
    // True once the file was found to hold less than it says (a copy cut short): what it holds
    // plays, and its last frame stands for the rest.
    bool IsDamaged() const;

    // The frames the decoders of every stream in this process have given so far (frames passed
    // over without decoding do not count): with the decoding threads' CPU it gives their cost per
    // frame.
    static uint64_t FramesDecoded();
    // The movie files the streams of this process have opened so far, each with its decoder
    // and threads: a show that comes back to a movie reuses its stream.
    static uint64_t FilesOpened();

private:
    void Run(std::stop_token stop);
    bool NeedsNewGeneration(int64_t sequenceUs, bool playing) const;
    // True when the frame for the time may be one the thread went past without handing it over.
    bool MayHavePassedOver(int64_t sequenceUs) const;
    // Moves the frame shown on to the last one at or before the time; true when it moved.
    bool TakeFramesUpTo(int64_t sequenceUs);

    const QString m_path;
    const std::function<void()> m_onPictureSent;
    mutable std::mutex m_mutex;
    std::condition_variable_any m_wake;
    State m_state = State::Opening;
    QSize m_displaySize;
    int64_t m_durationUs = 0;
    ItemMediaRange m_range;
    bool m_hasRange = false;
    // A new range is decoded from the first time asked in it, never from where the last one stood.
    bool m_requestedInRange = false;
    int64_t m_targetUs = 0;
    std::chrono::steady_clock::time_point m_requestedAt;
    bool m_playing = false;
    uint64_t m_generation = 0;
    std::deque<VideoFramePtr> m_queue;
    // Nothing more will be decoded in this generation (the end of a range that does not loop).
    bool m_endOfRange = false;
    // The latest sequence time of a frame the thread went past in this generation without
    // handing it over (INT64_MIN when none), and the time the show stood at when the generation
    // started for it (INT64_MIN when it started otherwise).
    int64_t m_passedOverUpToUs = INT64_MIN;
    int64_t m_startedAgainForUs = INT64_MIN;
    bool m_damaged = false;
    VideoFramePtr m_shown;
    // The frame shown before the last new start, shown until the new one arrives.
    VideoFramePtr m_stale;
    std::jthread m_thread;
};
