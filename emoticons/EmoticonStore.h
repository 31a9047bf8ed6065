#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "emoticons/EmoticonPackage.h"

class QWidget;

// The emoticon folder, relative to the program's data folder.
inline constexpr const char* EMOTICON_FOLDER = "emoticon/";
// The settings section of the catalogue.
inline constexpr const char* CATALOGUE_SECTION = "Emoticon";

// The packages of the emoticon folder with the user's selections, triggers and MCIDs, in
// list order (the order of the Select Emoticons list and of the trigger search).
class EmoticonStore {
  public:
    // Empties the list and reads every "*.zip" of the folder (in name order); packages that
    // cannot be read are left out. 0, or 1 when the folder text is empty or lacks its final
    // "/" (the list is then unchanged).
    int ScanFolder(const std::string& folder);
    // Appends the package folder + fileName, read without extracting it (ReadPackageFile):
    // 0 appended; 1 the ZIP cannot be extracted; 2 "trigger.txt" missing or unreadable;
    // 3 out of memory.
    int ReadPackage(const std::string& folder, const std::string& fileName);
    // 0 removed; 1 not removed (no such index, or out of memory).
    int RemovePackageAt(std::size_t index);
    // Every package back to its default models and its package's own trigger.
    void ResetSelections();

    // Replaces the settings section with the current list: per package the values
    // fileName (selected models), fileName + ".trigger" and fileName + ".mcid".
    void SaveCatalogue() const;
    // Overlays the stored values on the list; a stored trigger that is empty (or any value
    // that is absent or of the wrong type) leaves what the package brought.
    void LoadCatalogue();

    // The buttons of the Select Emoticons dialog on the emoticon folder. Each asks or tells
    // through the installed prompts with the owner given, and returns true when the dialog
    // should redraw its list.
    bool AddPackageFile(QWidget* owner = nullptr);            // "&New..."
    bool DeletePackage(int index, QWidget* owner = nullptr);  // "&Delete"
    bool Refresh(QWidget* owner = nullptr);                   // "Re&fresh"
    bool Reset(QWidget* owner = nullptr);                     // "&Reset..."

    std::vector<EmoticonPackage> packages;

  private:
    int AppendPackage(const std::string& folder, const std::string& fileName,
                      std::size_t folderLength);
};
