/*
 * Opens a media file with FFmpeg and reads all of it back into a VideoFacts, so tests can check
 * what was written. Streams are counted, and a decoder is opened for the last video stream found
 * and the last audio stream found. Every packet is then read in order: video packets give their
 * times and key-frame flags, and both streams are decoded as they arrive. At the end the decoders
 * are flushed so their buffered frames are counted too. The decoded frames give the shown times,
 * the final picture as RGB and the sound as single-channel floats.
 */
#include "tests/capture/VideoProbe.h"

#include <cmath>
#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

namespace kestrove::test {

namespace {

// Owns one codec context. The context stays null when no decoder could be set up, and the packet
// loop checks that to skip the stream.
struct Decoder {
    AVCodecContext* context = nullptr;
    ~Decoder() { avcodec_free_context(&context); }
};

// Fails when FFmpeg has no decoder for the codec, or when allocating, copying the stream
// parameters or opening fails.
bool OpenDecoder(const AVStream* stream, Decoder& decoder) {
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec) return false;
    decoder.context = avcodec_alloc_context3(codec);
    if (!decoder.context || avcodec_parameters_to_context(decoder.context, stream->codecpar) < 0) return false;
    decoder.context->pkt_timebase = stream->time_base;  // so that skipped priming moves the time on
    return avcodec_open2(decoder.context, codec, nullptr) >= 0;
}

// Converts a frame of any pixel format to packed RGB24 at the same size, so point sampling loses
// nothing. Gives an empty vector when no scaler can be made.
std::vector<Rgb> ToRgb(const AVFrame* frame) {
    SwsContext* scaler = sws_getContext(frame->width, frame->height, static_cast<AVPixelFormat>(frame->format), frame->width,
                                        frame->height, AV_PIX_FMT_RGB24, SWS_POINT, nullptr, nullptr, nullptr);
    std::vector<Rgb> pixels(static_cast<std::size_t>(frame->width) * frame->height);
    if (!scaler) return {};
    // The matrix and range the stream is tagged with (BT.601 when untagged).
    const int space = frame->colorspace == AVCOL_SPC_BT709 ? SWS_CS_ITU709 : SWS_CS_DEFAULT;
    const int fullRange = frame->color_range == AVCOL_RANGE_JPEG;
    // The source uses the frame's matrix and range. The destination is full range, so RGB spans 0
    // to 255. Brightness is 0, and contrast and saturation are 1<<16, which is 1.0 in 16.16 fixed
    // point.
    sws_setColorspaceDetails(scaler, sws_getCoefficients(space), fullRange, sws_getCoefficients(SWS_CS_DEFAULT), 1, 0,
                             1 << 16, 1 << 16);
    std::uint8_t* out[1] = {reinterpret_cast<std::uint8_t*>(pixels.data())};
    // The stride is three bytes a pixel, so this writes straight into the vector only while Rgb is
    // three packed bytes.
    const int outStride[1] = {frame->width * 3};
    sws_scale(scaler, frame->data, frame->linesize, 0, frame->height, out, outStride);
    sws_freeContext(scaler);
    return pixels;
}

// Appends nb_samples values from data[0], so planar audio gives its first channel. 16-bit samples
// are divided by 32768, so -32768 becomes -1.0. Any other sample format adds nothing.
void TakeSound(const AVFrame* frame, std::vector<float>& sound) {
    const int count = frame->nb_samples;
    switch (frame->format) {
        case AV_SAMPLE_FMT_FLT:
        case AV_SAMPLE_FMT_FLTP: {
            const auto* samples = reinterpret_cast<const float*>(frame->data[0]);
            sound.insert(sound.end(), samples, samples + count);
            break;
        }
        case AV_SAMPLE_FMT_S16:
        case AV_SAMPLE_FMT_S16P: {
            const auto* samples = reinterpret_cast<const std::int16_t*>(frame->data[0]);
            for (int i = 0; i < count; ++i) sound.push_back(samples[i] / 32768.0f);
            break;
        }
        default:
            break;
    }
}

}  // namespace

std::optional<VideoFacts> ProbeVideo(const std::string& path, std::string& error) {
    AVFormatContext* format = nullptr;
    if (const int opened = avformat_open_input(&format, path.c_str(), nullptr, nullptr); opened < 0) {
        char text[AV_ERROR_MAX_STRING_SIZE] = {};
        av_strerror(opened, text, sizeof text);
        error = text;
        return std::nullopt;
    }
    // Closes the input on every return from here on.
    std::unique_ptr<AVFormatContext*, void (*)(AVFormatContext**)> closer(&format, avformat_close_input);
    if (avformat_find_stream_info(format, nullptr) < 0) {
        error = "no stream information";
        return std::nullopt;
    }

    VideoFacts facts;
    // The container duration is in AV_TIME_BASE units (microseconds), so 10000000 becomes 10.0 s.
    if (format->duration > 0) facts.containerSeconds = static_cast<double>(format->duration) / AV_TIME_BASE;
    int videoIndex = -1;
    int audioIndex = -1;
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        const AVCodecParameters* parameters = format->streams[i]->codecpar;
        if (parameters->codec_type == AVMEDIA_TYPE_VIDEO) {
            ++facts.videoStreams;
            videoIndex = static_cast<int>(i);
        } else if (parameters->codec_type == AVMEDIA_TYPE_AUDIO) {
            ++facts.audioStreams;
            audioIndex = static_cast<int>(i);
        }
    }
    Decoder video;
    Decoder audio;
    // Stays 0 when the stream states no average rate. videoEnd is then the start of the latest
    // packet.
    AVRational frameTime{0, 1};
    if (videoIndex >= 0) {
        const AVStream* stream = format->streams[videoIndex];
        facts.videoCodec = avcodec_get_name(stream->codecpar->codec_id);
        facts.width = stream->codecpar->width;
        facts.height = stream->codecpar->height;
        facts.frameRate = av_q2d(stream->avg_frame_rate);
        if (stream->avg_frame_rate.num > 0) frameTime = av_inv_q(stream->avg_frame_rate);
        if (stream->duration > 0) facts.statedVideoSeconds = static_cast<double>(stream->duration) * av_q2d(stream->time_base);
        if (!OpenDecoder(stream, video)) ++facts.decodeErrors;
    }
    if (audioIndex >= 0) {
        const AVStream* stream = format->streams[audioIndex];
        facts.audioCodec = avcodec_get_name(stream->codecpar->codec_id);
        facts.sampleRate = stream->codecpar->sample_rate;
        if (!OpenDecoder(stream, audio)) ++facts.decodeErrors;
    }

    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    double videoEnd = 0;
    // Drains every frame the decoder has ready. EAGAIN means it needs more input, and EOF comes
    // after a flush. Each frame is unreferenced so the one AVFrame can be reused.
    auto receive = [&](Decoder& decoder, bool isVideo) {
        for (;;) {
            const int got = avcodec_receive_frame(decoder.context, frame);
            if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) return;
            if (got < 0) {
                ++facts.decodeErrors;
                return;
            }
            const AVRational base = format->streams[isVideo ? videoIndex : audioIndex]->time_base;
            // The decoder's own time (after the samples it skips), else the packet's.
            const std::int64_t at = frame->pts != AV_NOPTS_VALUE ? frame->pts : frame->best_effort_timestamp;
            const double shown = static_cast<double>(at) * av_q2d(base);
            if (isVideo) {
                ++facts.decodedFrames;
                facts.pictureTimes.push_back(shown);
                facts.lastPicture = ToRgb(frame);
            } else {
                // soundStart is the time of the first audio frame that adds samples.
                if (facts.sound.empty()) facts.soundStart = shown;
                TakeSound(frame, facts.sound);
            }
            av_frame_unref(frame);
        }
    };
    while (av_read_frame(format, packet) >= 0) {
        const bool isVideo = packet->stream_index == videoIndex;
        Decoder* decoder = isVideo ? &video : packet->stream_index == audioIndex ? &audio : nullptr;
        if (isVideo) {
            // The packet's pts is in the stream time base: a pts of 40 with a base of 1/1000 gives
            // 0.04 s. The minimum is kept because decode order need not be display order.
            const double start = static_cast<double>(packet->pts) * av_q2d(format->streams[videoIndex]->time_base);
            if (facts.packetTimes.empty()) facts.videoStart = start;
            facts.videoStart = std::min(facts.videoStart, start);
            facts.packetTimes.push_back(start);
            facts.keyFrames.push_back(packet->flags & AV_PKT_FLAG_KEY);
            // The latest start plus one frame. For 500 packets at 50 fps from 0, this is 9.98 +
            // 0.02 = 10.0 s.
            videoEnd = std::max(videoEnd, start + av_q2d(frameTime));
        }
        // Packets of other streams, or of a stream without a decoder, are only counted and
        // released.
        if (decoder && decoder->context) {
            if (avcodec_send_packet(decoder->context, packet) < 0) ++facts.decodeErrors;
            receive(*decoder, isVideo);
        }
        av_packet_unref(packet);
    }
    for (Decoder* decoder : {&video, &audio}) {
        if (!decoder->context) continue;
        (void)avcodec_send_packet(decoder->context, nullptr);
        receive(*decoder, decoder == &video);
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
    // Left at 0 when the file has no video packets.
    if (!facts.packetTimes.empty()) facts.videoSeconds = videoEnd - facts.videoStart;
    return facts;
}

}  // namespace kestrove::test
