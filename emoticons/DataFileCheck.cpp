/*
 * Checks a package's motion and LED data against a robot model before it is used. Both checks
 * parse the entry first and stop with a single problem when that fails, since nothing further can
 * be judged.
 */
#include "emoticons/DataFileCheck.h"

#include <set>

#include "emoticons/EmoticonPackage.h"
#include "formats/LedNotes.h"
#include "formats/MtnMotion.h"
#include "formats/OdaArchive.h"

// Every value other than MODEL_ERS7, even an unknown one, gets the older models' joints.
std::span<const MotionJoint> ModelJoints(std::uint32_t model) {
    return model == MODEL_ERS7 ? Ers7Joints() : OlderModelJoints();
}

DataFileFindings CheckMotionData(std::uint32_t model, const OdaEntry& entry) {
    DataFileFindings findings;
    MtnMotion motion;
    std::string error;
    if (ReadMtn(entry.data, motion, error) != 0) {
        findings.problems.push_back("motion " + entry.name + " is no motion file: " + error);
        return findings;
    }
    for (const std::string& problem : CheckJointRanges(motion, ModelJoints(model))) {
        findings.problems.push_back("motion " + entry.name + ": " + problem);
    }
    return findings;
}

DataFileFindings CheckLedData(std::uint32_t model, const OdaEntry& entry) {
    DataFileFindings findings;
    std::vector<LedNote> notes;
    std::string error;
    if (ReadLedNotes(entry.data, notes, error) != 0) {
        findings.problems.push_back("LED pattern " + entry.name + " is no MIDI file: " + error);
        return findings;
    }
    // Stands after the parsing, so an unreadable pattern is a problem on every model, while unlit
    // notes matter only on the ERS-7.
    if (model != MODEL_ERS7) {
        return findings;
    }
    // A set, so a note played forty times gives one warning, in ascending order of notes.
    std::set<int> dark;
    for (const LedNote& note : notes) {
        if (Ers7Led(note.note) == nullptr) {
            dark.insert(note.note);
        }
    }
    for (const int note : dark) {
        findings.warnings.push_back("LED pattern " + entry.name + ": note " + std::to_string(note) +
                                    " lights no LED of the ERS-7");
    }
    return findings;
}
