#pragma once

#include <string>
#include <vector>

// Small synthesiser for the shipped sounds: notes mixed into mono samples in -1..1, and
// those samples as a PCM wave file.
enum class Timbre { Bell, Organ, Pluck, Blip };

// The k-th note of a pentatonic scale above A3 (220 Hz).
double NoteFrequency(int k);

// Adds one note starting at `start` seconds to samples at `rate` per second; the envelope
// rises in 5 ms and fades out by its end, so there are no clicks.
void AddNote(std::vector<double>& samples, int rate, double start, double length, double frequency,
             Timbre timbre, double gain = 0.35);

// The samples as a mono PCM RIFF wave file of 8 (unsigned) or 16 (signed) bits per sample.
std::string EncodeWave(const std::vector<double>& samples, int rate, int bits);
