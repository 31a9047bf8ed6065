#include "platform/Sound.h"

#include <SDL.h>
#include <dlfcn.h>

#include "platform/LoadedLibrary.h"

#include <climits>
#include <cstring>

namespace {

// SDL brings the whole audio stack (sound servers, codecs, X and Wayland clients) with it,
// so it is loaded when the first sound plays rather than at every start of the program.
const char* const kLibrary = "libSDL2-2.0.so.0";

struct SdlAudio {
    decltype(&SDL_SetHint) SetHint;
    decltype(&SDL_InitSubSystem) InitSubSystem;
    decltype(&SDL_QuitSubSystem) QuitSubSystem;
    decltype(&SDL_RWFromFile) RWFromFile;
    decltype(&SDL_RWFromConstMem) RWFromConstMem;
    decltype(&SDL_LoadWAV_RW) LoadWAV_RW;
    decltype(&SDL_FreeWAV) FreeWAV;
    decltype(&SDL_OpenAudioDevice) OpenAudioDevice;
    decltype(&SDL_QueueAudio) QueueAudio;
    decltype(&SDL_PauseAudioDevice) PauseAudioDevice;
    decltype(&SDL_GetQueuedAudioSize) GetQueuedAudioSize;
    decltype(&SDL_GetCurrentAudioDriver) GetCurrentAudioDriver;
    decltype(&SDL_CloseAudioDevice) CloseAudioDevice;
    decltype(&SDL_Delay) Delay;
};

// The library's functions, or none when it cannot be loaded. Loaded once, kept to the end.
const SdlAudio* Sdl() {
    static const SdlAudio* const loaded = []() -> const SdlAudio* {
        void* library = dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr) {
            return nullptr;
        }
        static SdlAudio sdl;
        const bool bound = Bind(library, "SDL_SetHint", sdl.SetHint) &&
                           Bind(library, "SDL_InitSubSystem", sdl.InitSubSystem) &&
                           Bind(library, "SDL_QuitSubSystem", sdl.QuitSubSystem) &&
                           Bind(library, "SDL_RWFromFile", sdl.RWFromFile) &&
                           Bind(library, "SDL_RWFromConstMem", sdl.RWFromConstMem) &&
                           Bind(library, "SDL_LoadWAV_RW", sdl.LoadWAV_RW) &&
                           Bind(library, "SDL_FreeWAV", sdl.FreeWAV) &&
                           Bind(library, "SDL_OpenAudioDevice", sdl.OpenAudioDevice) &&
                           Bind(library, "SDL_QueueAudio", sdl.QueueAudio) &&
                           Bind(library, "SDL_PauseAudioDevice", sdl.PauseAudioDevice) &&
                           Bind(library, "SDL_GetQueuedAudioSize", sdl.GetQueuedAudioSize) &&
                           Bind(library, "SDL_GetCurrentAudioDriver", sdl.GetCurrentAudioDriver) &&
                           Bind(library, "SDL_CloseAudioDevice", sdl.CloseAudioDevice) &&
                           Bind(library, "SDL_Delay", sdl.Delay);
        return bound ? &sdl : nullptr;
    }();
    return loaded;
}

// Opens SDL's audio subsystem for one playback and closes it again, so that each sound
// finds the device (and the SDL_AUDIODRIVER setting) as they are now.
class AudioSession {
  public:
    explicit AudioSession(const SdlAudio& sdl) : sdl_(sdl) {
        // SDL would otherwise take over SIGINT and SIGTERM.
        sdl_.SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        open_ = sdl_.InitSubSystem(SDL_INIT_AUDIO) == 0;
    }
    ~AudioSession() {
        if (open_) {
            sdl_.QuitSubSystem(SDL_INIT_AUDIO);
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
    ~WaveData() { sdl.FreeWAV(samples); }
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
    if (sdl->LoadWAV_RW(open(*sdl), 1, &wave.spec, &wave.samples, &wave.length) == nullptr) {
        return 1;
    }
    SDL_AudioSpec obtained{};
    const SDL_AudioDeviceID device = sdl->OpenAudioDevice(nullptr, 0, &wave.spec, &obtained, 0);
    if (device == 0) {
        return 1;
    }
    const bool queued = sdl->QueueAudio(device, wave.samples, wave.length) == 0;
    if (queued) {
        sdl->PauseAudioDevice(device, 0);
        while (sdl->GetQueuedAudioSize(device) > 0) {
            sdl->Delay(5);
        }
        // The device still holds the last buffer; let it be heard. The disk driver writes as
        // fast as it is fed, so nothing is left to hear once its queue is empty.
        const char* driver = sdl->GetCurrentAudioDriver();
        if (driver == nullptr || std::strcmp(driver, "disk") != 0) {
            sdl->Delay(obtained.freq > 0 ? obtained.samples * 1000u / obtained.freq : 0);
        }
    }
    sdl->CloseAudioDevice(device);
    return queued ? 0 : 1;
}

}  // namespace

int PlayWaveToEnd(const std::string& path) {
    return PlayToEnd([&](const SdlAudio& sdl) { return sdl.RWFromFile(path.c_str(), "rb"); });
}

int PlayWaveDataToEnd(const std::string& wave) {
    if (wave.size() > static_cast<std::size_t>(INT_MAX)) {
        return 1;
    }
    return PlayToEnd([&](const SdlAudio& sdl) {
        return sdl.RWFromConstMem(wave.data(), static_cast<int>(wave.size()));
    });
}
