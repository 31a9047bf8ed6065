/*
 * Builds a small imitation of a robot's memory stick on disk for one of two models. Items() holds
 * the contents of the MWC file, MwcBytes() turns them into the binary form, and Write() puts that
 * file into the folder tree next to made-up configuration and system files. The model decides
 * paths, items and which files are gzipped. The MCIDs named in the configuration texts of Write()
 * have to agree with Items().
 */
#include "tests/support/RuntimeImage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "tests/support/SystemGzip.h"

namespace {

// Writes the lowest byte first, whatever the byte order of the machine: 2001 (0x7D1) becomes D1 07
// 00 00.
void PutU32(QByteArray& out, std::uint32_t v) {
    for (int shift = 0; shift < 32; shift += 8) {
        out.append(static_cast<char>((v >> shift) & 0xff));
    }
}

// One record: "CMAC", the agent, int1 = 1 (play once), hex1, hex2, int2, int3 zero, the name.
QByteArray Record(std::uint32_t agent, const QByteArray& name) {
    QByteArray out = "CMAC";
    PutU32(out, agent);
    PutU32(out, 1);
    PutU32(out, 0);
    PutU32(out, 0);
    out.append(4, '\0');
    // The length takes a single byte, so a name may have at most 255 bytes. With 25 bytes ahead of
    // the name, "h_sit#sit_null" (14 bytes) makes a record of 39 bytes.
    out.append(static_cast<char>(name.size()));
    return out + name;
}

constexpr std::uint32_t WHOLE_BODY = 0x1010;
constexpr std::uint32_t HEAD = 0x1030;
constexpr std::uint32_t LEGS = 0x1040;
constexpr std::uint32_t SOUND = 0x2010;
constexpr std::uint32_t FACE_LIGHT = 0x3030;
constexpr std::uint32_t MODE_LIGHT = 0x3000;

}  // namespace

// A linear congruential generator whose unsigned arithmetic wraps at 32 bits, so a seed gives the
// same bytes on every platform and a shorter size gives a prefix of a longer one.
QByteArray Scrambled(int size, std::uint32_t seed) {
    QByteArray bytes(size, '\0');
    for (char& c : bytes) {
        seed = seed * 1103515245u + 12345u;
        // Keeps bits 23 to 30 of the state, as the low bits of such a generator repeat after short
        // periods. Seed 7 gives the state 3429651764, shifted 408, so the first byte is 152
        // (0x98).
        c = static_cast<char>(seed >> 23);
    }
    return bytes;
}

// Write() refers to these MCIDs in SYSTEM.CFG and ACTION.AMS: 2000, 2001, 2002 and 106 for the
// ERS-7, 270, 271, 272 and 100 for the ERS-210. Change them in both places.
std::vector<RuntimeImage::Item> RuntimeImage::Items() const {
    if (model == Model::Ers210) {
        // Sit, stand and lie are single whole-body records; 100 is an LED item.
        return {{271, {{WHOLE_BODY, "a_stand#stand_null"}}},
                {100, {{MODE_LIGHT, "l_clear"}}},
                {270, {{WHOLE_BODY, "a_sit#sit_null"}}},
                {272, {{WHOLE_BODY, "a_lie#lie_null"}}},
                {273, {{WHOLE_BODY, "a_pstation#pstation_null"}}},
                {24000, {{SOUND, "s_last"}}}};
    }
    // Stand, sit and lie are head and legs records each; no item 100.
    return {{2001, {{HEAD, "h_sit#sit_null"}, {LEGS, "l_sit#sit_null"}}},
            {2000, {{HEAD, "h_stand#stand_null"}, {LEGS, "l_stand#stand_null"}}},
            {2002, {{HEAD, "h_lie#lie_null"}, {LEGS, "l_lie#lie_null"}}},
            {106, {{SOUND, "s_error1"}, {FACE_LIGHT, "f_error1"}}},
            {2750, {{HEAD, "h_greet"}, {SOUND, "s_greet"}}},
            {2471, {{SOUND, "s_angry"}, {FACE_LIGHT, "f_angry"}}},
            {20311, {{WHOLE_BODY, "a_last"}}}};
}

QByteArray RuntimeImage::MwcBytes() const {
    const std::vector<Item> items = Items();
    // Collected apart from the header, because the header holds the total number of records, known
    // only after all items have been gone through.
    QByteArray chunks;
    std::uint32_t records = 0;
    for (const Item& item : items) {
        // Each item is its tag, its MCID and its record count, followed directly by the records.
        // Item 20311 with the one record "a_last" takes 12 + 31 = 43 bytes.
        chunks += "MCID";
        PutU32(chunks, item.mcid);
        PutU32(chunks, static_cast<std::uint32_t>(item.records.size()));
        for (const auto& [agent, name] : item.records) {
            chunks += Record(agent, name);
        }
        records += static_cast<std::uint32_t>(item.records.size());
    }
    // A 16-byte header: tag, the number 1, item count, record count. The ERS-7 image has 7 items
    // and 13 records, the ERS-210 image 6 and 6.
    QByteArray out = "MWCM";
    PutU32(out, 1);
    PutU32(out, static_cast<std::uint32_t>(items.size()));
    PutU32(out, records);
    return out + chunks;
}

QString RuntimeImage::MwcPath() const {
    return model == Model::Ers7 ? "OPEN-R/MW/CONF/ERS-7.MWC" : "OPEN-R/MW/CONF/ERS-210.MWC";
}

QString RuntimeImage::OwnerPath() const {
    return model == Model::Ers7 ? "OPEN-R/APP/DATA/P/OWNER.TXT"
                                : "OPEN-R/SYSTEM/CONF/WLAN/OWNER.TXT";
}

// Files already in the folder stay unless the image has one at the same path, which is then
// overwritten.
QStringList RuntimeImage::Write(const QString& folder) const {
    const bool ers7 = model == Model::Ers7;
    // (path, bytes, gzip-compressed)
    struct File {
        QString path;
        QByteArray bytes;
        bool packed;
    };
    // The bytes are given uncompressed here; packed ones are gzipped only when written below.
    std::vector<File> files = {
        // The ERS-7's MWC file is compressed, the ERS-210's is not.
        {MwcPath(), MwcBytes(), ers7},
        {"OPEN-R/MW/CONF/CONNECT.CFG", "connections of the runtime's objects\r\n", false},
        {"OPEN-R/MW/CONF/POSTURE.CFG", "postures\r\n", true},
        {"OPEN-R/APP/CONF/CNTVER.OIF", "version\r\n", true},
        {"OPEN-R/MW/DATA/E/SYSLED.ODA", Scrambled(4096, 11), false},
        {"OPEN-R/MW/OBJS/OBJECT1.BIN", Scrambled(8192, 12), false},
        {"OPEN-R/SYSTEM/OBJS/OBJECT2.BIN", Scrambled(8192, 13), false},
        {"OPEN-R/SYSTEM/CONF/TIMBRE.DAT", "timbre\r\n", true},
        // The robot's configuration: initial, recovery and change postures, and the named
        // actions with their MWC items.
        {"OPEN-R/APP/PC/AMS/SYSTEM.CFG",
         ers7 ? "P 2002 initial pose\r\nQ 2000 recover pose\r\nA 2002 change pose\r\n"
                "* 1 ignore continuous delimiters\r\n"
              : "P 272 initial pose\r\nQ 271 recover pose\r\n* 1 ignore continuous delimiters\r\n",
         false},
        {"OPEN-R/APP/PC/AMS/ACTION.AMS",
         ers7 ? "SIT\t2001\t0\tsit down\r\nSTAND\t2000\t0\tstand up\r\nLIE\t2002\t0\tlie down\r\n"
                "SMESS.ERROR.ERROR1\t106\t0\terror\r\n"
                "CLIFF_DETECT_ON\t0xFFF01200\t0\tcliff detection on\r\n"
              : "SIT\t270\t0\tsit down\r\nSTAND\t271\t0\tstand up\r\nLIE\t272\t0\tlie down\r\n"
                "SMESS.MODE.CLEAR\t100\t0\tclear\r\n",
         false},
    };
    if (ers7) {
        files.push_back({"OPEN-R/MW/DATA/P/BOOT16.WAV", "RIFF boot sound", true});
        files.push_back({"OPEN-R/SYSTEM/CONF/SAMPLE/WLANCONF.TXT", "HOSTNAME=AIBO\r\n", false});
        files.push_back({"OPEN-R/APP/PC/AIBO.XML", "<root/>\r\n", false});
    } else {
        files.push_back({"OPEN-R/MW/DATA/P/BOOT.WAV", "RIFF boot sound", true});
        files.push_back({"OPEN-R/SYSTEM/CONF/WLAN/HTML/WLANDFLT.TXT", "HOSTNAME=AIBO\r\n", false});
    }
    if (withOwnerFile) {
        files.push_back({OwnerPath(), "OWNER=aibo\r\nOWNER_PASSWORD=aibo\r\n", false});
    }
    if (withNoAuth) {
        // An empty file is enough to pass the check below, as 0 bytes written equal a size of 0.
        files.push_back({"OPEN-R/APP/PC/AMS/NOAUTH.CFG", "", false});
    }
    QStringList written;
    for (const File& file : files) {
        const QString path = folder + "/" + file.path;
        // QFile creates no folders, so the parent has to exist first. mkpath() also succeeds when
        // it is there already.
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile out(path);
        const QByteArray bytes =
            file.packed ? Gzipped(file.bytes, QFileInfo(file.path).fileName()) : file.bytes;
        // Compares with the size after compression. qFatal() ends the test program, so a caller
        // that gets the list back has every file in it.
        if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size()) {
            qFatal("cannot write %s", qPrintable(path));
        }
        written << file.path;
    }
    return written;
}
