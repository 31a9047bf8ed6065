/*
 * Checks a finished stick folder by reading back what an installation writes and comparing the
 * parts with each other. CheckStick first settles the model and loads its MWC file, then reads the
 * names in the three archives and the cases in the program, and holds the MWC items against both.
 * The helpers append their findings to one shared list of problems and mostly carry on, so that
 * one run tells as much as possible. A part that cannot be read is told once, and the checks that
 * would build on it are left out or treat it as complete.
 */
#include "emoticons/StickCheck.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <system_error>

#include "emoticons/DataCheck.h"
#include "emoticons/EmoticonPackage.h"
#include "emoticons/ProgramGeneration.h"
#include "emoticons/StickImage.h"
#include "formats/Gzip.h"
#include "formats/MwcFile.h"
#include "formats/OdaArchive.h"
#include "formats/OdaListing.h"
#include "formats/RuntimeConfig.h"
#include "platform/CaseInsensitivePath.h"
#include "platform/FilePattern.h"
#include "platform/FileUtils.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* CONF = "OPEN-R/MW/CONF/";
constexpr const char* DATA = "OPEN-R/MW/DATA/P/";
constexpr const char* AMS = "OPEN-R/APP/PC/AMS/";
constexpr std::size_t MAX_LINE = 127;

// A model that is given matches by its bit alone; whether its MWC file is there shows later, when
// the file is loaded. With model 0 the MWC files on the stick decide, and exactly one model must
// match: with none or several, a problem is added and the result is null, so no MWC file gets
// loaded.
const EmoticonModel* FindModel(const std::string& folder, std::uint32_t model,
                               std::vector<std::string>& problems) {
    std::vector<const EmoticonModel*> found;
    for (const EmoticonModel& m : EMOTICON_MODELS) {
        if (model == m.bit ||
            (model == 0 && FileExists(ResolveCaseInsensitive(folder + CONF + m.mwcFile)))) {
            found.push_back(&m);
        }
    }
    if (found.size() == 1) {
        return found[0];
    }
    problems.push_back(found.empty() ? std::string(CONF) + ": no model's MWC file"
                                     : std::string(CONF) +
                                           ": the MWC files of several models; give the model");
    return nullptr;
}

// The names in one archive; none, and a problem, when it cannot be read.
std::optional<std::set<std::string>> CheckArchive(const std::string& folder, const char* name,
                                                  std::vector<std::string>& problems) {
    const std::string file = std::string(DATA) + name;
    Bytes bytes;
    if (ReadWholeFileBelow(ResolveCaseInsensitive(folder + file), FORMAT_READ_LIMIT, bytes) != 0) {
        problems.push_back(file + ": cannot be read");
        return std::nullopt;
    }
    if (UnpackGzip(bytes) != GunzipResult::Ok) {
        problems.push_back(file + ": a damaged gzip file");
        return std::nullopt;
    }
    OdaListing listing;
    std::string error;
    if (ReadOdaListing(bytes, listing, error) != 0) {
        problems.push_back(file + ": " + error);
        return std::nullopt;
    }
    std::set<std::string> names;
    // Another version is told, but the records are still read, so the check for missing data can
    // go on with their names.
    if (listing.version != COdaArchive::VERSION) {
        problems.push_back(file + ": version " + std::to_string(listing.version) + ", not " +
                           std::to_string(COdaArchive::VERSION));
    }
    for (const OdaListing::Record& record : listing.records) {
        // The name is kept even when its data lies outside the file; otherwise the same record
        // would be told a second time, as missing data.
        if (!record.insideFile) {
            problems.push_back(file + ": the data of " + record.name + " lies outside the file");
        }
        names.insert(record.name);
    }
    return names;
}

// The program's cases: emoticon number -> the MCID it plays, with the dispatch lines found.
struct Switch {
    std::map<std::uint32_t, std::vector<std::uint32_t>> plays;  // MCID -> emoticon numbers
    // Emoticon numbers whose IF line jumps to the case label of the same number.
    std::set<std::uint32_t> dispatched;
};

bool ReadNumber(const std::string& text, std::uint32_t& value) {
    // At most nine digits, so the largest value is 999999999: it fits 32 bits, and stoul can
    // neither overflow nor meet a sign or a blank. The value is left as it was when the text is
    // refused.
    if (text.empty() || text.size() > 9 ||
        text.find_first_not_of("0123456789") != std::string::npos) {
        return false;
    }
    value = static_cast<std::uint32_t>(std::stoul(text));
    return true;
}

void CheckProgram(const std::string& folder, Switch& cases, std::vector<std::string>& problems) {
    const std::string file = std::string(AMS) + PROGRAM_ON_STICK;
    std::string text;
    if (ReadWholeFile(ResolveCaseInsensitive(folder + file), text) != 0) {
        problems.push_back(file + ": cannot be read");
        return;
    }
    std::size_t markers = 0;
    std::istringstream lines(text);
    std::string line;
    const std::string label = ":__cmrcode___actioncase";
    const std::string dispatch = "IF:__cmrcode_emoticonCode:==:";
    bool inCase = false;  // the line before was a case's label
    std::uint32_t caseNumber = 0;
    for (int number = 1; std::getline(lines, line); ++number) {
        // getline has taken the line feed off, so one byte is added back, and a carriage return is
        // still in the line here. A line of 126 bytes as read counts as 127 and passes; one of 127
        // counts as 128 and is told. This has to come before the carriage return is removed.
        if (line.size() + 1 > MAX_LINE) {
            problems.push_back(file + " line " + std::to_string(number) + ": " +
                               std::to_string(line.size() + 1) + " bytes, more than 127");
        }
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        markers += line == PROGRAM_MARKER ? 1 : 0;
        std::uint32_t k = 0;
        std::uint32_t mcid = 0;
        // inCase and caseNumber still describe the previous line here, so this test must stand
        // before the label test below, which overwrites both. A PLAY line counts only directly
        // after its label, as BuildActionSwitch writes it.
        if (inCase && line.rfind("PLAY:MWCID:", 0) == 0 && ReadNumber(line.substr(11), mcid)) {
            cases.plays[mcid].push_back(caseNumber);
        }
        inCase = line.rfind(label, 0) == 0 && ReadNumber(line.substr(label.size()), caseNumber);
        if (!inCase && line.rfind(dispatch, 0) == 0) {
            const std::string rest = line.substr(dispatch.size());
            const std::size_t colon = rest.find(':');
            // The number compared and the number in the jump's target must agree. For
            // "IF:__cmrcode_emoticonCode:==:3:__cmrcode___actioncase3" the rest is
            // "3:__cmrcode___actioncase3", so k is 3 and the part after the colon must be the
            // label, without its own leading colon, followed by 3. A jump to case 4 would not be
            // recorded.
            if (colon != std::string::npos && ReadNumber(rest.substr(0, colon), k) &&
                rest.substr(colon + 1) == label.substr(1) + std::to_string(k)) {
                cases.dispatched.insert(k);
            }
        }
    }
    // No marker and several markers are both problems; the count goes into the text.
    if (markers != 1) {
        problems.push_back(file + ": the marker line " + std::to_string(markers) +
                           " times instead of once");
    }
}

// The first file of that name (any letter case, in name order) anywhere below the folder,
// as a path below it; empty when there is none.
std::string FindBelow(const std::string& folder, const char* name) {
    std::vector<std::string> found;
    std::error_code ec;
    // The error code ends the walk without an exception, and what was found until then still
    // counts. A folder that is not there gives an empty result.
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->is_regular_file(ec) && SameNameIgnoringCase(it->path().filename().string(), name)) {
            found.push_back(it->path().lexically_relative(folder).generic_string());
        }
    }
    // Directory order is not defined, so the names are sorted to make the choice among several
    // files the same on each run.
    std::sort(found.begin(), found.end(),
              [](const std::string& a, const std::string& b) { return NameLess(a, b); });
    return found.empty() ? std::string() : found.front();
}

// Every MWC item the runtime's configuration names must be in the MWC file: the robot takes
// those postures and plays those actions by itself.
void CheckConfiguration(const std::string& folder, const CMwcFile& mwc, const std::string& mwcFile,
                        std::vector<std::string>& problems) {
    std::set<std::uint32_t> items;
    for (const MwcChunk& chunk : mwc.chunks()) {
        items.insert(chunk.mcid);
    }
    const std::string app = ResolveCaseInsensitive(folder + "OPEN-R/APP/");
    // Each configuration file is paired with the reader for its format; both readers give items
    // with a name, an MCID and a line, so one loop can check them.
    for (const auto& [name, read] : {std::pair{RUNTIME_SETTINGS, &ReadPostureSettings},
                                     std::pair{RUNTIME_ACTIONS, &ReadActionItems}}) {
        const std::string found = FindBelow(app, name);
        Bytes bytes;
        // These files are checked only when they can be had: one that is absent, unreadable or
        // damaged is passed over without a problem.
        if (found.empty() || ReadWholeFileBelow(app + found, FORMAT_READ_LIMIT, bytes) != 0 ||
            UnpackGzip(bytes) != GunzipResult::Ok) {
            continue;
        }
        // Cuts the stick's folder off for the message, which relies on the resolved path being as
        // long up to there as the folder given.
        const std::string file = app.substr(folder.size()) + found;
        for (const NamedItem& item :
             read(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()))) {
            if (items.count(item.mcid) == 0) {
                problems.push_back(file + " line " + std::to_string(item.line) + ": " + item.name +
                                   " names MWC item " + std::to_string(item.mcid) + ", which " +
                                   mwcFile + " lacks");
            }
        }
    }
}

}  // namespace

// The order matters in two places: the archives are read before the MWC items are checked against
// them, and the program before the emoticons are matched with its cases.
std::vector<std::string> CheckStick(const std::string& folder, std::uint32_t model) {
    std::vector<std::string> problems;
    const EmoticonModel* found = FindModel(folder, model, problems);
    CMwcFile mwc;
    std::string mwcFile;
    if (found != nullptr) {
        const std::string path = ResolveCaseInsensitive(folder + CONF + found->mwcFile);
        // The path as it is spelled on the stick, for the messages.
        mwcFile = path.substr(folder.size());
        const int loaded = mwc.LoadMwcFile(path);
        if (loaded != 0) {
            problems.push_back(mwcFile +
                               (loaded == 1 ? ": cannot be read" : ": is short or malformed"));
        } else {
            CheckConfiguration(folder, mwc, mwcFile, problems);
        }
    }
    const auto audio = CheckArchive(folder, "audio.oda", problems);
    const auto led = CheckArchive(folder, "led.oda", problems);
    const auto motion = CheckArchive(folder, "motion.oda", problems);
    if (mwc.loaded()) {
        // The data of an archive that cannot be read is not told missing item by item.
        const auto missing = FindMissingData(mwc, [&](DataType type, const std::string& name) {
            // The choice between the three lists falls to motion for every type that is neither
            // audio nor LED.
            const auto& names = type == DataType::Audio ? audio
                                : type == DataType::Led ? led
                                                        : motion;
            return !names || names->count(name) > 0;
        });
        for (const MissingData& item : missing) {
            problems.push_back("MCID " + std::to_string(item.mcid) + ": " + item.Text());
        }
    }
    Switch cases;
    CheckProgram(folder, cases, problems);
    std::set<std::uint32_t> emoticons;
    for (const MwcChunk& chunk : mwc.chunks()) {
        // Items below FIRST_MCID are not emoticons, so the program needs no case for them. The set
        // keeps an MCID that several chunks might share from being told twice.
        if (chunk.mcid >= static_cast<std::uint32_t>(FIRST_MCID)) {
            emoticons.insert(chunk.mcid);
        }
    }
    for (const std::uint32_t mcid : emoticons) {
        const std::uint32_t number = mcid - FIRST_MCID;
        // Indexing the map adds an empty list for an MCID that no case plays, which then fails the
        // size test. For MCID 26003 the number is 3: the list must hold just 3, and 3 must have
        // its dispatch line. Cases 2 and 3 both playing 26003 are a problem, and so is case 2
        // playing it alone.
        const auto& numbers = cases.plays[mcid];
        if (numbers.size() != 1 || numbers[0] != number || cases.dispatched.count(number) == 0) {
            problems.push_back("MCID " + std::to_string(mcid) +
                               ": the program has no single case for emoticon " +
                               std::to_string(number) + " that plays it");
        }
    }
    if (!FileExists(ResolveCaseInsensitive(folder + NOAUTH_FILE))) {
        problems.push_back(std::string(NOAUTH_FILE) +
                           ": missing, so the robot asks for an ID and password");
    }
    // Either owner file is told by itself, under the spelling it has on the stick.
    for (const char* owner : OWNER_FILES) {
        const std::string path = ResolveCaseInsensitive(folder + owner);
        if (FileExists(path)) {
            problems.push_back(path.substr(folder.size()) +
                               ": present, so the robot asks for an ID and password");
        }
    }
    return problems;
}
