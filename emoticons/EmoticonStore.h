#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "emoticons/EmoticonPackage.h"
#include "formats/MwcFile.h"
#include "formats/OdaArchive.h"

class QWidget;

// The emoticon folder, relative to the program's data folder.
inline constexpr const char* EMOTICON_FOLDER = "emoticon/";
// The settings section of the catalogue.
inline constexpr const char* CATALOGUE_SECTION = "Emoticon";
// The stick images, their base MWC files and the R-CODE template, relative to the data folder.
inline constexpr const char* IMAGES_FOLDER = "images/";
// The default actions every stick carries, in the data folder itself.
inline constexpr const char* DEFAULT_ACTIONS = "onboardactions.zip";

// What a composition made for one model, for the stick.
struct StickContent {
    CMwcFile mwc;
    COdaArchive audio;
    COdaArchive led;
    COdaArchive motion;
    std::string program;  // the generated R-CODE program
    // The mcid each listed package has once this content is on a stick: its number when it
    // was composed, 0 when it failed or is not selected for the model. The packages keep
    // their numbers until AdoptStickNumbers.
    std::vector<std::int32_t> mcids;
};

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
    // fileName (selected models), fileName + ".trigger" and fileName + ".mcid"; and keeps
    // chosenModel ("EmoticonModel" of "Settings").
    void SaveCatalogue() const;
    // Overlays the stored values on the list; a stored trigger that is empty (or any value
    // that is absent or of the wrong type) leaves what the package brought. chosenModel
    // becomes the one kept, when one of the four is.
    void LoadCatalogue();

    // The buttons of the Select Emoticons dialog on the emoticon folder. Each asks or tells
    // through the installed prompts with the owner given, and returns true when the dialog
    // should redraw its list. "&New..." copies the chosen ZIP in under its name (the old file
    // is replaced only by a package that reads and only once the copy is complete) and lists
    // it, in the place of the line of an earlier file of that name. "&Delete" keeps the line
    // of a file that cannot be deleted.
    bool AddPackageFile(QWidget* owner = nullptr);            // "&New..."
    bool DeletePackage(int index, QWidget* owner = nullptr);  // "&Delete"
    bool Refresh(QWidget* owner = nullptr);                   // "Re&fresh"
    bool Reset(QWidget* owner = nullptr);                     // "&Reset..."

    // Composition of the packages selected for one model into `stick`
    // (emoticons/Composition.cpp). Compose: 0 composed and program generated; 1 no package
    // could be composed; 3 the data check failed (its message was shown); 4 the base image
    // could not be loaded; 5 the template could not be read. Messages about packages that
    // cannot be used are shown, owned by `owner`, and composition goes on without them.
    int Compose(std::uint32_t model, const std::string& imagesFolder,
                const std::string& emoticonFolder, QWidget* owner = nullptr);
    // 0; 1 not one of the four models; 2 the model's base MWC file could not be loaded.
    // Empties the three archives.
    int LoadBaseImage(std::uint32_t model, const std::string& imagesFolder);
    // Adds the package's chunks (all under `mcid` unless it is 0) and data files for the
    // model: 0 added (or nothing for this model); 1 the ZIP cannot be extracted; 2 its MWC.CFG
    // has a syntax error; 3 a data folder could not be added completely; 4 a chunk could not
    // be appended. detail receives the MWC.CFG parser's message.
    int ComposePackage(std::uint32_t model, const std::string& folder, const std::string& fileName,
                       std::string& detail, std::int32_t mcid);
    // The R-CODE lines that play emoticon k (the k-th package selected for the model) under
    // MCID 26500 + k (emoticons/ProgramGeneration.cpp).
    std::string BuildActionSwitch(std::uint32_t model) const;
    // The template with the switch before its marker as stick.program: 0, or 5 when the
    // template cannot be read.
    int GenerateProgram(std::uint32_t model, const std::string& imagesFolder);
    // Gives every package the number it has on the stick just written (stick.mcids).
    void AdoptStickNumbers();

    std::vector<EmoticonPackage> packages;
    // The model chosen in Select Emoticons: the packages ticked for it are the ones whose
    // own sounds play on the PC's Sound channel, stick or no stick.
    std::uint32_t chosenModel = MODEL_ERS7;
    StickContent stick;

  private:
    // The package just appended by "&New..." takes the place of an earlier line of its file.
    void TakeOverEarlierEntry();
    int AppendPackage(const std::string& folder, const std::string& fileName,
                      std::size_t folderLength);
};
