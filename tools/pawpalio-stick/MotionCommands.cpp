/*
 * Prints a motion file as text and, when a model is named, checks its angles against that model's
 * joint ranges. MotionCommands ties the command name to DumpMtn, which reads the file, parses it,
 * lists it and only then checks it, so a refused motion is still listed in full. The listing and
 * the refusals go to the standard output, read and parse errors to the standard error.
 */
#include <cstdio>

#include "emoticons/DataFileCheck.h"
#include "emoticons/EmoticonPackage.h"
#include "formats/MtnMotion.h"
#include "platform/FileUtils.h"
#include "tools/pawpalio-stick/StickCommand.h"

namespace {

// Rounds to one decimal: 1570796 prints as 90.0. Even the lowest 32-bit value comes to only about
// -123042 degrees, so 32 characters are enough.
std::string DegreesText(std::int32_t microradians) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", Degrees(microradians));
    return text;
}

int DumpMtn(const std::vector<std::string>& arguments) {
    CommandLine line;
    if (!ReadCommandLine(arguments, {"--model"}, {}, line) || line.rest.size() != 1) {
        return EXIT_USAGE;
    }
    std::uint32_t model = 0;
    if (!ReadModel(line, model)) {
        return EXIT_USAGE;
    }
    const std::string& path = line.rest[0];
    Bytes data;
    if (ReadWholeFileBelow(path, FORMAT_READ_LIMIT, data) != 0) {
        std::fprintf(stderr, "%s: cannot be opened\n", path.c_str());
        return 1;
    }
    MtnMotion motion;
    std::string error;
    if (ReadMtn(data, motion, error) != 0) {
        std::fprintf(stderr, "%s: %s\n", path.c_str(), error.c_str());
        return 2;
    }
    std::printf(
        "motion %s creator %s label %s version %u.%u frame-rate %u keyframes %zu joints %zu\n",
        Quoted(motion.name).c_str(), Quoted(motion.creator).c_str(),
        Quoted(motion.designLabel).c_str(), motion.major, motion.minor, motion.frameRate,
        motion.keyframes.size(), motion.joints.size());
    // A model of 0 means that none was given. The ERS-7 then supplies the joint names for the
    // listing, but model itself stays 0, and that keeps the range check below from running.
    const auto joints = ModelJoints(model == 0 ? MODEL_ERS7 : model);
    for (std::size_t j = 0; j < motion.joints.size(); ++j) {
        // A locator the model does not know gives a null pointer and is listed as "?"; it does not
        // stop the listing.
        const MotionJoint* joint = FindJoint(joints, motion.joints[j]);
        std::printf("joint %zu %s %s\n", j + 1, Quoted(motion.joints[j]).c_str(),
                    joint != nullptr ? joint->name : "?");
    }
    for (std::size_t k = 0; k < motion.keyframes.size(); ++k) {
        const MtnKeyframe& frame = motion.keyframes[k];
        std::string angles;
        for (const std::int32_t angle : frame.angles) {
            // Each angle brings its own leading space, so the format below has none before the
            // last %s and a frame without angles ends cleanly after "degrees".
            angles += " " + DegreesText(angle);
        }
        std::printf("keyframe %zu frames %d roll %s pitch %s yaw %s degrees%s\n", k + 1,
                    frame.frames, DegreesText(frame.roll).c_str(), DegreesText(frame.pitch).c_str(),
                    DegreesText(frame.yaw).c_str(), angles.c_str());
    }
    // Without --model, a motion that could be read is a success whatever its angles are.
    if (model == 0) {
        return 0;
    }
    const std::vector<std::string> problems = CheckJointRanges(motion, joints);
    for (const std::string& problem : problems) {
        std::printf("refused %s\n", problem.c_str());
    }
    return problems.empty() ? 0 : 3;
}

}  // namespace

// One word is the file alone; three are the file with --model and its value.
std::vector<StickCommand> MotionCommands() {
    return {
        {"dump-mtn", "FILE [--model M]", 1, 3,
         "Lists a motion file (\"OMTN\"): its name, creator, design label, version, frame\n"
         "rate and counts, each joint's locator with its R-CODE name (of the ERS-7, or of\n"
         "the model given), then each keyframe with the frames it takes to reach it and\n"
         "its angles in degrees:\n"
         "  motion NAME creator TEXT label TEXT version N.N frame-rate N keyframes N joints N\n"
         "  joint INDEX LOCATOR NAME\n"
         "  keyframe INDEX frames N roll D pitch D yaw D degrees D...\n"
         "With --model, every angle is checked against the model's joint ranges (known for\n"
         "the ERS-7): \"refused ...\" for each one outside. Exits 0 when the motion reads\n"
         "(and stays within the ranges), 1 when the file cannot be opened, 2 when it is no\n"
         "motion file, 3 when a joint leaves its range.",
         DumpMtn},
    };
}
