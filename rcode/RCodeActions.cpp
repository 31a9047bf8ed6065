/*
 * Looks up the robot's named actions in a constant table and puts their arguments into words. A
 * search goes by name first and then asks the entry, through Mwcid, whether the chosen model has a
 * number for it. The pointer handed out leads into the table itself, so it stays valid for the
 * whole run and nobody frees it.
 */
#include "rcode/RCodeActions.h"

#include <array>

namespace {

using Args = RCodeArguments;
using Motion = RCodeMotion;
constexpr std::int64_t NONE = RCodeAction::ABSENT;

// Each row holds the name, the ERS-7 number, the ERS-210 number, the argument pattern and the
// motion. Numbers are not unique: WALK and MOVE.MOVE.NORMAL both have 622, so a number does not
// lead back to one name. The array size has to follow the rows: a size too large would compile and
// leave rows with an empty name and number 0.
constexpr std::array<RCodeAction, 47> ACTIONS = {{
    {"SIT", 2001, 270, Args::None, Motion::Sit},
    {"STAND", 2000, 271, Args::None, Motion::Stand},
    {"LIE", 2002, 272, Args::None, Motion::Lie},
    {"WALK", 622, 622, Args::HeadingDistance, Motion::Walk},
    {"MOVE.MOVE.NORMAL", 622, 622, Args::HeadingDistance, Motion::Walk},
    {"MOVE.MOVE.SLOW", 621, 621, Args::HeadingDistance, Motion::Walk},
    {"STOP_WALK", 603, 603, Args::None, Motion::Stand},
    {"TURN", 632, 632, Args::Heading, Motion::Walk},
    {"MOVE.TURN.NORMAL", 632, 632, Args::Heading, Motion::Walk},
    {"MOVE.TURN.SLOW", 631, 631, Args::Heading, Motion::Walk},
    {"KICK", 680, 680, Args::HeadingDistance, Motion::Walk},
    {"TOUCH", 692, 692, Args::HeadingDistance, Motion::Walk},
    {"CONTACT.RIGHT.TOUCH", 692, 692, Args::HeadingDistance, Motion::Walk},
    {"CONTACT.RIGHT.TOUCH2", 672, 672, Args::HeadingDistance, Motion::Walk},
    {"MOVE_HEAD", 1054, 1008, Args::HeadAngles, Motion::MoveHead},
    {"MOVE.HEAD.NORMAL", 1054, 1008, Args::HeadAngles, Motion::MoveHead},
    {"MOVE.HEAD.FAST", 1053, 1010, Args::HeadAngles, Motion::MoveHead},
    {"MOVE.HEAD.SLOW", 1055, 1009, Args::HeadAngles, Motion::MoveHead},
    {"TRACK_HEAD", 1072, 1000, Args::Target, Motion::LookAhead},
    {"SEARCH", 1202, 1001, Args::Target, Motion::LookAhead},
    {"SEARCH.HEAD.NORMAL", 1202, 1001, Args::Target, Motion::LookAhead},
    {"SEARCH.HEAD.SLOW", 1203, 1002, Args::Target, Motion::LookAhead},
    {"SEARCH.HEAD.NORMALCENT", 1208, 1004, Args::Target, Motion::LookAhead},
    {"SEARCH.HEAD.SLOWCENT", 1209, 1005, Args::Target, Motion::LookAhead},
    {"SEARCH.HEAD.LOWCENT", 1220, 1007, Args::Target, Motion::LookAhead},
    {"PALONE.AUTO.EAR", 2820, 1997, Args::None, Motion::None},
    {"PALONE.AUTO.EARSTOP", 2821, 2254, Args::None, Motion::None},
    {"PALONE.AUTO.EARL", NONE, 1992, Args::None, Motion::None},
    {"PALONE.AUTO.EARR", NONE, 1987, Args::None, Motion::None},
    {"PALONE.AUTO.TAILV", 2703, 1419, Args::None, Motion::None},
    {"PALONE.AUTO.TAILH", 2709, 1433, Args::None, Motion::None},
    {"PALONE.AUTO.TAILROT", 2712, 1981, Args::None, Motion::None},
    {"PALONE.AUTO.TAILD", 2714, 1983, Args::None, Motion::None},
    {"PALONE.AUTO.TAILSTOP", 2734, 2253, Args::None, Motion::None},
    {"PALONE.AUTO.TAILUP", NONE, 1985, Args::None, Motion::None},
    {"CHGPOS.WALK.NORMAL", 600, 600, Args::None, Motion::Stand},
    {"CONTACT.FRONT.HEAD", 3076, 1226, Args::None, Motion::None},
    {"CONTACT.FRONT.HEADR", NONE, 1228, Args::None, Motion::None},
    {"CONTACT.FRONT.HEADL", NONE, 1227, Args::None, Motion::None},
    {"CHGPOS.STATR.NORMAL", 2124, 273, Args::None, Motion::Lie},
    {"SMESS.NOTICE.NOTICE1", 2401, 117, Args::None, Motion::None},
    {"SMESS.NOTICE.NOTICE2", 2390, 118, Args::None, Motion::None},
    {"SMESS.ERROR.ERROR1", 106, 119, Args::None, Motion::None},
    {"SMESS.ERROR.ERROR2", 133, 120, Args::None, Motion::None},
    {"SMESS.MODE.CLEAR", 2643, 100, Args::None, Motion::None},
    {"CLIFF_DETECT_ON", 0xFFF01200, NONE, Args::None, Motion::CliffDetectionOn},
    {"CLIFF_DETECT_OFF", 0xFFF01201, NONE, Args::None, Motion::CliffDetectionOff},
}};

// A missing argument counts as 0, so callers need not check how many values they were given.
std::int32_t At(const std::vector<std::int32_t>& values, std::size_t index) {
    return index < values.size() ? values[index] : 0;
}

}  // namespace

// Goes by the motion, not by the number, so a new switch needs one of these two motions in its
// row.
bool RCodeAction::IsSwitch() const {
    return motion == RCodeMotion::CliffDetectionOn || motion == RCodeMotion::CliffDetectionOff;
}

const RCodeAction* FindRCodeAction(std::string_view name, RCodeModel model) {
    for (const RCodeAction& action : ACTIONS) {
        if (action.name == name) {
            // The first row with the name decides. PALONE.AUTO.TAILUP gives null for Ers7 and its
            // row, with 1985, for Ers210; the caller cannot tell an action the model lacks from an
            // unknown name.
            return action.Mwcid(model) == RCodeAction::ABSENT ? nullptr : &action;
        }
    }
    return nullptr;
}

const char* RCodeModelName(RCodeModel model) {
    return model == RCodeModel::Ers7 ? "ERS-7" : "ERS-210";
}

// Values beyond those the pattern uses are ignored and missing ones read as 0: HeadingDistance
// with only 90 gives "heading 90 degrees, 0 mm".
std::string DescribeRCodeArguments(RCodeArguments type, const std::vector<std::int32_t>& values) {
    const std::string first = std::to_string(At(values, 0));
    const std::string second = std::to_string(At(values, 1));
    switch (type) {
        case RCodeArguments::None:
            return {};
        case RCodeArguments::HeadingDistance:
            return "heading " + first + " degrees, " + second + " mm";
        case RCodeArguments::Heading:
            return "turning " + first + " degrees";
        case RCodeArguments::HeadAngles:
            return "head " + first + " degrees across, " + second + " degrees up";
        case RCodeArguments::Target:
            // Only target 1 has a wording of its own; 3 gives "looking for target 3", and an empty
            // list "looking for target 0".
            return At(values, 0) == 1 ? "looking for the pink ball" : "looking for target " + first;
    }
    return {};
}
