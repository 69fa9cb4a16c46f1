/*
 * Opens and closes the SDL audio devices of both the sample stream and the square wave, and routes
 * the stream's device callback into its Fill. OpenSdlAudioDevice starts SDL's audio subsystem,
 * asks for 16-bit mono at the given rate and block, accepts whatever the device offers instead,
 * and gives an id of 0 on any failure. Each device it opens holds the audio subsystem once, and
 * CloseSdlAudioDevice lets it go. Devices start paused; the caller unpauses them once its own
 * state is ready.
 */
#include "host/sdl/SdlAudioStream.h"

#include <SDL.h>
#include <dlfcn.h>

namespace kestrove {

namespace {

void IgnoreAlsaError(const char*, int, const char*, int, const char*, ...) {}

// Runs on SDL's audio thread; `length` is in bytes, two per sample.
void StreamCallback(void* userdata, Uint8* stream, int length) {
    static_cast<SdlAudioStream*>(userdata)->Fill(
        {reinterpret_cast<std::int16_t*>(stream), static_cast<std::size_t>(length) / sizeof(std::int16_t)});
}

}  // namespace

SdlAudioDevice OpenSdlAudioDevice(int sampleRate, int blockSamples, void (*callback)(void*, std::uint8_t*, int), void* userdata) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return {};
    // Finds the library only if SDL already loaded it, then silences its messages on stderr.
    if (void* library = dlopen("libasound.so.2", RTLD_LAZY | RTLD_NOLOAD)) {
        using ErrorHandler = void (*)(const char*, int, const char*, int, const char*, ...);
        using SetErrorHandler = int (*)(ErrorHandler);
        if (auto set = reinterpret_cast<SetErrorHandler>(dlsym(library, "snd_lib_error_set_handler"))) set(IgnoreAlsaError);
        dlclose(library);
    }

    SDL_AudioSpec wanted{};
    wanted.freq = sampleRate;
    wanted.format = AUDIO_S16SYS;
    wanted.channels = 1;
    wanted.samples = static_cast<Uint16>(blockSamples);
    wanted.callback = callback;
    wanted.userdata = userdata;
    SDL_AudioSpec obtained{};
    SdlAudioDevice device;
    // The device may choose its own rate and block; `obtained` says which.
    device.id = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_SAMPLES_CHANGE);
    device.sampleRate = obtained.freq;
    device.blockSamples = obtained.samples;
    if (device.id == 0 || obtained.freq <= 0 || obtained.samples == 0) {
        // Gives back the subsystem started above.
        if (device.id != 0) SDL_CloseAudioDevice(device.id);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return {};
    }
    return device;
}

void CloseSdlAudioDevice(SdlAudioDevice& device) {
    if (device.id == 0) return;
    SDL_CloseAudioDevice(device.id);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    device = {};
}

SdlAudioStream::~SdlAudioStream() { Close(); }

bool SdlAudioStream::Open() {
    // Reopening first releases the device already held.
    Close();
    device_ = OpenSdlAudioDevice(kPreferredRate, kBlockSamples, StreamCallback, this);
    if (device_.id == 0) return false;
    SDL_PauseAudioDevice(device_.id, 0);
    return true;
}

void SdlAudioStream::Close() { CloseSdlAudioDevice(device_); }

}  // namespace kestrove
