#include "media/field_deinterlacer.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavformat/avformat.h>
}

#include <cstdio>

namespace {

// The filter's threads: the decoder has its own.
constexpr int kFilterThreads = 2;

// The field a stream of the order shows first: 0 top, 1 bottom, -1 for a progressive stream or
// one that does not say.
int ParityOf(AVFieldOrder order)
{
    switch (order) {
    case AV_FIELD_TT:
    case AV_FIELD_BT:
        return 0;
    case AV_FIELD_BB:
    case AV_FIELD_TB:
        return 1;
    default:
        return -1;
    }
}

} // namespace

CFieldDeinterlacer::CFieldDeinterlacer(const AVStream& stream)
    : m_streamParity(ParityOf(stream.codecpar->field_order))
    , m_stream(stream)
{
}

CFieldDeinterlacer::~CFieldDeinterlacer()
{
    TearDown();
}

void CFieldDeinterlacer::TearDown()
{
    avfilter_graph_free(&m_graph);
    m_source = nullptr;
    m_sink = nullptr;
    m_draining = false;
}

void CFieldDeinterlacer::Reset()
{
    TearDown();
}

bool CFieldDeinterlacer::Build(const AVFrame& frame)
{
    TearDown();
    m_graph = avfilter_graph_alloc();
    if (!m_graph)
        return false;
    m_graph->nb_threads = kFilterThreads;
    const AVRational timeBase = m_stream.time_base;
    const AVRational aspect = frame.sample_aspect_ratio.num > 0 && frame.sample_aspect_ratio.den > 0
        ? frame.sample_aspect_ratio
        : AVRational { 1, 1 };
    char source[160];
    std::snprintf(source, sizeof(source), "video_size=%dx%d:pix_fmt=%d:time_base=%d/%d:pixel_aspect=%d/%d",
        frame.width, frame.height, frame.format, timeBase.num, timeBase.den, aspect.num, aspect.den);
    // A frame the decoder marks as interlaced says which field comes first, and frames it does
    // not mark are progressive ones within the movie; a stream that marks none is taken at its
    // word.
    const bool marked = frame.interlaced_frame;
    char deinterlace[80];
    std::snprintf(deinterlace, sizeof(deinterlace), "mode=send_frame:parity=%s:deint=%s",
        marked ? "auto" : (m_streamParity == 1 ? "bff" : "tff"), marked ? "interlaced" : "all");
    AVFilterContext* filter = nullptr;
    if (avfilter_graph_create_filter(
            &m_source, avfilter_get_by_name("buffer"), "in", source, nullptr, m_graph)
            < 0
        || avfilter_graph_create_filter(
               &filter, avfilter_get_by_name("bwdif"), "deinterlace", deinterlace, nullptr, m_graph)
            < 0
        || avfilter_graph_create_filter(
               &m_sink, avfilter_get_by_name("buffersink"), "out", nullptr, nullptr, m_graph)
            < 0
        || avfilter_link(m_source, 0, filter, 0) < 0 || avfilter_link(filter, 0, m_sink, 0) < 0
        || avfilter_graph_config(m_graph, nullptr) < 0) {
        TearDown();
        return false;
    }
    m_width = frame.width;
    m_height = frame.height;
    m_format = frame.format;
    return true;
}

int CFieldDeinterlacer::Receive(AVCodecContext* codec, AVFrame* frame)
{
    while (true) {
        if (m_graph) {
            const int got = av_buffersink_get_frame(m_sink, frame);
            if (got >= 0)
                return 0;
            if (got == AVERROR_EOF) {
                TearDown();
                return AVERROR_EOF;
            }
            if (got != AVERROR(EAGAIN))
                return got;
        }
        const int received = avcodec_receive_frame(codec, frame);
        if (received == AVERROR_EOF && m_graph && !m_draining) {
            // The decoder is through: the frame held back comes out with its next as itself.
            m_draining = true;
            if (av_buffersrc_add_frame_flags(m_source, nullptr, 0) < 0)
                TearDown();
            continue;
        }
        if (received < 0)
            return received;
        const bool sameKind
            = frame->width == m_width && frame->height == m_height && frame->format == m_format;
        if (!m_graph || !sameKind) {
            const bool fields = frame->interlaced_frame || m_streamParity >= 0;
            if (!fields || m_failed) {
                TearDown();
                return 0;
            }
            if (!Build(*frame)) {
                m_failed = true;
                return 0;
            }
        }
        // The filter keeps the frame's time in its time base as it came.
        if (frame->best_effort_timestamp != AV_NOPTS_VALUE)
            frame->pts = frame->best_effort_timestamp;
        if (av_buffersrc_add_frame_flags(m_source, frame, 0) < 0) {
            av_frame_unref(frame);
            return AVERROR(EINVAL);
        }
    }
}
