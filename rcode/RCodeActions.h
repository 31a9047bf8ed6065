#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Whose table of named actions a program plays from.
enum class RCodeModel { Ers7, Ers210 };

// What an action leaves of the robot's body when it has played.
enum class RCodeMotion {
    None,
    Sit,
    Stand,
    Lie,
    Walk,       // ends standing
    MoveHead,   // to the arguments' angles
    LookAhead,  // a search or a track without a camera ends with the head straight
    CliffDetectionOn,
    CliffDetectionOff,
};

// The argument patterns of PLAY:ACTION, by the action's type.
enum class RCodeArguments {
    None = 0,
    HeadingDistance = 1,  // WALK, KICK, TOUCH: <h-angle>:<distance>
    Heading = 2,          // TURN: <h-angle>
    HeadAngles = 3,       // MOVE_HEAD: <h-angle>:<v-angle>
    Target = 4,           // SEARCH, TRACK_HEAD: <target>
};

// A named action of the robot's own software (its ACTION.AMS) and the MWC item it plays on
// each model.
struct RCodeAction {
    static constexpr std::int64_t ABSENT = -1;

    std::string_view name;
    std::int64_t ers7;
    std::int64_t ers210;
    RCodeArguments arguments;
    RCodeMotion motion;

    std::int64_t Mwcid(RCodeModel model) const { return model == RCodeModel::Ers7 ? ers7 : ers210; }
    // Not an MWC item but a switch of the robot's software (cliff detection).
    bool IsSwitch() const;
};

// The action of that name on the model, or null when the model has none.
const RCodeAction* FindRCodeAction(std::string_view name, RCodeModel model);
// "ERS-7".
const char* RCodeModelName(RCodeModel model);
// What the arguments of an action of that type say: "heading 0 degrees, 100 mm".
std::string DescribeRCodeArguments(RCodeArguments type, const std::vector<std::int32_t>& values);
