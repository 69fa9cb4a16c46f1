#include "host/sdl/SdlAudioStream.h"

#include <SDL.h>
#include <dlfcn.h>

namespace kestrove {

namespace {

void IgnoreAlsaError(const char*, int, const char*, int, const char*, ...) {}

void StreamCallback(void* userdata, Uint8* stream, int length) {
    static_cast<SdlAudioStream*>(userdata)->Fill(
        {reinterpret_cast<std::int16_t*>(stream), static_cast<std::size_t>(length) / sizeof(std::int16_t)});
}

}  // namespace

void SilenceAlsaErrors() {
    void* library = dlopen("libasound.so.2", RTLD_LAZY | RTLD_NOLOAD);
    if (!library) return;
    using ErrorHandler = void (*)(const char*, int, const char*, int, const char*, ...);
    using SetErrorHandler = int (*)(ErrorHandler);
    if (auto set = reinterpret_cast<SetErrorHandler>(dlsym(library, "snd_lib_error_set_handler"))) set(IgnoreAlsaError);
    dlclose(library);
}

SdlAudioStream::~SdlAudioStream() { Close(); }

bool SdlAudioStream::Open() {
    Close();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    audioStarted_ = true;
    SilenceAlsaErrors();

    SDL_AudioSpec wanted{};
    wanted.freq = kPreferredRate;
    wanted.format = AUDIO_S16SYS;
    wanted.channels = 1;
    wanted.samples = kBlockSamples;
    wanted.callback = StreamCallback;
    wanted.userdata = this;
    SDL_AudioSpec obtained{};
    // Opened paused: the callback starts only once the rate and block are known.
    device_ = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained,
                                  SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_SAMPLES_CHANGE);
    if (device_ == 0 || obtained.freq <= 0 || obtained.samples == 0) {
        Close();
        return false;
    }
    sampleRate_ = obtained.freq;
    blockSamples_ = obtained.samples;
    SDL_PauseAudioDevice(device_, 0);
    return true;
}

void SdlAudioStream::Close() {
    if (device_ != 0) SDL_CloseAudioDevice(device_);
    device_ = 0;
    if (audioStarted_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    audioStarted_ = false;
}

}  // namespace kestrove
