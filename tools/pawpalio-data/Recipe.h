#pragma once

#include <string>

// Data files of the shipped packages are written from recipes, small texts of one statement
// per line ("#" starts a comment):
//   NAME.wav.recipe   format RATE BITS                      mono PCM, 8 or 16 bits
//                     note START LENGTH HERTZ TIMBRE [GAIN]  seconds; bell|organ|pluck|blip
//   NAME.led.recipe   note START LENGTH KEY VELOCITY        milliseconds; an LED pattern as
//   NAME.mid.recipe                                         a format-0 MIDI file, one note
//                                                           per light
//   NAME.mtn.recipe   joints NAME...                        a motion file for the model of
//                     frame MILLISECONDS DEGREES...         the package folder it is in: the
//                                                           joints by their R-CODE names
//                                                           (Head_Tilt), then the keyframes,
//                     the first at 0 ms, each later one with the time it takes to get there
//                     and one angle per joint, within the joint's range where it is known
// Makes the file `outputName` (the recipe's name without ".recipe") from the recipe's text,
// for the model of the package folder `model` ("ers-7/"; empty outside one). False with
// `error` ("line N: ...") when the recipe is wrong.
bool MakeFromRecipe(const std::string& model, const std::string& outputName,
                    const std::string& recipe, std::string& bytes, std::string& error);
