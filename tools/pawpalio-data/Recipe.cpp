/*
 * Turns the text of a recipe into the bytes of a WAV, MIDI or motion file, chosen by the output
 * name's extension. The text is first split into statements, lists of words that remember their
 * line number, and one builder per format then walks them in order, checking and collecting as it
 * goes. A builder stops at the first wrong statement and reports it with its line. The output
 * bytes are assigned only when all statements have passed, so a failed recipe leaves the caller's
 * string as it was.
 */
#include "tools/pawpalio-data/Recipe.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <sstream>
#include <vector>

#include "formats/MtnMotion.h"
#include "tools/pawpalio-sounds/Synth.h"

namespace {

// The line number counts from 1 in the recipe's text, for messages. Statements drops lines without
// words, so words[0] can be read without a test.
struct Statement {
    int line;
    std::vector<std::string> words;
};

std::vector<Statement> Statements(const std::string& recipe) {
    std::vector<Statement> out;
    std::istringstream lines(recipe);
    std::string text;
    for (int line = 1; std::getline(lines, text); ++line) {
        // Without a "#", find gives npos and substr keeps the whole line.
        text = text.substr(0, text.find('#'));
        std::istringstream words(text);
        Statement statement{line, {}};
        for (std::string word; words >> word;) {
            statement.words.push_back(word);
        }
        if (!statement.words.empty()) {
            out.push_back(std::move(statement));
        }
    }
    return out;
}

// Reads the statement's words after the first as numbers, `count` of them or `count` + 1.
bool Numbers(const Statement& s, std::size_t count, std::vector<double>& values,
             std::string& error) {
    values.clear();
    for (std::size_t i = 1; i < s.words.size(); ++i) {
        std::size_t used = 0;
        // stod throws on text that is no number or is out of a double's range, and otherwise says
        // how many characters it used. "12x" uses 2 of 3 and is refused by the comparison below.
        // After an exception, used is 0, which no word's length equals.
        try {
            values.push_back(std::stod(s.words[i], &used));
        } catch (const std::exception&) {
            used = 0;
        }
        if (used != s.words[i].size()) {
            // One bad word discards all values, so the count test below reports the statement.
            values.clear();
            break;
        }
    }
    // Surplus numbers pass. Wave reads a fourth one as the gain, and Motion compares the size
    // itself.
    if (values.size() < count) {
        error = "line " + std::to_string(s.line) + ": " + s.words[0] + " needs " +
                std::to_string(count) + " numbers";
        return false;
    }
    return true;
}

// Shifts put the high byte first whatever the host's byte order, as MIDI files require: 500 is
// 0x01f4 and becomes 01 f4.
void PutU16BE(std::string& out, std::uint32_t v) {
    out += static_cast<char>((v >> 8) & 0xff);
    out += static_cast<char>(v & 0xff);
}

void PutU32BE(std::string& out, std::uint32_t v) {
    PutU16BE(out, v >> 16);
    PutU16BE(out, v & 0xffff);
}

// MIDI's variable-length number: seven bits a byte, the highest group first, with the top bit set
// on all but the last byte. 500 gives 0x74 for its low seven bits, then 3 is left and goes in
// front as 0x83, so the bytes are 83 74. Zero still yields one byte, 00.
void PutVarLength(std::string& out, std::uint32_t v) {
    std::string bytes(1, static_cast<char>(v & 0x7f));
    while ((v >>= 7) != 0) {
        bytes.insert(bytes.begin(), static_cast<char>(0x80 | (v & 0x7f)));
    }
    out += bytes;
}

// Returns false so that a builder can set the message and leave in one statement.
bool Fail(const Statement& s, const std::string& what, std::string& error) {
    error = "line " + std::to_string(s.line) + ": " + what;
    return false;
}

// Notes are mixed into one sample buffer, which is encoded at the end. The rate is 0 until a
// format statement sets it, and that is how a note before the format is noticed.
bool Wave(const std::vector<Statement>& statements, std::string& bytes, std::string& error) {
    int rate = 0;
    int bits = 0;
    std::vector<double> samples;
    std::vector<double> v;
    for (const Statement& s : statements) {
        if (s.words[0] == "format") {
            if (!Numbers(s, 2, v, error)) {
                return false;
            }
            rate = static_cast<int>(v[0]);
            bits = static_cast<int>(v[1]);
            if (rate < 1000 || rate > 48000 || (bits != 8 && bits != 16)) {
                return Fail(s, "format needs a rate of 1000 to 48000 and 8 or 16 bits", error);
            }
        } else if (s.words[0] == "note" && s.words.size() >= 5) {
            static const std::pair<const char*, Timbre> TIMBRES[] = {{"bell", Timbre::Bell},
                                                                     {"organ", Timbre::Organ},
                                                                     {"pluck", Timbre::Pluck},
                                                                     {"blip", Timbre::Blip}};
            // The length test above guarantees words[4]. An unknown timbre gives the table's end,
            // which is tested before the result is used.
            const auto timbre = std::find_if(std::begin(TIMBRES), std::end(TIMBRES),
                                             [&](const auto& t) { return s.words[4] == t.first; });
            // The timbre stands between the numbers, so it is cut from a copy before Numbers reads
            // them: "note 0 0.5 440 bell 0.2" becomes the values 0, 0.5, 440, 0.2. The original
            // stays whole, with its line number for the messages.
            Statement numbers = s;
            numbers.words.erase(numbers.words.begin() + 4);
            if (rate == 0) {
                return Fail(s, "format must come first", error);
            }
            // The order matters: v holds this note's values only once Numbers has succeeded. A
            // note may end exactly at 10 s: 9.5 + 0.5 passes, 9.5 + 0.6 does not.
            if (timbre == std::end(TIMBRES) || !Numbers(numbers, 3, v, error) || v[0] < 0 ||
                v[1] <= 0 || v[0] + v[1] > 10) {
                return Fail(s, "note START LENGTH HERTZ bell|organ|pluck|blip [GAIN], within 10 s",
                            error);
            }
            AddNote(samples, rate, v[0], v[1], v[2], timbre->second, v.size() > 3 ? v[3] : 0.35);
        } else {
            return Fail(s, "expected format or note", error);
        }
    }
    if (samples.empty()) {
        error = "a sound needs at least one note";
        return false;
    }
    // Samples exist only after a note was accepted, and a note needs the format, so rate and bits
    // are set here.
    bytes = EncodeWave(samples, rate, bits);
    return true;
}

// Each note becomes two events with absolute times; these are sorted, then written with the time
// since the event before.
bool Midi(const std::vector<Statement>& statements, std::string& bytes, std::string& error) {
    struct Event {
        std::uint32_t time;
        int order;  // a note's end comes before a note that starts at the same moment
        std::uint8_t status, key, velocity;
    };
    std::vector<Event> events;
    std::vector<double> v;
    for (const Statement& s : statements) {
        if (s.words[0] != "note") {
            return Fail(s, "expected note", error);
        }
        // Numbers runs first, so the four values exist when they are compared. Velocity starts at
        // 1 because MIDI reads a note-on with velocity 0 as a note-off.
        if (!Numbers(s, 4, v, error) || v[0] < 0 || v[1] <= 0 || v[0] + v[1] > 60000 || v[2] < 0 ||
            v[2] > 127 || v[3] < 1 || v[3] > 127) {
            return Fail(s, "note START LENGTH KEY VELOCITY: ms within a minute, 0-127, 1-127",
                        error);
        }
        const auto start = static_cast<std::uint32_t>(v[0]);
        const auto key = static_cast<std::uint8_t>(v[2]);
        // 0x90 and 0x80 are MIDI's note-on and note-off on the first channel. "note 100 50 60 127"
        // makes an on at 100 and an off at 150, both for key 60.
        events.push_back({start, 1, 0x90, key, static_cast<std::uint8_t>(v[3])});
        events.push_back({start + static_cast<std::uint32_t>(v[1]), 0, 0x80, key, 0});
    }
    if (events.empty()) {
        error = "an LED pattern needs at least one note";
        return false;
    }
    // Take one key with notes at 0 to 100 and 100 to 200. At 100 the end (order 0) is written
    // before the start (order 1); the other way round, the first note's end would switch off the
    // second. Equal events keep the recipe's order.
    std::stable_sort(events.begin(), events.end(), [](const Event& a, const Event& b) {
        return a.time != b.time ? a.time < b.time : a.order < b.order;
    });
    // 500 ticks a quarter note at 500,000 microseconds a quarter: a tick is a millisecond.
    std::string track;
    // The length is given because the text begins with a zero byte, at which a plain string
    // literal would end.
    track += std::string("\x00\xff\x51\x03\x07\xa1\x20", 7);
    std::uint32_t now = 0;
    for (const Event& e : events) {
        // The events are sorted, so the unsigned difference cannot wrap. Events at 0, 100 and 250
        // are written with 0, 100 and 150.
        PutVarLength(track, e.time - now);
        now = e.time;
        track += static_cast<char>(e.status);
        track += static_cast<char>(e.key);
        track += static_cast<char>(e.velocity);
    }
    // The end-of-track event, which MIDI requires as a track's last. It has to be in place before
    // the track's size is taken below.
    track += std::string("\x00\xff\x2f\x00", 4);
    bytes = "MThd";
    PutU32BE(bytes, 6);
    PutU16BE(bytes, 0);    // format 0
    PutU16BE(bytes, 1);    // one track
    PutU16BE(bytes, 500);  // ticks a quarter note
    bytes += "MTrk";
    PutU32BE(bytes, static_cast<std::uint32_t>(track.size()));
    bytes += track;
    return true;
}

// Milliseconds per frame of a motion (the motion format's documented rate).
constexpr double MS_PER_FRAME = 16;

// The label a motion of these joints carries: the model, and the part of the body when it
// moves only one ("ERS-7_Head").
std::string DesignLabel(const std::string& model, const std::vector<const MotionJoint*>& joints) {
    // Cuts the folder's slash, so "ers-7/" ends as "ERS-7". The model must not be empty, which
    // Motion checks first.
    std::string label = model.substr(0, model.size() - 1);
    for (char& c : label) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    // True when each joint's name begins with one of the prefixes. Head and mouth joints together
    // still give "_Head"; a head joint with a tail joint fits neither list and gets the plain
    // label. An empty list would count as a head motion, but Motion has a joint by the time it
    // asks.
    const auto only = [&](std::initializer_list<const char*> prefixes) {
        return std::all_of(joints.begin(), joints.end(), [&](const MotionJoint* joint) {
            return std::any_of(prefixes.begin(), prefixes.end(), [&](const char* prefix) {
                return std::string(joint->name).rfind(prefix, 0) == 0;
            });
        });
    };
    return only({"Head", "Mouth", "Ear"}) ? label + "_Head"
           : only({"Tail"})               ? label + "_Tail"
                                          : label;
}

bool Motion(const std::string& model, const std::string& name,
            const std::vector<Statement>& statements, std::string& bytes, std::string& error) {
    if (model.empty()) {
        error = "a motion belongs in a model's folder (ers-7/...), which says its joints";
        return false;
    }
    const std::span<const MotionJoint> table =
        model == "ers-7/" ? Ers7Joints() : OlderModelJoints();
    MtnMotion motion;
    motion.name = name;
    motion.creator = "Kennelco Pawpalio";
    // Grows in step with motion.joints: the joint at index j belongs to the locator at j and to
    // the number at j + 1 of a frame, as the frame's time comes first.
    std::vector<const MotionJoint*> joints;
    std::vector<double> v;
    for (const Statement& s : statements) {
        if (s.words[0] == "joints") {
            if (!joints.empty() || s.words.size() < 2) {
                return Fail(s, "one joints line, naming at least one joint", error);
            }
            for (std::size_t i = 1; i < s.words.size(); ++i) {
                const auto joint =
                    std::find_if(table.begin(), table.end(),
                                 [&](const MotionJoint& j) { return s.words[i] == j.name; });
                if (joint == table.end()) {
                    return Fail(s, s.words[i] + " is no joint of " + model, error);
                }
                joints.push_back(&*joint);
                motion.joints.push_back(joint->locator);
            }
        } else if (s.words[0] == "frame") {
            if (joints.empty()) {
                return Fail(s, "joints must come first", error);
            }
            // Numbers lets extra values through, so the size is compared too. With two joints,
            // "frame 160 10 -5" fits: a time and two angles.
            if (!Numbers(s, joints.size() + 1, v, error) || v.size() != joints.size() + 1) {
                return Fail(s, "frame MILLISECONDS and one angle per joint", error);
            }
            const bool first = motion.keyframes.empty();
            if (first ? v[0] != 0 : v[0] < MS_PER_FRAME || v[0] > 10000) {
                return Fail(s, "the first frame is at 0 ms, each later one 16 to 10000 ms after",
                            error);
            }
            MtnKeyframe frame;
            // Rounded to the nearest whole frame: 160 ms is 10 frames, 100 ms is 6.25 and becomes
            // 6. The 16 ms minimum gives every later keyframe at least one frame.
            frame.frames = static_cast<std::int32_t>(std::lround(v[0] / MS_PER_FRAME));
            for (std::size_t j = 0; j < joints.size(); ++j) {
                const MotionJoint& joint = *joints[j];
                // Limits are compared in degrees, before the angle is converted for the file. A
                // joint without a known range takes the angle as given.
                if (joint.rangeKnown && (v[j + 1] < joint.minimum || v[j + 1] > joint.maximum)) {
                    return Fail(s,
                                std::string(joint.name) + " moves from " +
                                    std::to_string(static_cast<int>(joint.minimum)) + " to " +
                                    std::to_string(static_cast<int>(joint.maximum)) + " degrees",
                                error);
                }
                frame.angles.push_back(Microradians(v[j + 1]));
            }
            motion.keyframes.push_back(std::move(frame));
        } else {
            return Fail(s, "expected joints or frame", error);
        }
    }
    if (motion.keyframes.size() < 2) {
        error = "a motion needs at least two frames";
        return false;
    }
    // Waits until all statements are read, since the label depends on the complete list of joints.
    motion.designLabel = DesignLabel(model, joints);
    const Bytes made = WriteMtn(motion);
    bytes.assign(made.begin(), made.end());
    return true;
}

}  // namespace

bool MakeFromRecipe(const std::string& model, const std::string& outputName,
                    const std::string& recipe, std::string& bytes, std::string& error) {
    // The extension starts after the last point, the stem ends at the first: "nod.slow.mtn" is an
    // mtn file with the motion name "nod". A name without a point has an empty extension and ends
    // in the error below.
    const auto point = outputName.rfind('.');
    const std::string extension = point == std::string::npos ? "" : outputName.substr(point + 1);
    const std::string stem = outputName.substr(0, outputName.find('.'));
    const auto statements = Statements(recipe);
    if (extension == "wav") {
        return Wave(statements, bytes, error);
    }
    if (extension == "led" || extension == "mid") {
        return Midi(statements, bytes, error);
    }
    if (extension == "mtn") {
        return Motion(model, stem, statements, bytes, error);
    }
    error = "no recipe makes ." + extension + " files (wav, led, mid, mtn)";
    return false;
}
