#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The two configuration files of the robot maker's R-CODE runtime that name MWC items: the
// system settings (one setting a line, a letter and a value, the rest a comment) and the
// table of named actions (name, MWC item, argument type, description).
inline constexpr const char* RUNTIME_SETTINGS = "SYSTEM.CFG";
inline constexpr const char* RUNTIME_ACTIONS = "ACTION.AMS";

// An MWC item a configuration file names, and where.
struct NamedItem {
    std::string name;  // the setting's letter or the action's name
    std::uint32_t mcid = 0;
    int line = 0;
};

// The settings that are postures the robot takes by itself: P the initial posture, Q the
// one it recovers to, A the one it changes through.
std::vector<NamedItem> ReadPostureSettings(std::string_view text);

// The actions' items, in file order. Items from 0xFFF00000 on are commands of the runtime
// (cliff detection on and off), not MWC items, and are left out.
std::vector<NamedItem> ReadActionItems(std::string_view text);
