#include "onboarding/ffmpeg_video.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>

namespace qv {

namespace {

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

FormatPtr openFormat(const std::filesystem::path& file) {
    AVFormatContext* raw = nullptr;
    if (avformat_open_input(&raw, file.c_str(), nullptr, nullptr) < 0) return nullptr;
    FormatPtr format(raw);
    if (avformat_find_stream_info(format.get(), nullptr) < 0) return nullptr;
    return format;
}

int rotationOf(const AVStream* stream) {
    size_t size = 0;
    const uint8_t* matrix = av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, &size);
    if (!matrix || size < 9 * sizeof(int32_t)) return 0;
    const double degrees = av_display_rotation_get(reinterpret_cast<const int32_t*>(matrix));
    if (std::isnan(degrees)) return 0;
    return static_cast<int>(std::lround(degrees));
}

class DecodedClip final : public VideoClip {
public:
    std::vector<double> times;
    std::vector<VideoFrame> frames;
    double length = 0;

    double duration() const override { return length; }
    const VideoFrame* frameAt(double seconds) const override {
        if (frames.empty()) return nullptr;
        const auto it = std::upper_bound(times.begin(), times.end(), seconds);
        const size_t index = it == times.begin() ? 0 : static_cast<size_t>(it - times.begin() - 1);
        return &frames[index];
    }
    std::optional<double> nextFrameTime(double seconds) const override {
        const auto it = std::upper_bound(times.begin(), times.end(), seconds);
        if (it == times.end()) return std::nullopt;
        return *it;
    }
};

}  // namespace

AspectProbe FfmpegVideoMedia::probe(const std::filesystem::path& file) {
    FormatPtr format = openFormat(file);
    if (!format) return {AspectProbe::Outcome::failed, 0};
    const int index = av_find_best_stream(format.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (index < 0) return {AspectProbe::Outcome::noVideoTrack, 0};
    const AVStream* stream = format->streams[index];
    double width = stream->codecpar->width;
    const AVRational sar = stream->codecpar->sample_aspect_ratio;
    if (sar.num > 0 && sar.den > 0) width = width * sar.num / sar.den;
    const auto aspect = displayAspect(Size{width, static_cast<double>(stream->codecpar->height)}, rotationOf(stream));
    if (!aspect) return {AspectProbe::Outcome::zeroHeight, 0};
    return {AspectProbe::Outcome::aspect, *aspect};
}

void FfmpegVideoMedia::probeAspect(const std::filesystem::path& file, std::function<void(AspectProbe)> done) {
    const AspectProbe result = probe(file);
    runLoop_.async([done = std::move(done), result] { done(result); });
}

std::shared_ptr<VideoClip> FfmpegVideoMedia::open(const std::filesystem::path& file) {
    FormatPtr format = openFormat(file);
    if (!format) return nullptr;
    auto clip = std::make_shared<DecodedClip>();
    const int index = av_find_best_stream(format.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (index < 0) return clip;  // plays, but shows no picture
    AVStream* stream = format->streams[index];
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec) return nullptr;
    std::unique_ptr<AVCodecContext, CodecCloser> decoder(avcodec_alloc_context3(codec));
    if (!decoder || avcodec_parameters_to_context(decoder.get(), stream->codecpar) < 0) return nullptr;
    if (avcodec_open2(decoder.get(), codec, nullptr) < 0) return nullptr;

    const int srcW = decoder->width, srcH = decoder->height;
    if (srcW <= 0 || srcH <= 0) return nullptr;
    const int dstW = std::min(srcW, maxWidth_);
    const int dstH = std::max(1, static_cast<int>(std::lround(static_cast<double>(srcH) * dstW / srcW)));
    std::unique_ptr<SwsContext, ScaleCloser> scale;

    std::unique_ptr<AVPacket, PacketCloser> packet(av_packet_alloc());
    std::unique_ptr<AVFrame, FrameCloser> frame(av_frame_alloc());
    const double timeBase = av_q2d(stream->time_base);
    double lastTime = 0;
    double frameStep = stream->avg_frame_rate.num > 0 ? av_q2d(av_inv_q(stream->avg_frame_rate)) : 0.04;

    auto take = [&]() {
        while (avcodec_receive_frame(decoder.get(), frame.get()) == 0) {
            scale.reset(sws_getCachedContext(scale.release(), frame->width, frame->height,
                                             static_cast<AVPixelFormat>(frame->format), dstW, dstH, AV_PIX_FMT_BGRA,
                                             SWS_BILINEAR, nullptr, nullptr, nullptr));
            if (!scale) return;
            VideoFrame out;
            out.width = dstW;
            out.height = dstH;
            out.argb.resize(static_cast<size_t>(dstW) * dstH);
            uint8_t* planes[1] = {reinterpret_cast<uint8_t*>(out.argb.data())};
            const int strides[1] = {dstW * 4};
            sws_scale(scale.get(), frame->data, frame->linesize, 0, frame->height, planes, strides);
            for (uint32_t& px : out.argb) px |= 0xFF000000u;
            const int64_t pts = frame->best_effort_timestamp;
            double t = pts == AV_NOPTS_VALUE ? lastTime + frameStep : pts * timeBase;
            if (stream->start_time != AV_NOPTS_VALUE) t -= stream->start_time * timeBase;
            t = std::max(t, 0.0);
            lastTime = t;
            clip->times.push_back(t);
            clip->frames.push_back(std::move(out));
            av_frame_unref(frame.get());
        }
    };
    while (av_read_frame(format.get(), packet.get()) >= 0) {
        if (packet->stream_index == index && avcodec_send_packet(decoder.get(), packet.get()) >= 0) take();
        av_packet_unref(packet.get());
    }
    avcodec_send_packet(decoder.get(), nullptr);
    take();

    // Frames come in presentation order from the decoder, but keep the lookup safe if one does not.
    std::vector<size_t> order(clip->times.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return clip->times[a] < clip->times[b]; });
    DecodedClip sorted;
    for (size_t i : order) {
        sorted.times.push_back(clip->times[i]);
        sorted.frames.push_back(std::move(clip->frames[i]));
    }
    clip->times = std::move(sorted.times);
    clip->frames = std::move(sorted.frames);
    clip->length = clip->times.empty() ? 0 : clip->times.back() + frameStep;
    return clip;
}

}  // namespace qv
