/*
 * Reads, writes and checks motion files, which are a magic tag and four numbered sections: counts
 * and version, names, joint locators, and keyframes. ReadMtn takes them in order because later
 * sections depend on earlier ones: the keyframe count and the joint count together fix the exact
 * size of section 3, which is checked before the keyframes are allocated. WriteMtn produces the
 * same layout and fills in each later section's size once its body is written. CheckJointRanges
 * finds a motion's joints by locator in a table and compares their angles, stored in microradians,
 * with limits in degrees.
 */
#include "formats/MtnMotion.h"

#include <cmath>
#include <cstdio>
#include <numbers>

namespace {

// The header's 8 bytes, the section count's 4, four 16-bit fields and 4 reserved bytes.
constexpr std::size_t SECTION0_SIZE = 24;
constexpr std::uint32_t SECTIONS = 4;
// No model has more joints than this; a larger count is no motion's.
constexpr std::uint16_t MAX_JOINTS = 64;

// Minimum and maximum are in degrees. Where the last field is false the range is unknown and
// CheckJointRanges skips the joint, so the zeros beside it are no limits. The first joints of r2
// and r3 run from -115 to 130, those of r4 and r5 the mirrored way.
constexpr MotionJoint ERS7_JOINTS[] = {
    {"PRM:/r1/c1-Joint2:11", "Head_Tilt", -75, 0, true},
    {"PRM:/r1/c1/c2-Joint2:12", "Head_Pan", -88, 88, true},
    {"PRM:/r1/c1/c2/c3-Joint2:13", "Head_Tilt_2", -15, 45, true},
    {"PRM:/r1/c1/c2/c3/c4-Joint2:14", "Mouth", -55, -3, true},
    {"PRM:/r1/c1/c2/c3/e5-Joint4:15", "Ear_L", 0, 0, false},
    {"PRM:/r1/c1/c2/c3/e6-Joint4:16", "Ear_R", 0, 0, false},
    {"PRM:/r2/c1-Joint2:21", "LFLeg_1", -115, 130, true},
    {"PRM:/r2/c1/c2-Joint2:22", "LFLeg_2", -10, 88, true},
    {"PRM:/r2/c1/c2/c3-Joint2:23", "LFLeg_3", -25, 122, true},
    {"PRM:/r3/c1-Joint2:31", "LRLeg_1", -115, 130, true},
    {"PRM:/r3/c1/c2-Joint2:32", "LRLeg_2", -10, 88, true},
    {"PRM:/r3/c1/c2/c3-Joint2:33", "LRLeg_3", -25, 122, true},
    {"PRM:/r4/c1-Joint2:41", "RFLeg_1", -130, 115, true},
    {"PRM:/r4/c1/c2-Joint2:42", "RFLeg_2", -10, 88, true},
    {"PRM:/r4/c1/c2/c3-Joint2:43", "RFLeg_3", -25, 122, true},
    {"PRM:/r5/c1-Joint2:51", "RRLeg_1", -130, 115, true},
    {"PRM:/r5/c1/c2-Joint2:52", "RRLeg_2", -10, 88, true},
    {"PRM:/r5/c1/c2/c3-Joint2:53", "RRLeg_3", -25, 122, true},
    {"PRM:/r6/c1-Joint2:61", "Tail_Tilt", 5, 60, true},
    {"PRM:/r6/c2-Joint2:62", "Tail_Pan", -45, 45, true},
};

// No range is known here, so a check against this table can report only joints that it does not
// list.
constexpr MotionJoint OLDER_JOINTS[] = {
    {"PRM:/r1/c1-Joint2:j1", "Head_Tilt", 0, 0, false},
    {"PRM:/r1/c1/c2-Joint2:j2", "Head_Pan", 0, 0, false},
    {"PRM:/r1/c1/c2/c3-Joint2:j3", "Head_Roll", 0, 0, false},
    {"PRM:/r1/c1/c2/c3/c4-Joint2:j4", "Mouth", 0, 0, false},
    {"PRM:/r6/c1-Joint2:j1", "Tail_Tilt", 0, 0, false},
    {"PRM:/r6/c2-Joint2:j2", "Tail_Pan", 0, 0, false},
};

// A text is one length byte followed by that many bytes, with no terminator; length 0 is a valid
// empty text. ReadBytes appends, hence the clear.
bool ReadText(ByteReader& reader, std::string& text) {
    std::uint8_t length = 0;
    text.clear();
    return reader.ReadU8(length) && reader.ReadBytes(length, text);
}

void WriteText(ByteWriter& writer, const std::string& text) {
    // The length has a single byte, so longer text is cut to 255 bytes to keep count and content
    // in step.
    const std::string cut = text.substr(0, 255);
    writer.WriteU8(static_cast<std::uint8_t>(cut.size()));
    writer.WriteBytes(cut);
}

void WriteI32(ByteWriter& writer, std::int32_t value) {
    // The conversion keeps the bit pattern, so -1 is written as FF FF FF FF and ReadI32 turns it
    // back.
    writer.WriteU32(static_cast<std::uint32_t>(value));
}

bool ReadI32(ByteReader& reader, std::int32_t& value) {
    std::uint32_t raw = 0;
    if (!reader.ReadU32(raw)) {
        return false;
    }
    value = static_cast<std::int32_t>(raw);
    return true;
}

// Reads a section's header; its body is the next `size` - 8 bytes.
bool SectionHeader(ByteReader& reader, std::uint32_t number, std::uint32_t& size,
                   std::string& error) {
    std::uint32_t found = 0;
    if (!reader.ReadU32(found) || !reader.ReadU32(size)) {
        error = "section " + std::to_string(number) + " cut short";
        return false;
    }
    if (found != number) {
        error = "section " + std::to_string(found) + " where section " + std::to_string(number) +
                " belongs";
        return false;
    }
    // The size counts its own 8 header bytes. Testing for less than 8 first keeps size - 8 from
    // wrapping to a huge number. After success the body is sure to be there, so callers read it
    // without checking again.
    if (size < 8 || size - 8 > reader.remaining()) {
        error = "section " + std::to_string(number) + " of " + std::to_string(size) +
                " bytes does not fit the file";
        return false;
    }
    return true;
}

// Pads the buffer to a multiple of four bytes.
void Align(Bytes& out) {
    while (out.size() % 4 != 0) {
        out.push_back(0);
    }
}

// Overwrites four bytes that must already exist, lowest byte first: 24 becomes 18 00 00 00.
void PutU32At(Bytes& out, std::size_t at, std::size_t value) {
    for (int i = 0; i < 4; ++i) {
        out[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

std::string DegreesText(double degrees) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", degrees);
    return text;
}

}  // namespace

std::span<const MotionJoint> Ers7Joints() {
    return ERS7_JOINTS;
}

std::span<const MotionJoint> OlderModelJoints() {
    return OLDER_JOINTS;
}

// Compares the whole locator exactly. The result points into the storage behind joints, so it is
// valid only as long as that is.
const MotionJoint* FindJoint(std::span<const MotionJoint> joints, const std::string& locator) {
    for (const MotionJoint& joint : joints) {
        if (locator == joint.locator) {
            return &joint;
        }
    }
    return nullptr;
}

std::int32_t Microradians(double degrees) {
    // Rounds to the nearest unit, with negative angles mirroring positive ones: 90 degrees gives
    // 1570796. Plain truncation would pull each angle towards zero.
    return static_cast<std::int32_t>(std::lround(degrees * std::numbers::pi / 180.0 * 1e6));
}

double Degrees(std::int32_t microradians) {
    return microradians / 1e6 * 180.0 / std::numbers::pi;
}

int ReadMtn(std::span<const std::uint8_t> data, MtnMotion& motion, std::string& error) {
    // Clears what an earlier read left. After a failure motion holds the parts read up to that
    // point, so callers must go by the return value.
    motion = MtnMotion();
    error.clear();
    ByteReader reader(data);
    std::array<char, 4> magic{};
    if (!reader.ReadTag(magic) || magic != MakeTag("OMTN")) {
        error = "no \"OMTN\" magic";
        return 2;
    }
    std::uint32_t size = 0;
    std::uint32_t sections = 0;
    std::uint16_t keyframes = 0;
    std::uint32_t reserved = 0;
    if (!SectionHeader(reader, 0, size, error)) {
        return 2;
    }
    if (size != SECTION0_SIZE || !reader.ReadU32(sections) || !reader.ReadU16(motion.major) ||
        !reader.ReadU16(motion.minor) || !reader.ReadU16(keyframes) ||
        !reader.ReadU16(motion.frameRate) || !reader.ReadU32(reserved)) {
        error = "section 0 of " + std::to_string(size) + " bytes, not 24";
        return 2;
    }
    // Any minor version is accepted; only the major version and the section count are fixed.
    if (sections != SECTIONS || motion.major != MtnMotion::MAJOR) {
        error = "version " + std::to_string(motion.major) + "." + std::to_string(motion.minor) +
                " with " + std::to_string(sections) + " sections, not version 1 with 4";
        return 2;
    }
    // Also protects the size formula for section 3, where keyframes - 1 would wrap for zero.
    if (keyframes == 0) {
        error = "no keyframe";
        return 2;
    }

    if (!SectionHeader(reader, 1, size, error)) {
        return 2;
    }
    std::string body;
    reader.ReadBytes(size - 8, body);
    // A reader of its own keeps a wrong text length from running into section 2. Bytes left over
    // after the three texts, such as padding, are ignored.
    ByteReader names(std::span(reinterpret_cast<const std::uint8_t*>(body.data()), body.size()));
    if (!ReadText(names, motion.name) || !ReadText(names, motion.creator) ||
        !ReadText(names, motion.designLabel)) {
        error = "section 1 holds no name, creator and design label";
        return 2;
    }

    if (!SectionHeader(reader, 2, size, error)) {
        return 2;
    }
    // ReadBytes appends, so section 1's bytes would otherwise come first. The names reader views
    // this same string and must not be used from here on.
    body.clear();
    reader.ReadBytes(size - 8, body);
    ByteReader locators(std::span(reinterpret_cast<const std::uint8_t*>(body.data()), body.size()));
    std::uint16_t count = 0;
    // Bounds the count before it sizes the joint list.
    if (!locators.ReadU16(count) || count == 0 || count > MAX_JOINTS) {
        error = "section 2 names " + std::to_string(count) + " joints";
        return 2;
    }
    motion.joints.resize(count);
    for (std::string& joint : motion.joints) {
        if (!ReadText(locators, joint)) {
            error = "section 2 ends before its " + std::to_string(count) + " joints";
            return 2;
        }
    }

    if (!SectionHeader(reader, 3, size, error)) {
        return 2;
    }
    // 10 is the section header and the data type. The first keyframe has three body angles but no
    // frame count, so it takes 12 bytes plus 4 for each joint; later ones take 16 plus the joints.
    // Three keyframes of 20 joints give 10 + 92 + 2 * 96 = 294. The sum is made in 64 bits so that
    // large counts cannot wrap.
    const std::uint64_t expected =
        10 + (12 + 4ull * count) + (keyframes - 1ull) * (16 + 4ull * count);
    std::uint16_t type = 0;
    // Section 3 must also end exactly where the file ends, so trailing bytes are refused.
    if (size != expected || reader.remaining() != size - 8) {
        error = "section 3 of " + std::to_string(size) + " bytes; " + std::to_string(keyframes) +
                " keyframes of " + std::to_string(count) + " joints take " +
                std::to_string(expected) + " to the file's end";
        return 2;
    }
    if (!reader.ReadU16(type) || type != 0) {
        error = "data type " + std::to_string(type) + ", not angles (0)";
        return 2;
    }
    motion.keyframes.resize(keyframes);
    for (std::size_t k = 0; k < keyframes; ++k) {
        MtnKeyframe& frame = motion.keyframes[k];
        frame.angles.resize(count);
        // The first keyframe stores no frame count, so its field keeps its default. The chain
        // stops at the first failed read, and the loop over the angles then reads nothing more.
        bool read = (k == 0 || ReadI32(reader, frame.frames)) && ReadI32(reader, frame.roll) &&
                    ReadI32(reader, frame.pitch) && ReadI32(reader, frame.yaw);
        for (std::int32_t& angle : frame.angles) {
            read = read && ReadI32(reader, angle);
        }
        if (!read) {
            error = "keyframe " + std::to_string(k + 1) + " cut short";
            return 2;
        }
        // A later keyframe needs at least one frame to be reached, so zero and negative counts are
        // refused.
        if (k > 0 && frame.frames <= 0) {
            error = "keyframe " + std::to_string(k + 1) + " is reached in " +
                    std::to_string(frame.frames) + " frames";
            return 2;
        }
    }
    return 0;
}

Bytes WriteMtn(const MtnMotion& motion) {
    Bytes out;
    ByteWriter writer(out);
    writer.WriteTag(MakeTag("OMTN"));
    // Section 0 has a fixed size, so it is written directly, without the helper that fills sizes
    // in later.
    writer.WriteU32(0);
    writer.WriteU32(SECTION0_SIZE);
    writer.WriteU32(SECTIONS);
    writer.WriteU16(motion.major);
    writer.WriteU16(motion.minor);
    // The field has 16 bits, so a motion must keep to 65535 keyframes.
    writer.WriteU16(static_cast<std::uint16_t>(motion.keyframes.size()));
    writer.WriteU16(motion.frameRate);
    writer.WriteU32(0);

    // Writes a zero where the size belongs, then the body, and puts the real size there at the
    // end, padding included. It remembers an index rather than a pointer because the buffer may
    // move while it grows.
    const auto section = [&](std::uint32_t number, auto&& body) {
        const std::size_t start = out.size();
        writer.WriteU32(number);
        writer.WriteU32(0);
        body();
        // Section 3 is always two bytes past a multiple of four, because its data type has two
        // bytes and all else in it comes in fours. Padding would add two bytes, and ReadMtn would
        // refuse the size.
        if (number != 3) {
            Align(out);
        }
        PutU32At(out, start + 4, out.size() - start);
    };
    section(1, [&] {
        WriteText(writer, motion.name);
        WriteText(writer, motion.creator);
        WriteText(writer, motion.designLabel);
    });
    section(2, [&] {
        writer.WriteU16(static_cast<std::uint16_t>(motion.joints.size()));
        for (const std::string& joint : motion.joints) {
            WriteText(writer, joint);
        }
    });
    section(3, [&] {
        writer.WriteU16(0);
        for (std::size_t k = 0; k < motion.keyframes.size(); ++k) {
            const MtnKeyframe& frame = motion.keyframes[k];
            // Must match ReadMtn, which expects no frame count in the first keyframe.
            if (k > 0) {
                WriteI32(writer, frame.frames);
            }
            WriteI32(writer, frame.roll);
            WriteI32(writer, frame.pitch);
            WriteI32(writer, frame.yaw);
            for (std::size_t j = 0; j < motion.joints.size(); ++j) {
                // A keyframe with too few angles is filled up with zeros and extra angles are
                // dropped, since each one must have exactly one value per joint.
                WriteI32(writer, j < frame.angles.size() ? frame.angles[j] : 0);
            }
        }
    });
    return out;
}

std::vector<std::string> CheckJointRanges(const MtnMotion& motion,
                                          std::span<const MotionJoint> joints) {
    std::vector<std::string> problems;
    for (std::size_t j = 0; j < motion.joints.size(); ++j) {
        const MotionJoint* joint = FindJoint(joints, motion.joints[j]);
        if (joint == nullptr) {
            // Reported once per joint, not per keyframe, as there is no range to compare with.
            problems.push_back("joint " + motion.joints[j] + " is none of the model's");
            continue;
        }
        if (!joint->rangeKnown) {
            continue;
        }
        for (std::size_t k = 0; k < motion.keyframes.size(); ++k) {
            // Angles are matched to joints by position, so each keyframe needs at least as many
            // angles as the motion has joints; ReadMtn ensures that. One microradian is about
            // 0.00006 degrees, which the tolerance of 0.0001 below covers.
            const double degrees = Degrees(motion.keyframes[k].angles[j]);
            // A microradian either way is rounding, not a move.
            if (degrees < joint->minimum - 1e-4 || degrees > joint->maximum + 1e-4) {
                // Keyframes are counted from 1, as in ReadMtn's messages. Each keyframe outside
                // the range adds its own line.
                problems.push_back("keyframe " + std::to_string(k + 1) + " moves " + joint->name +
                                   " to " + DegreesText(degrees) + " degrees, outside its range " +
                                   DegreesText(joint->minimum) + " to " +
                                   DegreesText(joint->maximum));
            }
        }
    }
    return problems;
}
