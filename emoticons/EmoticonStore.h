#pragma once

#include <atomic>
#include <cstddef>
#include <string>
#include <vector>

#include "emoticons/EmoticonPackage.h"
#include "formats/MwcFile.h"
#include "formats/OdaArchive.h"

class QWidget;

// The emoticon folder, relative to the program's data folder: the packages shipped with the
// program. The user's own packages lie in UserEmoticonFolder().
inline constexpr const char* EMOTICON_FOLDER = "emoticon/";
// The settings section of the catalogue.
inline constexpr const char* CATALOGUE_SECTION = "Emoticon";
// The stick images, their base MWC files and the R-CODE template, relative to the data folder.
inline constexpr const char* IMAGES_FOLDER = "images/";
// The default actions every stick carries, in the data folder itself.
inline constexpr const char* DEFAULT_ACTIONS = "onboardactions.zip";

// What a composition made for one model, for the stick.
struct StickContent {
    // The base the MWC file started from: the image's own model MWC file (the robot
    // maker's) or Pawpalio's, and how many of its items are the base's.
    std::string baseFile;
    bool baseFromImage = false;
    std::size_t baseItems = 0;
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

// The user's own emoticon folder, beside the shipped one (which may be read-only):
// UserDataFolder() + "emoticon/", or "" without a home folder.
std::string UserEmoticonFolder();

// The packages of the user's emoticon folder and of the shipped one (both ending in "/";
// userFolder "" for the shipped one alone) that read, in name order; of two packages of one
// name the user's. Each comes as its package brings it: nothing of the settings is read.
// Stops early, with what it has, once `stop` is set. Touches no Qt object, no store and no
// settings: any thread may call it.
std::vector<EmoticonPackage> ReadPackages(const std::string& userFolder,
                                          const std::string& shippedFolder,
                                          const std::atomic<bool>* stop = nullptr);

// The packages of the emoticon folders with the user's selections, triggers and MCIDs, in
// list order (the order of the Select Emoticons list and of the trigger search).
class EmoticonStore {
  public:
    // Empties the list and reads every "*.zip" of the folder (in name order); packages that
    // cannot be read are left out. 0, or 1 when the folder text is empty or lacks its final
    // "/" (the list is then unchanged).
    int ScanFolder(const std::string& folder);
    // Empties the list and reads the packages of the user's folder and of the shipped one
    // (ending in "/"), in name order; of two packages of one name the user's is listed.
    // "&New..." and "&Delete" act on the user's folder from then on.
    void ScanPackages(const std::string& shippedFolder = EMOTICON_FOLDER);
    // What ReadPackages(user's folder, shippedFolder) read becomes the list, as ScanPackages
    // makes it.
    void TakePackages(std::vector<EmoticonPackage> read, const std::string& shippedFolder);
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

    // The buttons of the Select Emoticons dialog on the emoticon folders. Each asks or tells
    // through the installed prompts with the owner given, and returns true when the dialog
    // should redraw its list. "&New..." copies the chosen ZIP into the user's folder under its
    // name (only a ZIP whose every entry reads; the old file is replaced only by a package
    // that reads and only once the copy is complete) and lists it, in the place of the line
    // of an earlier package of that name. "&Delete" deletes a package of the user's folder
    // (keeping the line of a file that cannot be deleted; a shipped package of the same name
    // takes the line back) and tells that a shipped package stays. ("Re&fresh" reads the
    // folders anew without holding up the dialog: PackageScan::Refresh.)
    bool AddPackageFile(QWidget* owner = nullptr);            // "&New..."
    bool DeletePackage(int index, QWidget* owner = nullptr);  // "&Delete"
    bool Reset(QWidget* owner = nullptr);                     // "&Reset..."

    // Composition of the packages selected for one model into `stick`
    // (emoticons/Composition.cpp), each read from its own folder. Compose: 0 composed and
    // program generated; 1 no package could be composed; 3 the data check failed (its message
    // was shown); 4 the base image could not be loaded (`baseProblem`, when given, says why);
    // 5 the template could not be read; 6 the template is empty. Messages about packages
    // that cannot be used are shown, owned by `owner`, and composition goes on without them.
    int Compose(std::uint32_t model, const std::string& imagesFolder, QWidget* owner = nullptr,
                std::string* baseProblem = nullptr);
    // Starts stick.mwc from the model's base (BaseMwcPath: the image's own MWC file when it
    // has one, else Pawpalio's) and empties the three archives: 0; 1 not one of the four
    // models; 2 the base MWC file could not be loaded.
    int LoadBaseImage(std::uint32_t model, const std::string& imagesFolder);
    // Adds the package's chunks (all under `mcid` unless it is 0) and data files for the
    // model: 0 added (or nothing for this model); 1 the ZIP cannot be extracted; 2 its MWC.CFG
    // has a syntax error; 3 a data folder could not be added completely; 4 a chunk could not
    // be appended; 5 a chunk's MCID is an item of the base already. detail receives the
    // MWC.CFG parser's message, or for 5 which item collides.
    int ComposePackage(std::uint32_t model, const std::string& folder, const std::string& fileName,
                       std::string& detail, std::int32_t mcid);
    // The R-CODE lines that play emoticon k (the k-th package selected for the model) under
    // MCID 26500 + k (emoticons/ProgramGeneration.cpp).
    std::string BuildActionSwitch(std::uint32_t model) const;
    // The template with the switch before its marker as stick.program: 0; 5 the template
    // cannot be read; 6 it is empty.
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

    std::string shippedFolder_ = EMOTICON_FOLDER;  // as ScanPackages was given it
};
