/*
 * Reads media files in this process through libavformat and libavcodec to produce the reference
 * values the tests check against. The format context, decoder, packet and frame are held by
 * unique_ptrs whose deleters free them, so every early return releases them. Probe reads only the
 * container header, ProbedFlashTime decodes video until a bright frame appears, and ProbedSoundEnd
 * scans audio packets without decoding.
 */
#include "media_probe.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/pixdesc.h>
}

#include <QFile>
#include <algorithm>
#include <memory>

namespace media_fixtures {
namespace {

struct InputCloser {
    // avformat_close_input takes the pointer's address and nulls it, so the deleter passes the
    // address of its own copy.
    void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};
using Input = std::unique_ptr<AVFormatContext, InputCloser>;

struct DecoderCloser {
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct PacketCloser {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct FrameCloser {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};

// The file opened and its streams found, as ffprobe opens it.
Input Open(const QString& path)
{
    AVFormatContext* context = nullptr;
    if (avformat_open_input(&context, QFile::encodeName(path).constData(), nullptr, nullptr) < 0)
        return nullptr;
    // The context is owned before stream probing, so a failure there closes the file through the
    // deleter.
    Input input(context);
    if (avformat_find_stream_info(context, nullptr) < 0)
        return nullptr;
    return input;
}

// A time in AV_TIME_BASE units in seconds; 0 where the container does not say, as ffprobe's
// "N/A" reads.
double Seconds(int64_t time)
{
    // AV_TIME_BASE is a million units a second, so 2500000 reads as 2.5 s.
    return time == AV_NOPTS_VALUE ? 0.0 : double(time) / AV_TIME_BASE;
}

int FirstStream(const AVFormatContext& input, AVMediaType type)
{
    for (unsigned i = 0; i < input.nb_streams; ++i) {
        if (input.streams[i]->codecpar->codec_type == type)
            return int(i);
    }
    return -1;
}

// The mean of the picture's luma plane; negative for a picture whose first plane is not 8-bit
// luma.
double MeanLuma(const AVFrame& frame)
{
    const AVPixFmtDescriptor* format = av_pix_fmt_desc_get(AVPixelFormat(frame.format));
    // RGB formats and planes that are not one byte per pixel, such as interleaved ones, are
    // refused because plane 0 would not hold plain luma samples.
    if (!format || (format->flags & AV_PIX_FMT_FLAG_RGB) || format->comp[0].depth != 8
        || format->comp[0].step != 1)
        return -1.0;
    double sum = 0.0;
    for (int y = 0; y < frame.height; ++y) {
        // linesize can exceed the width because of padding, so each row starts from linesize and
        // not from the width.
        const uint8_t* row = frame.data[0] + ptrdiff_t(y) * frame.linesize[0];
        for (int x = 0; x < frame.width; ++x)
            sum += row[x];
    }
    return frame.width > 0 && frame.height > 0 ? sum / (double(frame.width) * frame.height) : 0.0;
}

} // namespace

ProbedFile Probe(const QString& path)
{
    ProbedFile probed;
    const Input input = Open(path);
    if (!input)
        return probed;
    probed.startTime = Seconds(input->start_time);
    probed.duration = Seconds(input->duration);
    if (const int video = FirstStream(*input, AVMEDIA_TYPE_VIDEO); video >= 0) {
        const AVCodecParameters& parameters = *input->streams[video]->codecpar;
        probed.size = QSize(parameters.width, parameters.height);
    }
    return probed;
}

double ProbedFlashTime(const QString& path)
{
    const Input input = Open(path);
    const int video = input ? FirstStream(*input, AVMEDIA_TYPE_VIDEO) : -1;
    if (video < 0)
        return -1.0;
    const AVStream& stream = *input->streams[video];
    const AVCodec* codec = avcodec_find_decoder(stream.codecpar->codec_id);
    const std::unique_ptr<AVCodecContext, DecoderCloser> decoder(
        codec ? avcodec_alloc_context3(codec) : nullptr);
    const std::unique_ptr<AVPacket, PacketCloser> packet(av_packet_alloc());
    const std::unique_ptr<AVFrame, FrameCloser> frame(av_frame_alloc());
    if (!decoder || !packet || !frame || avcodec_parameters_to_context(decoder.get(), stream.codecpar) < 0
        || avcodec_open2(decoder.get(), codec, nullptr) < 0)
        return -1.0;
    // Each frame the decoder gives, the end of the file draining it.
    const auto flashIn = [&]() -> double {
        // Drains every frame the decoder has ready; EAGAIN or end of stream ends the loop and
        // means no flash yet.
        while (avcodec_receive_frame(decoder.get(), frame.get()) == 0) {
            const int64_t pts = frame->best_effort_timestamp;
            if (pts != AV_NOPTS_VALUE && MeanLuma(*frame) > 128.0)
                return double(pts) * av_q2d(stream.time_base) - Seconds(input->start_time);
            av_frame_unref(frame.get());
        }
        return -1.0;
    };
    // Packets of other streams are released without decoding; the ready frames are checked after
    // each video packet, so the search stops at the first flash.
    while (av_read_frame(input.get(), packet.get()) >= 0) {
        const bool ours = packet->stream_index == video;
        if (ours)
            avcodec_send_packet(decoder.get(), packet.get());
        av_packet_unref(packet.get());
        if (ours) {
            if (const double flash = flashIn(); flash >= 0.0)
                return flash;
        }
    }
    // A null packet puts the decoder into draining, so frames held back for B-frame reordering
    // still come out.
    avcodec_send_packet(decoder.get(), nullptr);
    return flashIn();
}

double ProbedSoundEnd(const QString& path)
{
    const Input input = Open(path);
    const int sound = input ? FirstStream(*input, AVMEDIA_TYPE_AUDIO) : -1;
    if (sound < 0)
        return -1.0;
    const AVRational timeBase = input->streams[sound]->time_base;
    const std::unique_ptr<AVPacket, PacketCloser> packet(av_packet_alloc());
    double end = -1.0;
    while (packet && av_read_frame(input.get(), packet.get()) >= 0) {
        if (packet->stream_index == sound && packet->pts != AV_NOPTS_VALUE)
            end = std::max(end, double(packet->pts + packet->duration) * av_q2d(timeBase));
        av_packet_unref(packet.get());
    }
    // The result stays -1 when no audio packet carried a timestamp.
    return end < 0 ? end : end - Seconds(input->start_time);
}

} // namespace media_fixtures
