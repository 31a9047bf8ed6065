// Enacting an emoticon: over Wi-Fi by the robot, or as a sound on this computer.
#include "aibo/Enactment.h"

#include <cstdio>

#include "aibo/AiboLink.h"
#include "platform/Sound.h"

namespace {

std::string Formatted(const char* pattern, int number) {
    char text[128];
    std::snprintf(text, sizeof text, pattern, number);
    return text;
}

}  // namespace

int SplitSoundNumber(int soundNumber, int& toneNumber, int& soundFileNumber) {
    toneNumber = 0;
    soundFileNumber = 0;
    if (soundNumber < 1 || soundNumber > LAST_SOUND_NUMBER) {
        return 1;
    }
    if (soundNumber < FIRST_SOUND_FILE_NUMBER) {
        toneNumber = soundNumber;
    } else {
        soundFileNumber = soundNumber;
    }
    return 0;
}

std::string SoundFilePath(int soundNumber) {
    int tone = 0;
    int soundFile = 0;
    if (SplitSoundNumber(soundNumber, tone, soundFile) != 0) {
        return {};
    }
    return "sounds/" + (tone != 0 ? Formatted("AU_AiboTone_ID%02d.wav", tone)
                                  : Formatted("AU_AiboSound_ID%02d.wav", soundFile));
}

int PlayWaveFile(const std::string& path) {
    return PlayWaveToEnd(path) == 0 ? 0 : 1;
}

int PlayWaveData(const std::string& wave) {
    return PlayWaveDataToEnd(wave) == 0 ? 0 : 1;
}

int CAiboLink::PlayEmoticon(int number) {
    if (channel_ == LinkChannel::WiFi) {
        if (state_ == LinkState::Connecting) {
            // Another call is connecting further down the stack: a command written now would
            // take the robot's greeting for its answer, and the program is not running yet.
            // The connect sends it once RUN and the watchdog are through.
            queuedEmoticons_.push_back(number);
            WaitForGreeting();
            return state_ == LinkState::Disconnected ? 2 : 0;
        }
        if (state_ == LinkState::Disconnected &&
            Connect(address_, port_) != ConnectResult::Connected) {
            return 2;
        }
        return SendEmoticon(number) != 0 ? 3 : 0;
    }
    if (channel_ == LinkChannel::Sound) {
        // Sound number n + 1; numbers that would leave 1 to 99 play nothing.
        PlayLocalSound(number >= 0 && number < LAST_SOUND_NUMBER ? number + 1 : 0);
        return 0;
    }
    return 1;
}

int CAiboLink::SendEmoticon(int number) {
    return SendCommand(Formatted("SET:__cmrcode_emoticonToPlay:%02d", number));
}

int CAiboLink::PlayLocalSound(int soundNumber) {
    const std::string file = SoundFilePath(soundNumber);
    if (file.empty()) {
        return 1;
    }
    PlayWaveFile(baseFolder_ + file);
    return 0;
}
