#include "capture/VideoRecorder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <iterator>
#include <vector>

#include "capture/PictureConverter.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

namespace kestrove {

namespace {

// What an extension records into.
struct Container {
    enum Kind { kMp4, kWebm } kind;
    const char* extension;
    const char* muxer;
    const char* videoEncoder;
    const char* audioEncoder;
    int audioRate;
};

constexpr Container kContainers[] = {
    {Container::kMp4, ".mp4", "mp4", "libx264", "aac", VideoRecorder::kInputSampleRate},
    {Container::kWebm, ".webm", "webm", "libvpx-vp9", "libopus", 48000},  // Opus runs at 48 kHz only
};

constexpr int kAudioBitRate = 96000;
// Samples resampled at a time, so that no call allocates in proportion to what it is given.
constexpr std::size_t kAudioChunk = 4096;
// The bytes the file is written in, between the muxer and the file.
constexpr int kIoBufferBytes = 1 << 16;
constexpr std::int64_t kSamplesPerFrame = VideoRecorder::kInputSampleRate / VideoRecorder::kFramesPerSecond;

// The encoders' settings, chosen for speed (several times real time on two cores, measured by
// bench/VideoEncoding.cpp) at a quality that keeps the Electron's sharp edges.
constexpr const char* kX264Preset = "veryfast";  // ultrafast is quicker, but its files are twice the size
constexpr const char* kX264Quality = "18";       // constant rate factor
constexpr const char* kVp9Quality = "30";        // constant quality, bit rate unbounded
constexpr const char* kVp9Speed = "8";           // the fastest realtime setting

std::string AvReason(int error) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(error, text, sizeof text);
    return text;
}

const Container* ContainerFor(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    const std::size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return nullptr;
    std::string extension = path.substr(dot);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
    for (const Container& container : kContainers) {
        if (extension == container.extension) return &container;
    }
    return nullptr;
}

}  // namespace

struct VideoSession {
    const Container* container = nullptr;
    int fd = -1;
    std::uint64_t position = 0;  // where the next write goes
    std::uint64_t size = 0;      // the file's length
    AVIOContext* io = nullptr;
    AVFormatContext* format = nullptr;
    AVCodecContext* video = nullptr;
    AVCodecContext* audio = nullptr;
    AVStream* videoStream = nullptr;
    AVStream* audioStream = nullptr;
    AVFrame* picture = nullptr;
    AVFrame* sound = nullptr;
    AVPacket* packet = nullptr;
    SwrContext* resampler = nullptr;
    AVAudioFifo* fifo = nullptr;
    std::vector<std::uint8_t> resampled;
    PictureConverter converter;
    bool paletteSet = false;
    std::int64_t frames = 0;      // pictures given
    // Input samples still to be left out at the start. An audio encoder puts priming samples
    // before the sound (AAC 1024, Opus 312). A WebM file states the Opus priming and players
    // skip it; an MP4 file written as it goes has no edit list to say so, and players play the
    // AAC priming: it stands in for the recording's first 23 ms of sound, so that the sound
    // after it plays with the picture of its moment.
    std::int64_t soundToSkip = 0;
    std::int64_t samplesIn = 0;   // input samples taken, silence put in included
    std::int64_t samplesOut = 0;  // samples at the encoder's rate given to it

    VideoSession() = default;
    VideoSession(const VideoSession&) = delete;
    VideoSession& operator=(const VideoSession&) = delete;
    ~VideoSession() {
        av_audio_fifo_free(fifo);
        swr_free(&resampler);
        av_packet_free(&packet);
        av_frame_free(&picture);
        av_frame_free(&sound);
        avcodec_free_context(&video);
        avcodec_free_context(&audio);
        avformat_free_context(format);  // the file's I/O is ours: it stays
        if (io) av_freep(&io->buffer);
        avio_context_free(&io);
        if (fd >= 0) ::close(fd);
    }

    Status IoStatus() const {
        if (io && io->error < 0) return Error{AvReason(io->error)};
        return Ok();
    }
};

namespace {

using Session = VideoSession;

#if LIBAVFORMAT_VERSION_MAJOR >= 61
using WriteBuffer = const std::uint8_t*;
#else
using WriteBuffer = std::uint8_t*;
#endif

// The muxer's bytes go straight to the file named: FFmpeg's own file opening would read the name
// as a URL ("pipe:", "tcp://") and could send the recording elsewhere.
int WriteToFile(void* opaque, WriteBuffer data, int bytes) {
    auto& session = *static_cast<Session*>(opaque);
    int done = 0;
    while (done < bytes) {
        const ssize_t written = ::write(session.fd, data + done, static_cast<std::size_t>(bytes - done));
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return AVERROR(written < 0 ? errno : EIO);
        done += static_cast<int>(written);
    }
    session.position += static_cast<std::uint64_t>(bytes);
    session.size = std::max(session.size, session.position);
    return bytes;
}

std::int64_t SeekInFile(void* opaque, std::int64_t offset, int whence) {
    auto& session = *static_cast<Session*>(opaque);
    if (whence & AVSEEK_SIZE) return static_cast<std::int64_t>(session.size);
    const off_t at = ::lseek(session.fd, offset, whence & ~AVSEEK_FORCE);
    if (at < 0) return AVERROR(errno);
    session.position = static_cast<std::uint64_t>(at);
    return at;
}

Status OpenVideoEncoder(Session& session, int width, int height) {
    const AVCodec* codec = avcodec_find_encoder_by_name(session.container->videoEncoder);
    if (!codec) return Error{std::string("this FFmpeg has no ") + session.container->videoEncoder + " encoder"};
    AVCodecContext* context = session.video = avcodec_alloc_context3(codec);
    if (!context) return Error{AvReason(AVERROR(ENOMEM))};
    context->width = width;
    context->height = height;
    context->pix_fmt = AV_PIX_FMT_YUV420P;
    context->time_base = {1, VideoRecorder::kFramesPerSecond};
    context->framerate = {VideoRecorder::kFramesPerSecond, 1};
    context->sample_aspect_ratio = {1, 1};
    // A key frame each second, and only then: every second of the file stands alone.
    context->gop_size = VideoRecorder::kFramesPerSecond;
    context->keyint_min = VideoRecorder::kFramesPerSecond;
    context->color_range = AVCOL_RANGE_MPEG;
    context->colorspace = AVCOL_SPC_BT709;
    context->color_primaries = AVCOL_PRI_BT709;
    context->color_trc = AVCOL_TRC_BT709;
    context->thread_count = 0;  // as many as the host has
    if (session.format->oformat->flags & AVFMT_GLOBALHEADER) context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    AVDictionary* options = nullptr;
    if (session.container->kind == Container::kMp4) {
        av_dict_set(&options, "preset", kX264Preset, 0);
        av_dict_set(&options, "crf", kX264Quality, 0);
        av_dict_set(&options, "forced-idr", "1", 0);
        // No B-frames: every frame is shown in the order it is stored, so a fragment holds whole
        // seconds and the picture starts at time 0 with the sound (an MP4 written as it goes has
        // no edit list to hide a reordering delay).
        av_dict_set(&options, "x264-params", "scenecut=0:bframes=0", 0);
    } else {
        context->bit_rate = 0;
        av_dict_set(&options, "crf", kVp9Quality, 0);
        av_dict_set(&options, "deadline", "realtime", 0);
        av_dict_set(&options, "cpu-used", kVp9Speed, 0);
        av_dict_set(&options, "row-mt", "1", 0);
        av_dict_set(&options, "tile-columns", "1", 0);
        av_dict_set(&options, "lag-in-frames", "0", 0);
    }
    const int opened = avcodec_open2(context, codec, &options);
    av_dict_free(&options);
    if (opened < 0) return Error{std::string("cannot start the ") + codec->name + " encoder: " + AvReason(opened)};

    session.picture = av_frame_alloc();
    if (!session.picture) return Error{AvReason(AVERROR(ENOMEM))};
    session.picture->format = context->pix_fmt;
    session.picture->width = width;
    session.picture->height = height;
    if (const int made = av_frame_get_buffer(session.picture, 0); made < 0) return Error{AvReason(made)};
    return Ok();
}

Status OpenAudioEncoder(Session& session) {
    const AVCodec* codec = avcodec_find_encoder_by_name(session.container->audioEncoder);
    if (!codec) return Error{std::string("this FFmpeg has no ") + session.container->audioEncoder + " encoder"};
    AVCodecContext* context = session.audio = avcodec_alloc_context3(codec);
    if (!context) return Error{AvReason(AVERROR(ENOMEM))};
    const AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
    if (const int copied = av_channel_layout_copy(&context->ch_layout, &mono); copied < 0) return Error{AvReason(copied)};
    context->sample_rate = session.container->audioRate;
    context->sample_fmt = codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_S16;
    context->bit_rate = kAudioBitRate;
    context->time_base = {1, context->sample_rate};
    if (session.format->oformat->flags & AVFMT_GLOBALHEADER) context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (const int opened = avcodec_open2(context, codec, nullptr); opened < 0)
        return Error{std::string("cannot start the ") + codec->name + " encoder: " + AvReason(opened)};
    if (context->frame_size <= 0) context->frame_size = 1024;
    if (session.container->kind == Container::kMp4)
        session.soundToSkip = av_rescale(context->initial_padding, VideoRecorder::kInputSampleRate, context->sample_rate);

    AVChannelLayout inputLayout = AV_CHANNEL_LAYOUT_MONO;  // not const: FFmpeg 5 takes it so
    if (const int made = swr_alloc_set_opts2(&session.resampler, &context->ch_layout, context->sample_fmt,
                                             context->sample_rate, &inputLayout, AV_SAMPLE_FMT_S16,
                                             VideoRecorder::kInputSampleRate, 0, nullptr);
        made < 0)
        return Error{AvReason(made)};
    if (const int started = swr_init(session.resampler); started < 0) return Error{AvReason(started)};
    session.fifo = av_audio_fifo_alloc(context->sample_fmt, 1, context->frame_size * 4);
    session.sound = av_frame_alloc();
    if (!session.fifo || !session.sound) return Error{AvReason(AVERROR(ENOMEM))};
    session.sound->format = context->sample_fmt;
    session.sound->sample_rate = context->sample_rate;
    session.sound->nb_samples = context->frame_size;
    if (const int copied = av_channel_layout_copy(&session.sound->ch_layout, &mono); copied < 0)
        return Error{AvReason(copied)};
    if (const int made = av_frame_get_buffer(session.sound, 0); made < 0) return Error{AvReason(made)};
    return Ok();
}

Status AddStream(Session& session, AVCodecContext* context, AVStream*& stream) {
    stream = avformat_new_stream(session.format, nullptr);
    if (!stream) return Error{AvReason(AVERROR(ENOMEM))};
    stream->time_base = context->time_base;
    if (const int copied = avcodec_parameters_from_context(stream->codecpar, context); copied < 0)
        return Error{AvReason(copied)};
    return Ok();
}

// O_NONBLOCK only while opening: a FIFO with no reader is refused at once instead of waiting.
Status OpenFile(Session& session, const std::string& path) {
    session.fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NONBLOCK, 0666);
    if (session.fd < 0) return Error{ErrnoReason(errno)};
    const int flags = ::fcntl(session.fd, F_GETFL);
    if (flags < 0 || ::fcntl(session.fd, F_SETFL, flags & ~O_NONBLOCK) < 0) return Error{ErrnoReason(errno)};
    auto* buffer = static_cast<std::uint8_t*>(av_malloc(kIoBufferBytes));
    if (!buffer) return Error{AvReason(AVERROR(ENOMEM))};
    session.io = avio_alloc_context(buffer, kIoBufferBytes, 1, &session, nullptr, WriteToFile, SeekInFile);
    if (!session.io) {
        av_free(buffer);
        return Error{AvReason(AVERROR(ENOMEM))};
    }
    // A pipe or a device cannot go back to finish the header: the muxers then do without.
    if (::lseek(session.fd, 0, SEEK_CUR) < 0) session.io->seekable = 0;
    session.format->pb = session.io;
    session.format->flags |= AVFMT_FLAG_CUSTOM_IO | AVFMT_FLAG_FLUSH_PACKETS;
    return Ok();
}

Status WriteHeader(Session& session) {
    AVDictionary* options = nullptr;
    if (session.container->kind == Container::kMp4) {
        // A fragment a second, each opening on its key frame, and the index of the samples in
        // each fragment: the file plays up to the last fragment written.
        av_dict_set(&options, "movflags", "frag_keyframe+empty_moov+default_base_moof", 0);
    } else {
        // A cluster a second, each opening on its key frame.
        av_dict_set(&options, "cluster_time_limit", "1000", 0);
    }
    const int written = avformat_write_header(session.format, &options);
    av_dict_free(&options);
    if (written < 0) return Error{AvReason(written)};
    avio_flush(session.io);
    return session.IoStatus();
}

// Every packet the encoder has ready, into the file.
Status Drain(Session& session, AVCodecContext* context, AVStream* stream) {
    for (;;) {
        const int received = avcodec_receive_packet(context, session.packet);
        if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) return Ok();
        if (received < 0) return Error{AvReason(received)};
        if (context == session.video && session.packet->duration <= 0) session.packet->duration = 1;
        av_packet_rescale_ts(session.packet, context->time_base, stream->time_base);
        session.packet->stream_index = stream->index;
        const int written = av_interleaved_write_frame(session.format, session.packet);
        if (Status io = session.IoStatus(); !io) return io;
        if (written < 0) return Error{AvReason(written)};
    }
}

Status Encode(Session& session, AVCodecContext* context, AVStream* stream, const AVFrame* frame) {
    if (const int sent = avcodec_send_frame(context, frame); sent < 0) return Error{AvReason(sent)};
    return Drain(session, context, stream);
}

// Encodes the sound waiting in whole encoder frames; at the end (`last`) the rest too, padded
// with silence to a whole frame where the encoder wants one.
Status EncodeSound(Session& session, bool last) {
    AVCodecContext* context = session.audio;
    const int frameSize = context->frame_size;
    while (av_audio_fifo_size(session.fifo) >= frameSize || (last && av_audio_fifo_size(session.fifo) > 0)) {
        if (const int writable = av_frame_make_writable(session.sound); writable < 0) return Error{AvReason(writable)};
        const int count = std::min(frameSize, av_audio_fifo_size(session.fifo));
        if (av_audio_fifo_read(session.fifo, reinterpret_cast<void**>(session.sound->data), count) != count)
            return Error{"the sound could not be read back"};
        int samples = count;
        if (count < frameSize && !(context->codec->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME)) {
            av_samples_set_silence(session.sound->data, count, frameSize - count, 1, context->sample_fmt);
            samples = frameSize;
        }
        session.sound->nb_samples = samples;
        // The encoder's first packet, priming and all, starts at time 0: nothing is negative
        // for a muxer to shift.
        session.sound->pts = session.samplesOut + context->initial_padding;
        session.samplesOut += samples;
        if (Status encoded = Encode(session, context, session.audioStream, session.sound); !encoded) return encoded;
    }
    return Ok();
}

// Resamples `count` samples (none: what the resampler still holds) into the queue.
Status Resample(Session& session, const std::int16_t* samples, int count) {
    const int room = swr_get_out_samples(session.resampler, count);
    if (room < 0) return Error{AvReason(room)};
    const int bytesPerSample = av_get_bytes_per_sample(session.audio->sample_fmt);
    session.resampled.resize(static_cast<std::size_t>(room + 1) * static_cast<std::size_t>(bytesPerSample));
    std::uint8_t* out = session.resampled.data();
    const auto* in = reinterpret_cast<const std::uint8_t*>(samples);
    const int made = swr_convert(session.resampler, &out, room + 1, samples ? &in : nullptr, count);
    if (made < 0) return Error{AvReason(made)};
    if (made > 0 && av_audio_fifo_write(session.fifo, reinterpret_cast<void**>(&out), made) != made)
        return Error{AvReason(AVERROR(ENOMEM))};
    return Ok();
}

// Takes samples into the recording: resampled, queued and encoded a frame at a time.
Status TakeSamples(Session& session, std::span<const std::int16_t> samples) {
    const auto skipped = static_cast<std::size_t>(std::min<std::int64_t>(session.soundToSkip, std::ssize(samples)));
    samples = samples.subspan(skipped);
    session.soundToSkip -= static_cast<std::int64_t>(skipped);
    session.samplesIn += static_cast<std::int64_t>(skipped);
    for (std::size_t at = 0; at < samples.size(); at += kAudioChunk) {
        const std::size_t count = std::min(kAudioChunk, samples.size() - at);
        if (Status resampled = Resample(session, samples.data() + at, static_cast<int>(count)); !resampled)
            return resampled;
        session.samplesIn += static_cast<std::int64_t>(count);
        if (Status encoded = EncodeSound(session, false); !encoded) return encoded;
    }
    return Ok();
}

}  // namespace

int VideoRecorder::DefaultScale(int width) {
    if (width <= 0) return 1;
    return std::clamp((kDefaultMinimumWidth + width - 1) / width, 1, kMaxScale);
}

Status VideoRecorder::CheckPath(const std::string& path) {
    if (ContainerFor(path)) return Ok();
    return Error{"a video file's name ends in .mp4 (H.264 and AAC) or .webm (VP9 and Opus)"};
}

VideoRecorder::VideoRecorder() = default;

VideoRecorder::~VideoRecorder() { (void)Stop(); }

Status VideoRecorder::Start(const std::string& path, int width, int height, int scale) {
    if (Status stopped = Stop(); !stopped) return stopped;
    if (Status named = CheckPath(path); !named) return named;
    if (width <= 0 || height <= 0 || width > kMaxDimension || height > kMaxDimension)
        return Error{"the picture size " + std::to_string(width) + "x" + std::to_string(height) + " is out of range"};
    if (scale < 1 || scale > kMaxScale)
        return Error{"the scale " + std::to_string(scale) + " is out of range (1 to " + std::to_string(kMaxScale) + ")"};
    const int videoWidth = width * scale;
    const int videoHeight = height * scale;
    if (videoWidth > kMaxDimension || videoHeight > kMaxDimension)
        return Error{"the video would be " + std::to_string(videoWidth) + "x" + std::to_string(videoHeight) +
                     " pixels, more than " + std::to_string(kMaxDimension) + " either way"};
    // 4:2:0 halves the chroma both ways.
    if (videoWidth % 2 != 0 || videoHeight % 2 != 0)
        return Error{"the video would be " + std::to_string(videoWidth) + "x" + std::to_string(videoHeight) +
                     " pixels: both must be even"};

    // FFmpeg's own chatter (encoder statistics at the end) stays off the terminal; its errors
    // still show. The setting is FFmpeg's, for the whole program.
    av_log_set_level(AV_LOG_ERROR);
    auto session = std::make_unique<VideoSession>();
    session->container = ContainerFor(path);
    if (avformat_alloc_output_context2(&session->format, nullptr, session->container->muxer, nullptr) < 0 ||
        !session->format)
        return Error{std::string("this FFmpeg cannot write ") + session->container->muxer + " files"};
    session->packet = av_packet_alloc();
    if (!session->packet) return Error{AvReason(AVERROR(ENOMEM))};
    // The encoders first: when one is refused the file is not touched.
    if (Status opened = OpenVideoEncoder(*session, videoWidth, videoHeight); !opened) return opened;
    if (Status opened = OpenAudioEncoder(*session); !opened) return opened;
    if (Status added = AddStream(*session, session->video, session->videoStream); !added) return added;
    if (Status added = AddStream(*session, session->audio, session->audioStream); !added) return added;
    if (Status opened = OpenFile(*session, path); !opened) return opened;

    path_ = path;
    width_ = videoWidth;
    height_ = videoHeight;
    frames_ = 0;
    fileBytes_ = 0;
    session_ = std::move(session);
    if (Status written = WriteHeader(*session_); !written) return Fail(written);
    fileBytes_ = session_->size;
    return Ok();
}

Status VideoRecorder::AddFrame(const FrameSurface& frame, const Palette& palette) {
    if (!session_) return Error{"no video is being recorded"};
    VideoSession& session = *session_;
    if (!session.paletteSet || session.converter.CurrentPalette() != palette) {
        session.converter.SetPalette(palette);
        session.paletteSet = true;
    }
    AVFrame* picture = session.picture;
    if (const int writable = av_frame_make_writable(picture); writable < 0) return Fail(Error{AvReason(writable)});
    session.converter.Convert(frame, YuvPlanes{picture->data[0], picture->data[1], picture->data[2], picture->linesize[0],
                                               picture->linesize[1], picture->linesize[2], width_, height_});
    picture->pts = session.frames;
    // Key frames fall on whole seconds exactly, whatever the encoder would choose.
    picture->pict_type = session.frames % kFramesPerSecond == 0 ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
    if (Status encoded = Encode(session, session.video, session.videoStream, picture); !encoded) return Fail(encoded);
    frames_ = ++session.frames;

    // Sound that fell behind the picture is made up with silence.
    const std::int64_t pictureSamples = session.frames * kSamplesPerFrame;
    if (session.samplesIn < pictureSamples - kMaxDriftSamples) {
        const std::vector<std::int16_t> silence(static_cast<std::size_t>(pictureSamples - session.samplesIn));
        if (Status taken = TakeSamples(session, silence); !taken) return Fail(taken);
    }
    fileBytes_ = session.size;
    return Ok();
}

Status VideoRecorder::AddAudio(std::span<const std::int16_t> samples) {
    if (!session_) return Error{"no video is being recorded"};
    VideoSession& session = *session_;
    // Sound running ahead of the picture is cut.
    const std::int64_t limit = session.frames * kSamplesPerFrame + kMaxDriftSamples;
    const std::int64_t room = std::max<std::int64_t>(0, limit - session.samplesIn);
    samples = samples.first(static_cast<std::size_t>(std::min<std::int64_t>(room, static_cast<std::int64_t>(samples.size()))));
    if (Status taken = TakeSamples(session, samples); !taken) return Fail(taken);
    fileBytes_ = session.size;
    return Ok();
}

Status VideoRecorder::Stop() {
    if (!session_) return Ok();
    VideoSession& session = *session_;
    // The sound lasts as long as the picture.
    if (const std::int64_t missing = session.frames * kSamplesPerFrame - session.samplesIn; missing > 0) {
        const std::vector<std::int16_t> silence(static_cast<std::size_t>(missing));
        if (Status taken = TakeSamples(session, silence); !taken) return Fail(taken);
    }
    if (Status flushed = Resample(session, nullptr, 0); !flushed) return Fail(flushed);
    if (Status encoded = EncodeSound(session, true); !encoded) return Fail(encoded);
    if (Status ended = Encode(session, session.audio, session.audioStream, nullptr); !ended) return Fail(ended);
    if (Status ended = Encode(session, session.video, session.videoStream, nullptr); !ended) return Fail(ended);
    if (const int written = av_write_trailer(session.format); written < 0) return Fail(Error{AvReason(written)});
    avio_flush(session.io);
    if (Status io = session.IoStatus(); !io) return Fail(io);
    fileBytes_ = session.size;
    const int fd = session.fd;
    session.fd = -1;
    session_.reset();
    if (::close(fd) != 0) return Error{ErrnoReason(errno)};
    return Ok();
}

Status VideoRecorder::Fail(Status failure) {
    if (session_) fileBytes_ = session_->size;
    session_.reset();
    return failure;
}

VideoProgress VideoRecorder::Progress() const {
    return {frames_, static_cast<double>(frames_) / kFramesPerSecond, fileBytes_};
}

std::string VideoRecorder::ProgressText() const {
    const std::int64_t seconds = frames_ / kFramesPerSecond;
    char text[64];
    std::snprintf(text, sizeof text, "%" PRId64 ":%02d recorded, %.1f MB", seconds / 60, static_cast<int>(seconds % 60),
                  static_cast<double>(fileBytes_) / 1e6);
    return text;
}

}  // namespace kestrove
