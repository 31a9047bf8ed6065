#pragma once

#include <cstdint>
#include <string>
#include <vector>

class EmoticonStore;
struct FileError;
struct StickContent;
class QWidget;

// How an installation ended.
enum class InstallResult {
    Installed,    // the stick was written completely; the catalogue is saved
    NotComposed,  // composition failed (its message was shown); nothing was touched
    Cancelled,    // the user chose no folder, or one at, inside or above Pawpalio's data, or
                  // kept the existing software; nothing was touched
    NotWritten,   // copying, deleting or writing failed or was cancelled (a message said so);
                  // the stick is incomplete and every package keeps its number
};

// The whole "Install on Memory Stick" sequence for one model, asking and telling through the
// installed prompts with `owner` as owner: make the user's copy of the model's image on first
// need, compose, choose the destination (never Pawpalio's own data), guard an existing
// "OPEN-R", write, say what was written where, then give every package the number it has on
// this stick (0 for those not on it) and save the catalogue. The packages' numbers change
// only when the stick was written completely.
InstallResult InstallOnMemoryStick(EmoticonStore& store, std::uint32_t model,
                                   QWidget* owner = nullptr);

// Asks for the folder to install in, the user's removable media (else the home folder)
// preselected, never the data folder: 0 and the folder's path, or 1 when the user chose
// none (folder unchanged).
int ChooseDestination(std::string& folder, QWidget* owner = nullptr);

// The folder of Pawpalio's own data that the destination is, lies in or holds: the data
// folder (the current folder, with the shipped images and packages) or the user's data
// folder. Empty when it touches neither, and may take a stick.
std::string ProtectedFolderOf(const std::string& destination);

// What WriteMemoryStick put where, for the message that ends an installation.
struct StickReport {
    std::string image;                 // the model's image that was copied, ending in "/"
    std::size_t imageFiles = 0;        // files copied from it
    std::vector<std::string> written;  // Pawpalio's files, below the stick, as written
    std::vector<std::string> leftOff;  // owner files of the image that were left off
    bool runtime = false;              // the image carries the robot maker's runtime
};

// Copies the model's stick image (ModelImage) onto the destination (a folder ending in "/"),
// all but what the robot does not read (GoesOntoStick), and writes the composed files and an
// empty NOAUTH.CFG where the image has none over it, creating the folders they go in. The
// MWC file takes the name and letter case the image gave it. A progress window owned by
// `owner` appears when this takes longer than a moment. 0 written; 1 a copy, folder or write
// failed (error names the file and the reason); 2 the user cancelled. `report`, when given,
// says what was written.
int WriteMemoryStick(StickContent& content, std::uint32_t model, const std::string& imagesFolder,
                     const std::string& destination, FileError& error, QWidget* owner = nullptr,
                     StickReport* report = nullptr);

// What the end of an installation says about NOAUTH.CFG, as the image's README.TXT does.
inline constexpr const char* NETWORK_WARNING =
    "It also lets anyone on the same network drive your robot: use the stick on a network you "
    "trust.";

// The message that ends a complete installation: what was written where, why the owner file
// stayed off, and what the stick still lacks when the image carries no runtime.
std::string InstalledMessage(const StickContent& content, std::uint32_t model,
                             const std::string& destination, const StickReport& report);
