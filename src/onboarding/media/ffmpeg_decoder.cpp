// The media module: clips decoded with the system's media libraries, which only this module links.
// Loaded by FfmpegVideoMedia when the first clip is opened (media_decoder.h says why).

#include "onboarding/media_decoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>
#include <memory>

namespace qv::media {
namespace {

// The C API frees through a pointer to the handle and nulls it, so this closer and the ones for
// codecs, frames and packets pass the address of their own copy. unique_ptr calls them only for a
// non-null handle, on every early return.
struct FormatCloser {
    void operator()(AVFormatContext* c) const { avformat_close_input(&c); }
};
using FormatPtr = std::unique_ptr<AVFormatContext, FormatCloser>;

struct CodecCloser {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameCloser {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketCloser {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct ScaleCloser {
    void operator()(SwsContext* s) const { sws_freeContext(s); }
};

// The context gets an owner only once the open succeeds, because avformat_open_input frees what it
// allocated when it fails. From then on a failed stream scan closes it through FormatPtr.
FormatPtr openFormat(const char* file) {
    AVFormatContext* raw = nullptr;
    if (avformat_open_input(&raw, file, nullptr, nullptr) < 0) return nullptr;
    FormatPtr format(raw);
    if (avformat_find_stream_info(format.get(), nullptr) < 0) return nullptr;
    return format;
}

// Whole degrees from the stream's display matrix, or 0 when there is none, it is shorter than nine
// 32-bit values, or it yields no angle (NaN). The sign may be negative; displayAspect folds -90
// and 90 into the same quarter turn.
int rotationOf(const AVStream* stream) {
    size_t size = 0;
    const uint8_t* matrix = av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, &size);
    if (!matrix || size < 9 * sizeof(int32_t)) return 0;
    const double degrees = av_display_rotation_get(reinterpret_cast<const int32_t*>(matrix));
    if (std::isnan(degrees)) return 0;
    return static_cast<int>(std::lround(degrees));
}

ProbedTrack probe(const char* file) {
    FormatPtr format = openFormat(file);
    if (!format) return {};
    const int index = av_find_best_stream(format.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (index < 0) return {ProbedTrack::Outcome::noVideoTrack};
    const AVStream* stream = format->streams[index];
    double width = stream->codecpar->width;
    const AVRational sar = stream->codecpar->sample_aspect_ratio;
    // Stored width becomes display width: 1440 pixels with a 4:3 sample aspect give 1920. An unset
    // ratio has a zero numerator and leaves the width alone.
    if (sar.num > 0 && sar.den > 0) width = width * sar.num / sar.den;
    return {ProbedTrack::Outcome::found, width, static_cast<double>(stream->codecpar->height), rotationOf(stream)};
}

// Reads the whole file and returns every picture at once. False can come after `out` is partly
// filled, so its contents count only when the result is true.
bool decode(const char* file, int maxWidth, DecodedVideo& out) {
    out = DecodedVideo{};
    FormatPtr format = openFormat(file);
    if (!format) return false;
    const int index = av_find_best_stream(format.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (index < 0) return true;  // plays, but shows no picture
    out.hasVideoTrack = true;
    AVStream* stream = format->streams[index];
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec) return false;
    std::unique_ptr<AVCodecContext, CodecCloser> decoder(avcodec_alloc_context3(codec));
    if (!decoder || avcodec_parameters_to_context(decoder.get(), stream->codecpar) < 0) return false;
    if (avcodec_open2(decoder.get(), codec, nullptr) < 0) return false;

    const int srcW = decoder->width, srcH = decoder->height;
    if (srcW <= 0 || srcH <= 0) return false;
    // Clips are only ever scaled down, and the height follows the width: 1920x1080 with a limit of
    // 720 gives 720x405. The floor of 1 keeps a very flat clip from rounding to no rows.
    const int dstW = std::min(srcW, maxWidth);
    const int dstH = std::max(1, static_cast<int>(std::lround(static_cast<double>(srcH) * dstW / srcW)));
    std::unique_ptr<SwsContext, ScaleCloser> scale;

    std::unique_ptr<AVPacket, PacketCloser> packet(av_packet_alloc());
    std::unique_ptr<AVFrame, FrameCloser> frame(av_frame_alloc());
    if (!packet || !frame) return false;
    const double timeBase = av_q2d(stream->time_base);
    double lastTime = 0;
    // The interval is the inverse of the average rate, so 25/1 gives 0.04 seconds. Without a rate
    // the default of DecodedVideo stands. The program adds it to the last picture's time to get
    // the clip's length.
    if (stream->avg_frame_rate.num > 0) out.frameStep = av_q2d(av_inv_q(stream->avg_frame_rate));

    // Drains every picture the decoder has ready. One packet may yield none or several, and a
    // nonzero result means it wants more input or has reached its end.
    auto take = [&]() {
        while (avcodec_receive_frame(decoder.get(), frame.get()) == 0) {
            // sws_getCachedContext takes over the old context and returns it or a replacement,
            // hence release before reset. A size or pixel format that changes mid-stream is thus
            // followed, while the output size stays fixed.
            scale.reset(sws_getCachedContext(scale.release(), frame->width, frame->height,
                                             static_cast<AVPixelFormat>(frame->format), dstW, dstH, AV_PIX_FMT_BGRA,
                                             SWS_BILINEAR, nullptr, nullptr, nullptr));
            if (!scale) return;
            VideoFrame picture;
            picture.width = dstW;
            picture.height = dstH;
            picture.argb.resize(static_cast<size_t>(dstW) * dstH);
            uint8_t* planes[1] = {reinterpret_cast<uint8_t*>(picture.argb.data())};
            const int strides[1] = {dstW * 4};
            sws_scale(scale.get(), frame->data, frame->linesize, 0, frame->height, planes, strides);
            // Alpha is forced to opaque, whatever the source's pixel format carried.
            for (uint32_t& px : picture.argb) px |= 0xFF000000u;
            const int64_t pts = frame->best_effort_timestamp;
            double t = pts == AV_NOPTS_VALUE ? lastTime + out.frameStep : pts * timeBase;
            // Times count from the stream's start: with a 1/90000 time base, a timestamp of 135000
            // and a start of 90000 give 0.5 seconds. Pictures before the start are clamped to 0
            // below.
            if (stream->start_time != AV_NOPTS_VALUE) t -= stream->start_time * timeBase;
            t = std::max(t, 0.0);
            lastTime = t;
            out.times.push_back(t);
            out.frames.push_back(std::move(picture));
            av_frame_unref(frame.get());
        }
    };
    while (av_read_frame(format.get(), packet.get()) >= 0) {
        // Packets of other streams are passed over, and one the decoder rejects is dropped without
        // ending the decode.
        if (packet->stream_index == index && avcodec_send_packet(decoder.get(), packet.get()) >= 0) take();
        av_packet_unref(packet.get());
    }
    // A null packet puts the decoder into draining. Codecs that reorder pictures hold some back,
    // and without this the clip would lose its last ones.
    avcodec_send_packet(decoder.get(), nullptr);
    take();
    return true;
}

const DecoderTable kTable{kDecoderVersion, &probe, &decode};

}  // namespace
}  // namespace qv::media

// C linkage keeps the symbol's name equal to kDecoderEntry, which the program looks up with dlsym.
// The table is static, so the returned pointer stays valid while the module is loaded.
extern "C" __attribute__((visibility("default"))) const qv::media::DecoderTable* qv_media_decoder() {
    return &qv::media::kTable;
}
