#include "platform/Sound.h"

#include <SDL.h>

#include <climits>
#include <cstring>

#include "platform/OptionalLibrary.h"

namespace {

// SDL brings the whole audio stack (sound servers, codecs, X and Wayland clients) with it,
// so it is loaded when the first sound plays rather than at every start of the program.
struct SdlAudio : OptionalLibrary {
    SdlAudio() : OptionalLibrary("libSDL2-2.0.so.0") {}

    OPTIONAL_FUNCTION(SDL_SetHint)
    OPTIONAL_FUNCTION(SDL_InitSubSystem)
    OPTIONAL_FUNCTION(SDL_QuitSubSystem)
    OPTIONAL_FUNCTION(SDL_RWFromFile)
    OPTIONAL_FUNCTION(SDL_RWFromConstMem)
    OPTIONAL_FUNCTION(SDL_LoadWAV_RW)
    OPTIONAL_FUNCTION(SDL_FreeWAV)
    OPTIONAL_FUNCTION(SDL_OpenAudioDevice)
    OPTIONAL_FUNCTION(SDL_QueueAudio)
    OPTIONAL_FUNCTION(SDL_PauseAudioDevice)
    OPTIONAL_FUNCTION(SDL_GetQueuedAudioSize)
    OPTIONAL_FUNCTION(SDL_GetCurrentAudioDriver)
    OPTIONAL_FUNCTION(SDL_CloseAudioDevice)
    OPTIONAL_FUNCTION(SDL_Delay)
};

// The library's functions, or none when it cannot be loaded. Loaded once, kept to the end.
const SdlAudio* Sdl() {
    static const SdlAudio sdl;
    return sdl.Usable() ? &sdl : nullptr;
}

// Opens SDL's audio subsystem for one playback and closes it again, so that each sound
// finds the device (and the SDL_AUDIODRIVER setting) as they are now.
class AudioSession {
  public:
    explicit AudioSession(const SdlAudio& sdl) : sdl_(sdl) {
        // SDL would otherwise take over SIGINT and SIGTERM.
        sdl_.SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        open_ = sdl_.SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
    }
    ~AudioSession() {
        if (open_) {
            sdl_.SDL_QuitSubSystem(SDL_INIT_AUDIO);
        }
    }
    AudioSession(const AudioSession&) = delete;
    AudioSession& operator=(const AudioSession&) = delete;

    bool IsOpen() const { return open_; }

  private:
    const SdlAudio& sdl_;
    bool open_ = false;
};

struct WaveData {
    explicit WaveData(const SdlAudio& sdl) : sdl(sdl) {}
    ~WaveData() { sdl.SDL_FreeWAV(samples); }
    WaveData(const WaveData&) = delete;
    WaveData& operator=(const WaveData&) = delete;

    const SdlAudio& sdl;
    SDL_AudioSpec spec{};
    Uint8* samples = nullptr;
    Uint32 length = 0;
};

// Plays the wave that `open` gives a reader for (SDL closes it).
template <typename Open>
int PlayToEnd(Open open) {
    const SdlAudio* sdl = Sdl();
    if (sdl == nullptr) {
        return 1;
    }
    AudioSession session(*sdl);
    if (!session.IsOpen()) {
        return 1;
    }
    WaveData wave(*sdl);
    if (sdl->SDL_LoadWAV_RW(open(*sdl), 1, &wave.spec, &wave.samples, &wave.length) == nullptr) {
        return 1;
    }
    SDL_AudioSpec obtained{};
    const SDL_AudioDeviceID device = sdl->SDL_OpenAudioDevice(nullptr, 0, &wave.spec, &obtained, 0);
    if (device == 0) {
        return 1;
    }
    const bool queued = sdl->SDL_QueueAudio(device, wave.samples, wave.length) == 0;
    if (queued) {
        sdl->SDL_PauseAudioDevice(device, 0);
        while (sdl->SDL_GetQueuedAudioSize(device) > 0) {
            sdl->SDL_Delay(5);
        }
        // The device still holds the last buffer; let it be heard. The disk driver writes as
        // fast as it is fed, so nothing is left to hear once its queue is empty.
        const char* driver = sdl->SDL_GetCurrentAudioDriver();
        if (driver == nullptr || std::strcmp(driver, "disk") != 0) {
            sdl->SDL_Delay(obtained.freq > 0 ? obtained.samples * 1000u / obtained.freq : 0);
        }
    }
    sdl->SDL_CloseAudioDevice(device);
    return queued ? 0 : 1;
}

}  // namespace

int PlayWaveToEnd(const std::string& path) {
    return PlayToEnd([&](const SdlAudio& sdl) { return sdl.SDL_RWFromFile(path.c_str(), "rb"); });
}

int PlayWaveDataToEnd(const std::string& wave) {
    if (wave.size() > static_cast<std::size_t>(INT_MAX)) {
        return 1;
    }
    return PlayToEnd([&](const SdlAudio& sdl) {
        return sdl.SDL_RWFromConstMem(wave.data(), static_cast<int>(wave.size()));
    });
}
