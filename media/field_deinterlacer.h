#pragma once

extern "C" {
#include <libavutil/frame.h>
}

struct AVCodecContext;
struct AVFilterContext;
struct AVFilterGraph;
struct AVStream;

// The frames of a movie coded as fields (interlaced), made whole as players show them: the two
// fields of a frame were taken a field's time apart, and woven together they show comb teeth on
// every moving edge. libavfilter's bwdif fills each frame's other field from its own field and
// the frames before and after it, one frame out for every frame in, at the frame's own time.
// Progressive movies pass untouched and cost nothing.
//
// It stands between the decoder and its caller: Receive is avcodec_receive_frame with the
// frames deinterlaced. While it works it holds one frame back (the next frame is part of its
// picture), which the decoder's end gives out.
class CFieldDeinterlacer {
public:
    // For the frames of the stream: a stream that says it is coded as fields is deinterlaced
    // from its first frame, one that does not from the first frame the decoder marks as
    // interlaced.
    explicit CFieldDeinterlacer(const AVStream& stream);
    ~CFieldDeinterlacer();
    CFieldDeinterlacer(const CFieldDeinterlacer&) = delete;
    CFieldDeinterlacer& operator=(const CFieldDeinterlacer&) = delete;

    // As avcodec_receive_frame: 0 with the next frame, AVERROR(EAGAIN) when the decoder wants
    // the next packet, AVERROR_EOF once the decoder and the frames held back are through.
    int Receive(AVCodecContext* codec, AVFrame* frame);
    // Forgets the frames held back: the decoder was flushed for a seek.
    void Reset();
    // Whether frames go through the filter (the movie turned out to be coded as fields).
    bool IsActive() const { return m_graph != nullptr; }

private:
    // Builds the filter for frames like this one; false when it cannot be built.
    bool Build(const AVFrame& frame);
    void TearDown();

    // The field shown first, as the stream tells it (0 top, 1 bottom); -1 when it does not.
    int m_streamParity = -1;
    AVFilterGraph* m_graph = nullptr;
    AVFilterContext* m_source = nullptr;
    AVFilterContext* m_sink = nullptr;
    // What the filter was built for: a frame of another size or layout builds it anew.
    int m_width = 0;
    int m_height = 0;
    int m_format = -1;
    bool m_draining = false;
    // Set once the filter could not be built: frames then pass woven rather than not at all.
    bool m_failed = false;
    const AVStream& m_stream;
};
