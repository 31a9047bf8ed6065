#pragma once

#include <cstdint>
#include <string>

struct FileError;

// A model's Memory Stick image: the folder whose contents every stick for the model starts
// from. Pawpalio ships a skeleton per model in its images folder; the user completes one with
// the robot maker's R-CODE runtime in a copy of their own, made on first need, because the
// installed images folder may be read-only.

// Where the model's MWC file lies on the stick and in an image that carries the runtime.
inline constexpr const char* STICK_MWC_FOLDER = "OPEN-R/MW/CONF/";
// Its presence lets the PC reach the robot's console without an ID and password.
inline constexpr const char* NOAUTH_FILE = "OPEN-R/APP/PC/AMS/NOAUTH.CFG";
// The owner files that turn the console's login on (the ERS-7's, the ERS-210's): left off
// every stick, which is meant for PC control.
inline constexpr const char* OWNER_FILES[] = {"OPEN-R/APP/DATA/P/OWNER.TXT",
                                              "OPEN-R/SYSTEM/CONF/WLAN/OWNER.TXT"};

// The user's own stick images: UserDataFolder() + "images/" ("" without a home folder).
std::string UserImagesFolder();

// The model's image, ending in "/": the user's copy when there is one, else the one in the
// images folder. The model's own folder name for an unknown model is empty, so then the
// images folder itself.
std::string ModelImage(const std::string& imagesFolder, std::uint32_t model);

// Makes the user's copy of the model's image from the one in the images folder unless there
// is one already (or both are the same folder). 0 the user's copy is there (`made` tells
// whether this call made it); 1 it could not be made (error says why; nothing of it stays).
int MakeUserImage(const std::string& imagesFolder, std::uint32_t model, bool& made,
                  FileError& error);

// The model's base MWC file: the image's own model MWC file (the robot maker's, in any letter
// case) when it has one, else Pawpalio's base in the images folder. `fromImage` tells which.
// Empty for an unknown model.
std::string BaseMwcPath(const std::string& imagesFolder, std::uint32_t model,
                        bool* fromImage = nullptr);

// Whether a file of an image (its path below the image) goes onto the stick: everything the
// robot reads, but not the image's README.TXT, Pawpalio's base MWC files or the owner files.
bool GoesOntoStick(const std::string& relative);

// Whether the image (ending in "/") carries the robot maker's runtime: OPEN-R/SYSTEM/ with
// something in it.
bool HasRuntime(const std::string& image);
