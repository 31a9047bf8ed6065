#include "platform/Sound.h"

#include <SDL.h>

#include <cstring>

namespace {

// Opens SDL's audio subsystem for one playback and closes it again, so that each sound
// finds the device (and the SDL_AUDIODRIVER setting) as they are now.
class AudioSession {
  public:
    AudioSession() {
        // SDL would otherwise take over SIGINT and SIGTERM.
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        open_ = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
    }
    ~AudioSession() {
        if (open_) {
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
        }
    }
    AudioSession(const AudioSession&) = delete;
    AudioSession& operator=(const AudioSession&) = delete;

    bool IsOpen() const { return open_; }

  private:
    bool open_ = false;
};

struct WaveData {
    SDL_AudioSpec spec{};
    Uint8* samples = nullptr;
    Uint32 length = 0;

    ~WaveData() { SDL_FreeWAV(samples); }
};

}  // namespace

int PlayWaveToEnd(const std::string& path) {
    AudioSession session;
    if (!session.IsOpen()) {
        return 1;
    }
    WaveData wave;
    if (SDL_LoadWAV(path.c_str(), &wave.spec, &wave.samples, &wave.length) == nullptr) {
        return 1;
    }
    SDL_AudioSpec obtained{};
    const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &wave.spec, &obtained, 0);
    if (device == 0) {
        return 1;
    }
    const bool queued = SDL_QueueAudio(device, wave.samples, wave.length) == 0;
    if (queued) {
        SDL_PauseAudioDevice(device, 0);
        while (SDL_GetQueuedAudioSize(device) > 0) {
            SDL_Delay(5);
        }
        // The device still holds the last buffer; let it be heard. The disk driver writes as
        // fast as it is fed, so nothing is left to hear once its queue is empty.
        const char* driver = SDL_GetCurrentAudioDriver();
        if (driver == nullptr || std::strcmp(driver, "disk") != 0) {
            SDL_Delay(obtained.freq > 0 ? obtained.samples * 1000u / obtained.freq : 0);
        }
    }
    SDL_CloseAudioDevice(device);
    return queued ? 0 : 1;
}
