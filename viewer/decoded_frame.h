#pragma once

#include "media/frame_colour.h"
#include "viewer/video_frame.h"

#include <memory>

// A decoded movie frame as a picture to draw, with the file's own colour. Planar YUV (8 bits, or
// 9 to 16 bits in 16-bit words) is handed on as its planes, the frame kept alive with them, for
// the face shader to convert; any other layout (packed, semi-planar, with alpha, RGB) is
// converted to RGBA here, on the decoding thread, with `converter`. Takes the frame over; nothing
// when it cannot be converted. The caller sets the times, the shown size and the turns.
std::shared_ptr<CVideoFrame> WrapDecodedFrame(AVFrame* decoded, AVCodecID codec, CFrameToRgb& converter);
