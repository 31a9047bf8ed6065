#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "formats/ByteIo.h"

// A motion file ("OMTN"): little-endian, texts as a length byte and that many characters.
// Section 0 (24 bytes) holds the version, the number of keyframes and the frame rate;
// section 1 the motion's name, its creator and its design label; section 2 the joints'
// locators; section 3 the keyframes: body roll, pitch and yaw and one angle per joint, each
// in microradians, every keyframe after the first with the number of frames it takes to get
// there. Section sizes count their own 8-byte headers; what pads a section is skipped.
struct MtnKeyframe {
    std::int32_t frames = 0;  // interpolation frames to reach it; 0 for the first keyframe
    std::int32_t roll = 0, pitch = 0, yaw = 0;
    std::vector<std::int32_t> angles;  // one per joint, microradians
};

struct MtnMotion {
    static constexpr std::uint16_t MAJOR = 1;

    std::uint16_t major = MAJOR;
    std::uint16_t minor = 1;
    std::uint16_t frameRate = 0;  // 0 in every motion the robot maker ships
    std::string name;             // the file's name without ".mtn"
    std::string creator;
    std::string designLabel;
    std::vector<std::string> joints;  // locators, "PRM:/r1/c1-Joint2:11"
    std::vector<MtnKeyframe> keyframes;
};

// Reads a motion file: 0, or 2 with `error` saying what is wrong (the motion then holds what
// was read).
int ReadMtn(std::span<const std::uint8_t> data, MtnMotion& motion, std::string& error);

// The file's bytes, each section padded to a multiple of four bytes. Texts are cut to 255
// bytes; every keyframe must have one angle per joint.
Bytes WriteMtn(const MtnMotion& motion);

// A joint of a model: its locator, its name in R-CODE and its range in degrees.
struct MotionJoint {
    const char* locator;
    const char* name;
    double minimum;
    double maximum;
    bool rangeKnown;
};

// The ERS-7's joints: head, legs and tail with their ranges, and the two ears.
std::span<const MotionJoint> Ers7Joints();
// The joints the older models' motions use (head and tail); their ranges are not known.
std::span<const MotionJoint> OlderModelJoints();
// The joint of that locator in the table, or null.
const MotionJoint* FindJoint(std::span<const MotionJoint> joints, const std::string& locator);

// Microradians from degrees and back.
std::int32_t Microradians(double degrees);
double Degrees(std::int32_t microradians);

// One text per problem of the motion on a model with these joints: a locator that is none of
// its joints, an angle outside a joint's range.
std::vector<std::string> CheckJointRanges(const MtnMotion& motion,
                                          std::span<const MotionJoint> joints);
