#pragma once

#include <string>

// Plays a wave file to its end on the calling thread (the call returns when the last
// sample has been handed to the sound device). 0 played; 1 the file could not be read or
// no sound device could be opened. Nothing is shown to the user either way.
int PlayWaveToEnd(const std::string& path);
// The same for a wave file's bytes in memory.
int PlayWaveDataToEnd(const std::string& wave);
