#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

struct RCodeAction;

// The ERS-7's system variables, by number.
enum class RCodeSystem : int {
    AiboId,
    AiboType,
    Year,
    Month,
    Day,
    Hour,
    Min,
    Sec,
    Dow,
    Seed,
    Power,
    Status,
    Context,
    Wait,
    Clock,
    Brightness,
    Face,
    Pink_Ball,
    Pink_Ball_H,
    Pink_Ball_V,
    Pink_Ball_D,
    AIBONE,
    AIBONE_H,
    AIBONE_V,
    AIBONE_D,
    AU_Voice,
    AU_Voice_ID,
    AU_AiboSound,
    AU_AiboSound_ID,
    AU_AiboTone,
    AU_AiboTone_ID,
    Temp_Hi,
    Head_Tilt,
    Head_Tilt_2,
    Head_Pan,
    Mouth,
    LFLeg_1,
    LFLeg_2,
    LFLeg_3,
    LRLeg_1,
    LRLeg_2,
    LRLeg_3,
    RFLeg_1,
    RFLeg_2,
    RFLeg_3,
    RRLeg_1,
    RRLeg_2,
    RRLeg_3,
    Tail_Pan,
    Tail_Tilt,
    Batt_Rest,
    Batt_Temp,
    Distance,
    Distance_Cliff,
    Head_ON,
    Head_LONG,
    BackF_ON,
    BackM_ON,
    BackR_ON,
    BackFR_LONG,
    BackF_Jaw_LONG,
    Back_Pat,
    BackR_Hit,
    Jaw_ON,
    RFLeg_ON,
    RFLeg_OFF,
    LFLeg_ON,
    LFLeg_OFF,
    RRLeg_ON,
    RRLeg_OFF,
    LRLeg_ON,
    LRLeg_OFF,
    Count,
};

// Who writes a system variable.
enum class RCodeAccess {
    Robot,    // kept by the robot's software (the clock, Wait, the model); no one sets it
    Program,  // a program sets it (Seed, Power, Status, Context)
    Latched,  // a sensor raises it and only SET or CLR:SENSORS lowers it again
    Reading,  // what a sensor or a joint measures; a program cannot change it
};

struct RCodeSystemInfo {
    std::string_view name;
    RCodeAccess access;
    std::int32_t low;
    std::int32_t high;
};

// The body behind the system variables: a robot without a camera on the floor of a lit
// room, untouched, its battery well charged, nothing in front of it, its joints where the
// last action left them (it boots lying down). The clock, Wait and Context are the
// interpreter's; every other value is kept here.
class RCodeBody {
  public:
    RCodeBody();

    // The variable of that name (case matters), or nothing.
    static const RCodeSystemInfo* Find(std::string_view name, RCodeSystem& which);
    static const RCodeSystemInfo& About(RCodeSystem which);

    std::int32_t Value(RCodeSystem which) const { return values_[Index(which)]; }
    // Sets the value, held to the variable's range.
    void Store(RCodeSystem which, std::int32_t value);
    // CLR:SENSORS: every latched flag back to 0.
    void ClearSensors();
    // Where the action leaves the joints; `values` are its arguments.
    void Apply(const RCodeAction& action, const std::vector<std::int32_t>& values);

  private:
    static std::size_t Index(RCodeSystem which) { return static_cast<std::size_t>(which); }
    void Pose(const std::array<std::int32_t, 3>& front, const std::array<std::int32_t, 3>& rear);

    std::array<std::int32_t, static_cast<std::size_t>(RCodeSystem::Count)> values_{};
};
