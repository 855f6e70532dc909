#include "viewer/movie_stream.h"

#include "platform/thread_cpu.h"
#include "viewer/movie_decode_state.h"

#include <QtGlobal>
#include <atomic>
#include <vector>

namespace {

std::atomic<uint64_t> g_filesOpened { 0 };

// For tests: each picture takes this much longer to decode (KALEIDRA_VIEWER_MOVIE_DELAY_MS).
std::function<void()> DelayFromEnvironment()
{
    const int delayMs = qEnvironmentVariableIntValue("KALEIDRA_VIEWER_MOVIE_DELAY_MS");
    if (delayMs <= 0)
        return {};
    return [delayMs] { std::this_thread::sleep_for(std::chrono::milliseconds(delayMs)); };
}

} // namespace

CMovieStream::CMovieStream(QString path, std::function<void()> onPictureSent)
    : m_path(std::move(path))
    , m_onPictureSent(onPictureSent ? std::move(onPictureSent) : DelayFromEnvironment())
    , m_thread([this](std::stop_token stop) { Run(stop); })
{
}

CMovieStream::~CMovieStream()
{
    RequestStop();
}

void CMovieStream::RequestStop()
{
    m_thread.request_stop();
    m_wake.notify_all();
}

CMovieStream::State CMovieStream::GetState() const
{
    std::lock_guard lock(m_mutex);
    return m_state;
}

QSize CMovieStream::DisplaySize() const
{
    std::lock_guard lock(m_mutex);
    return m_displaySize;
}

int64_t CMovieStream::DurationUs() const
{
    std::lock_guard lock(m_mutex);
    return m_durationUs;
}

void CMovieStream::SetRange(const ItemMediaRange& range)
{
    std::lock_guard lock(m_mutex);
    if (m_hasRange && range.inUs == m_range.inUs && range.outUs == m_range.outUs
        && range.loop == m_range.loop)
        return;
    m_range = range;
    m_hasRange = true;
    m_requestedInRange = false;
    m_queue.clear();
    m_endOfRange = false;
    m_passedOverUpToUs = INT64_MIN;
    ++m_generation;
    m_wake.notify_all();
}

bool CMovieStream::NeedsNewGeneration(int64_t sequenceUs, bool playing) const
{
    // A jump back before the frames held starts anew (a frame that begins after an earlier
    // request is only the first the movie has there). Forward the thread finds its own way, so
    // a restart is never given up before it has shown a frame.
    const VideoFramePtr& earliest = m_shown ? m_shown : (m_queue.empty() ? m_shown : m_queue.front());
    if (!earliest ? sequenceUs < m_targetUs : sequenceUs < earliest->sequenceUs && sequenceUs < m_targetUs)
        return true;
    // So does a stop at a time whose frame the thread may have gone past.
    return !playing && MayHavePassedOver(sequenceUs);
}

bool CMovieStream::MayHavePassedOver(int64_t sequenceUs) const
{
    // Once per time: a start made for it hands over what the movie has there.
    if (m_passedOverUpToUs == INT64_MIN || sequenceUs == m_startedAgainForUs)
        return false;
    // The last frame held at or before the time, and the first after it.
    const CVideoFrame* before = nullptr;
    const CVideoFrame* after = nullptr;
    const auto place = [&](const VideoFramePtr& frame) {
        if (!after && frame)
            (frame->sequenceUs <= sequenceUs ? before : after) = frame.get();
    };
    place(m_shown);
    for (const VideoFramePtr& frame : m_queue)
        place(frame);
    // Every frame after the last one passed over that the thread reached was handed over.
    if (before && before->sequenceUs > m_passedOverUpToUs)
        return false;
    // Otherwise the frame for the time lies after the last one passed over only when the
    // thread still hands over a frame at or before the time, after the ones held.
    return m_passedOverUpToUs >= sequenceUs || after || m_endOfRange;
}

void CMovieStream::Request(int64_t sequenceUs, bool playing)
{
    std::lock_guard lock(m_mutex);
    if (!m_hasRange)
        return;
    if (NeedsNewGeneration(sequenceUs, playing)) {
        m_queue.clear();
        if (m_shown)
            m_stale = std::move(m_shown);
        m_endOfRange = false;
        m_passedOverUpToUs = INT64_MIN;
        m_startedAgainForUs = playing ? INT64_MIN : sequenceUs;
        ++m_generation;
    } else if (playing) {
        m_startedAgainForUs = INT64_MIN;
    }
    m_targetUs = sequenceUs;
    m_requestedInRange = true;
    m_requestedAt = std::chrono::steady_clock::now();
    m_playing = playing;
    // Frames the show has passed are of no more use: taking them makes room for decoding on,
    // also while nothing is drawn.
    TakeFramesUpTo(sequenceUs);
    m_wake.notify_all();
}

bool CMovieStream::TakeFramesUpTo(int64_t sequenceUs)
{
    bool taken = false;
    while (!m_queue.empty() && m_queue.front()->sequenceUs <= sequenceUs) {
        m_shown = std::move(m_queue.front());
        m_queue.pop_front();
        taken = true;
    }
    // Right after a start the first frame may begin a little after the time asked for.
    if (!m_shown && !m_queue.empty()) {
        m_shown = m_queue.front();
        taken = true;
    }
    if (taken)
        m_stale.reset();
    return taken;
}

VideoFramePtr CMovieStream::FrameFor(int64_t sequenceUs)
{
    std::lock_guard lock(m_mutex);
    if (TakeFramesUpTo(sequenceUs))
        m_wake.notify_all();
    return m_shown ? m_shown : m_stale;
}

bool CMovieStream::IsReadyFor(int64_t sequenceUs) const
{
    std::lock_guard lock(m_mutex);
    if (m_state == State::Failed || m_state == State::NoPicture)
        return true;
    if (m_state != State::Ready || !m_hasRange)
        return false;
    if (!m_playing && MayHavePassedOver(sequenceUs))
        return false;
    const bool shownFits = m_shown && m_shown->sequenceUs <= sequenceUs;
    const bool queuedFits = !m_queue.empty() && m_queue.front()->sequenceUs <= sequenceUs;
    if (!shownFits && !queuedFits) {
        // Every frame held begins later: the movie has none before them (the thread hands
        // over the frame before a target it sought), so the first is the one to show.
        return m_shown || !m_queue.empty() || m_endOfRange;
    }
    // The frame for the time is known once a later one follows it or the range ended.
    return m_endOfRange || (!m_queue.empty() && m_queue.back()->sequenceUs > sequenceUs);
}

uint64_t CMovieStream::FramesDecoded()
{
    return CMovieDecodeState::s_framesDecoded.load(std::memory_order_relaxed);
}

uint64_t CMovieStream::FilesOpened()
{
    return g_filesOpened.load(std::memory_order_relaxed);
}

bool CMovieStream::IsDamaged() const
{
    std::lock_guard lock(m_mutex);
    return m_damaged;
}

int64_t CMovieStream::LeadUs() const
{
    std::lock_guard lock(m_mutex);
    if (m_queue.empty())
        return m_shown ? m_shown->sequenceUs - m_targetUs : 0;
    return m_queue.back()->sequenceUs - m_targetUs;
}

void CMovieStream::Run(std::stop_token stop)
{
    // Before the decoder starts its own threads, which take the name.
    platform::NameCurrentThread(kThreadName);
    CMovieDecodeState decoder(m_onPictureSent);
    g_filesOpened.fetch_add(1, std::memory_order_relaxed);
    const CMovieDecodeState::Opening opened = decoder.Open(m_path);
    {
        std::lock_guard lock(m_mutex);
        switch (opened) {
        case CMovieDecodeState::Opening::Opened:
            m_state = State::Ready;
            m_displaySize = decoder.DisplaySize();
            m_durationUs = decoder.DurationUs();
            break;
        case CMovieDecodeState::Opening::NoPicture:
            m_state = State::NoPicture;
            m_durationUs = decoder.DurationUs();
            break;
        case CMovieDecodeState::Opening::Failed:
            m_state = State::Failed;
            break;
        }
    }
    if (opened != CMovieDecodeState::Opening::Opened)
        return;

    uint64_t generation = 0;
    bool started = false;
    std::vector<VideoFramePtr> decoded;
    // One frame a pass: a stop, a new start or a new time is seen between any two frames.
    while (!stop.stop_requested()) {
        QSize displaySize;
        bool restart = false;
        ItemMediaRange range;
        DecodePace pace;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, stop, [&] {
                return m_hasRange && m_requestedInRange
                    && (!started || generation != m_generation
                        || (!m_endOfRange && m_queue.size() < kQueuedFrames));
            });
            if (stop.stop_requested())
                return;
            if (!started || generation != m_generation) {
                started = restart = true;
                generation = m_generation;
                range = m_range;
            }
            pace.targetUs = m_targetUs;
            pace.requestedAt = m_requestedAt;
            pace.playing = m_playing;
            displaySize = m_displaySize;
        }
        // Seeking reads the file: never while the drawing side may wait for the lock.
        if (restart)
            decoder.Start(range, pace);
        decoded.clear();
        const bool more = decoder.DecodeStep(decoded, displaySize, pace);
        std::lock_guard lock(m_mutex);
        m_damaged = m_damaged || decoder.IsDamaged();
        if (generation != m_generation)
            continue;
        for (VideoFramePtr& frame : decoded) {
            if (frame)
                m_queue.push_back(std::move(frame));
        }
        m_passedOverUpToUs = decoder.PassedOverUpToUs();
        if (!more)
            m_endOfRange = true;
    }
}
