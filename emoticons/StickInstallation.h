#pragma once

#include <cstdint>
#include <string>

class EmoticonStore;
struct FileError;
struct StickContent;
class QWidget;

// How an installation ended.
enum class InstallResult {
    Installed,    // the stick was written completely; the catalogue is saved
    NotComposed,  // composition failed (its message was shown); nothing was touched
    Cancelled,    // the user chose no folder, or one inside the image, or kept the existing
                  // software; nothing was touched
    NotWritten,   // copying, deleting or writing failed or was cancelled (a message said so);
                  // the stick is incomplete and every package keeps its number
};

// The whole "Install on Memory Stick" sequence for one model, asking and telling through the
// installed prompts with `owner` as owner: compose, choose the destination, guard an existing
// "OPEN-R", write, then give every package the number it has on this stick (0 for those not
// on it) and save the catalogue. The packages' numbers change only when the stick was
// written completely.
InstallResult InstallOnMemoryStick(EmoticonStore& store, std::uint32_t model,
                                   QWidget* owner = nullptr);

// Asks for the folder to install in, the current folder preselected: 0 and the folder's
// path, or 1 when the user chose none (folder unchanged).
int ChooseDestination(std::string& folder, QWidget* owner = nullptr);

// Copies the model's stick image onto the destination (a folder ending in "/") and writes the
// composed files over it, creating the folders they go in. A progress window owned by
// `owner` appears when this takes longer than a moment. 0 written; 1 a copy, folder or write
// failed (error names the file and the reason); 2 the user cancelled.
int WriteMemoryStick(StickContent& content, std::uint32_t model, const std::string& imagesFolder,
                     const std::string& destination, FileError& error, QWidget* owner = nullptr);
