#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

struct MotionJoint;
struct OdaEntry;

// The joints of a model's motions: the ERS-7's with their ranges, the others' without.
std::span<const MotionJoint> ModelJoints(std::uint32_t model);

// What a package's data file would do on a model: problems that keep it off the robot, and
// warnings about what it would do there.
struct DataFileFindings {
    std::vector<std::string> problems;
    std::vector<std::string> warnings;
};

// A motion must be a motion file whose joints are the model's and stay within their ranges.
DataFileFindings CheckMotionData(std::uint32_t model, const OdaEntry& entry);
// An LED pattern must be a MIDI file; on the ERS-7 a note outside its LED table lights
// nothing (a warning).
DataFileFindings CheckLedData(std::uint32_t model, const OdaEntry& entry);
