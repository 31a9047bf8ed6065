#pragma once

#include <string>

// Local sounds: emoticon number n plays sound number n + 1. Sound numbers 1 to 68 are tone
// files, 69 to 99 sound files, each named with the sound number itself.
constexpr int FIRST_SOUND_FILE_NUMBER = 69;
constexpr int LAST_SOUND_NUMBER = 99;

// 0 and exactly one of the two set (the other 0); 1 and both 0 outside 1 to 99.
int SplitSoundNumber(int soundNumber, int& toneNumber, int& soundFileNumber);

// The file of a sound number below the base folder: "sounds/AU_AiboTone_ID05.wav" and the
// like; empty outside 1 to 99.
std::string SoundFilePath(int soundNumber);

// Plays the file to its end. 0 played; 1 it could not be played.
int PlayWaveFile(const std::string& path);
// The same for a wave file's bytes (a package's own sound).
int PlayWaveData(const std::string& wave);
