#pragma once

#include <string>

// Data files of the shipped packages are written from recipes, small texts of one statement
// per line ("#" starts a comment):
//   NAME.wav.recipe   format RATE BITS                      mono PCM, 8 or 16 bits
//                     note START LENGTH HERTZ TIMBRE [GAIN]  seconds; bell|organ|pluck|blip
//   NAME.led.recipe   note START LENGTH KEY VELOCITY        milliseconds; an LED pattern as
//   NAME.mid.recipe                                         a format-0 MIDI file, one note
//                                                           per light
//   NAME.mtn.recipe   length MILLISECONDS                   a motion stub: "OMTN", the stub
//                                                           version 1, the length, the name
// Makes the file `outputName` (the recipe's name without ".recipe") from the recipe's text.
// False with `error` ("line N: ...") when the recipe is wrong.
bool MakeFromRecipe(const std::string& outputName, const std::string& recipe, std::string& bytes,
                    std::string& error);
