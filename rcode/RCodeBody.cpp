/*
 * Keeps the current value of each system variable in one array and moves the joint values to where
 * an action leaves them. INFO's rows, the RCodeSystem enum and values_ share one index, so a new
 * variable needs its row at the same place as its enumerator. Find turns a name into that index.
 * Writes go through Store, which holds them to the variable's range, except that ClearSensors
 * zeroes latched flags directly. Apply chooses a posture or a head position, and Pose spreads a
 * posture over the four legs.
 */
#include "rcode/RCodeBody.h"

#include <algorithm>

#include "rcode/RCodeActions.h"

namespace {

using Access = RCodeAccess;
constexpr std::int32_t MAX = 0x7FFFFFFF;
// Written as a subtraction because 2147483648 does not fit a 32-bit int, so the plain literal with
// a minus sign would get a wider type.
constexpr std::int32_t MIN = -MAX - 1;

// In the order of RCodeSystem. Ranges as the robot reports them; flags are 0 or 1.
constexpr std::array<RCodeSystemInfo, static_cast<std::size_t>(RCodeSystem::Count)> INFO = {{
    {"AiboId", Access::Robot, 0, 255},
    {"AiboType", Access::Robot, 7, 7},
    {"Year", Access::Robot, 2000, MAX},
    {"Month", Access::Robot, 1, 12},
    {"Day", Access::Robot, 1, 31},
    {"Hour", Access::Robot, 0, 23},
    {"Min", Access::Robot, 0, 59},
    {"Sec", Access::Robot, 0, 59},
    {"Dow", Access::Robot, 0, 6},
    {"Seed", Access::Program, MIN, MAX},
    {"Power", Access::Program, MIN, MAX},
    {"Status", Access::Program, MIN, MAX},
    {"Context", Access::Program, MIN, MAX},
    {"Wait", Access::Robot, 0, MAX},
    {"Clock", Access::Robot, 0, MAX},
    {"Brightness", Access::Reading, 0, 255},
    {"Face", Access::Reading, 0, 1},
    {"Pink_Ball", Access::Latched, 0, 1},
    {"Pink_Ball_H", Access::Reading, -90, 90},
    {"Pink_Ball_V", Access::Reading, -90, 90},
    {"Pink_Ball_D", Access::Reading, 0, 600},
    {"AIBONE", Access::Latched, 0, 1},
    {"AIBONE_H", Access::Reading, -90, 90},
    {"AIBONE_V", Access::Reading, -90, 90},
    {"AIBONE_D", Access::Reading, 0, 600},
    {"AU_Voice", Access::Latched, 0, 1},
    {"AU_Voice_ID", Access::Reading, 0, 53},
    {"AU_AiboSound", Access::Latched, 0, 1},
    {"AU_AiboSound_ID", Access::Reading, 0, 35},
    {"AU_AiboTone", Access::Latched, 0, 1},
    {"AU_AiboTone_ID", Access::Reading, 0, 68},
    {"Temp_Hi", Access::Reading, 0, 1},
    {"Head_Tilt", Access::Reading, -75, 0},
    {"Head_Tilt_2", Access::Reading, -15, 45},
    {"Head_Pan", Access::Reading, -88, 88},
    {"Mouth", Access::Reading, -55, -3},
    {"LFLeg_1", Access::Reading, -115, 130},
    {"LFLeg_2", Access::Reading, -10, 88},
    {"LFLeg_3", Access::Reading, -25, 122},
    {"LRLeg_1", Access::Reading, -115, 130},
    {"LRLeg_2", Access::Reading, -10, 88},
    {"LRLeg_3", Access::Reading, -25, 122},
    {"RFLeg_1", Access::Reading, -130, 115},
    {"RFLeg_2", Access::Reading, -10, 88},
    {"RFLeg_3", Access::Reading, -25, 122},
    {"RRLeg_1", Access::Reading, -130, 115},
    {"RRLeg_2", Access::Reading, -10, 88},
    {"RRLeg_3", Access::Reading, -25, 122},
    {"Tail_Pan", Access::Reading, -45, 45},
    {"Tail_Tilt", Access::Reading, 5, 60},
    {"Batt_Rest", Access::Reading, 0, 100},
    {"Batt_Temp", Access::Reading, -20, 80},
    {"Distance", Access::Reading, 0, 600},
    {"Distance_Cliff", Access::Reading, 0, 600},
    {"Head_ON", Access::Latched, 0, 1},
    {"Head_LONG", Access::Latched, 0, 1},
    {"BackF_ON", Access::Latched, 0, 1},
    {"BackM_ON", Access::Latched, 0, 1},
    {"BackR_ON", Access::Latched, 0, 1},
    {"BackFR_LONG", Access::Latched, 0, 1},
    {"BackF_Jaw_LONG", Access::Latched, 0, 1},
    {"Back_Pat", Access::Latched, 0, 1},
    {"BackR_Hit", Access::Latched, 0, 1},
    {"Jaw_ON", Access::Latched, 0, 1},
    {"RFLeg_ON", Access::Latched, 0, 1},
    {"RFLeg_OFF", Access::Latched, 0, 10000},
    {"LFLeg_ON", Access::Latched, 0, 1},
    {"LFLeg_OFF", Access::Latched, 0, 10000},
    {"RRLeg_ON", Access::Latched, 0, 1},
    {"RRLeg_OFF", Access::Latched, 0, 10000},
    {"LRLeg_ON", Access::Latched, 0, 1},
    {"LRLeg_OFF", Access::Latched, 0, 10000},
}};

// Hip (front/back), hip (sideways) and knee of the left legs in each posture; the right
// legs mirror the first joint.
constexpr std::array<std::int32_t, 3> STAND_FRONT = {0, 10, 30};
constexpr std::array<std::int32_t, 3> STAND_REAR = {-10, 10, 40};
constexpr std::array<std::int32_t, 3> SIT_FRONT = {10, 5, 20};
// The -60 becomes LRLeg_1 = -60 and RRLeg_1 = 60 in Pose; the other two angles are the same on
// both sides.
constexpr std::array<std::int32_t, 3> SIT_REAR = {-60, 15, 110};
constexpr std::array<std::int32_t, 3> LIE_FRONT = {60, 5, 10};
constexpr std::array<std::int32_t, 3> LIE_REAR = {-40, 10, 120};

}  // namespace

// values_ begins as all zeros, so just the values that differ from 0 are stored here. For
// AiboType, Year, Month, Day, Mouth and Tail_Tilt this is a must, since 0 lies outside their
// ranges.
RCodeBody::RCodeBody() {
    Store(RCodeSystem::AiboType, 7);
    Store(RCodeSystem::Year, 2000);
    Store(RCodeSystem::Month, 1);
    Store(RCodeSystem::Day, 1);
    Store(RCodeSystem::Seed, 1);
    Store(RCodeSystem::Power, 1);
    Store(RCodeSystem::Brightness, 120);
    Store(RCodeSystem::Mouth, -3);
    Store(RCodeSystem::Tail_Tilt, 20);
    Store(RCodeSystem::Batt_Rest, 80);
    Store(RCodeSystem::Batt_Temp, 30);
    Store(RCodeSystem::Distance, 600);        // nothing in front
    Store(RCodeSystem::Distance_Cliff, 100);  // the floor under the chest
    Pose(LIE_FRONT, LIE_REAR);
}

// Compares the name with each row in turn. `which` is written only on a match, so a caller must
// test the result for null before using it. The pointer leads into the constant table and stays
// valid for the whole run.
const RCodeSystemInfo* RCodeBody::Find(std::string_view name, RCodeSystem& which) {
    for (std::size_t i = 0; i < INFO.size(); ++i) {
        if (INFO[i].name == name) {
            which = static_cast<RCodeSystem>(i);
            return &INFO[i];
        }
    }
    return nullptr;
}

// There is no bounds check: `which` must be a real variable, not Count, whose index is one past
// the last row.
const RCodeSystemInfo& RCodeBody::About(RCodeSystem which) {
    return INFO[Index(which)];
}

// An out-of-range value is pulled to the nearest limit without a report: 100 for Head_Pan is kept
// as 88. A caller that wants to refuse such a value must compare it with About's limits first.
void RCodeBody::Store(RCodeSystem which, std::int32_t value) {
    const RCodeSystemInfo& info = About(which);
    values_[Index(which)] = std::clamp(value, info.low, info.high);
}

void RCodeBody::ClearSensors() {
    for (std::size_t i = 0; i < INFO.size(); ++i) {
        // Readings that belong to a flag keep their last value: Pink_Ball drops to 0 while
        // Pink_Ball_H stays. Writing 0 without Store keeps the ranges, because the low limit of
        // each latched row is 0.
        if (INFO[i].access == RCodeAccess::Latched) {
            values_[i] = 0;
        }
    }
}

// The arrays hold left-leg angles. A right leg gets its first joint negated, which fits the table:
// -115 to 130 on the left is -130 to 115 on the right.
void RCodeBody::Pose(const std::array<std::int32_t, 3>& front,
                     const std::array<std::int32_t, 3>& rear) {
    const RCodeSystem joints[4][3] = {
        {RCodeSystem::LFLeg_1, RCodeSystem::LFLeg_2, RCodeSystem::LFLeg_3},
        {RCodeSystem::RFLeg_1, RCodeSystem::RFLeg_2, RCodeSystem::RFLeg_3},
        {RCodeSystem::LRLeg_1, RCodeSystem::LRLeg_2, RCodeSystem::LRLeg_3},
        {RCodeSystem::RRLeg_1, RCodeSystem::RRLeg_2, RCodeSystem::RRLeg_3},
    };
    for (int leg = 0; leg < 4; ++leg) {
        // The order of the rows in `joints` matters here: 0 and 1 are the front legs, 2 and 3 the
        // rear ones, and the odd rows are the right legs.
        const auto& angles = leg < 2 ? front : rear;
        const bool right = leg % 2 == 1;
        Store(joints[leg][0], right ? -angles[0] : angles[0]);
        Store(joints[leg][1], angles[1]);
        Store(joints[leg][2], angles[2]);
    }
}

// The joints jump straight to their final values; no movement in between is modelled. Joints that
// a case does not name keep what an earlier action gave them.
void RCodeBody::Apply(const RCodeAction& action, const std::vector<std::int32_t>& values) {
    auto straightHead = [this] {
        Store(RCodeSystem::Head_Tilt, 0);
        Store(RCodeSystem::Head_Tilt_2, 0);
        Store(RCodeSystem::Head_Pan, 0);
    };
    switch (action.motion) {
        case RCodeMotion::Sit:
            Pose(SIT_FRONT, SIT_REAR);
            straightHead();
            break;
        case RCodeMotion::Stand:
        // Walking ends in the standing pose. Unlike Sit and Lie, these two leave the head where it
        // was.
        case RCodeMotion::Walk:
            Pose(STAND_FRONT, STAND_REAR);
            break;
        case RCodeMotion::Lie:
            Pose(LIE_FRONT, LIE_REAR);
            straightHead();
            break;
        case RCodeMotion::MoveHead: {
            // A missing argument counts as 0, so a call with no values centres the head.
            const std::int32_t across = values.empty() ? 0 : values[0];
            const std::int32_t up = values.size() < 2 ? 0 : values[1];
            Store(RCodeSystem::Head_Pan, across);
            // Looking up tilts the head on the neck; looking down lowers the neck.
            Store(RCodeSystem::Head_Tilt_2, up > 0 ? up : 0);
            // Each call sets both tilt joints, so the one not in use returns to 0. With up = 30,
            // Head_Tilt_2 is 30 and Head_Tilt 0; with up = -40, Head_Tilt is -40 and Head_Tilt_2
            // 0; with up = 60, Store cuts Head_Tilt_2 to 45.
            Store(RCodeSystem::Head_Tilt, up < 0 ? up : 0);
            break;
        }
        case RCodeMotion::LookAhead:
            straightHead();
            break;
        case RCodeMotion::None:
        case RCodeMotion::CliffDetectionOn:
        case RCodeMotion::CliffDetectionOff:
            break;
    }
}
