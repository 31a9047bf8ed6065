// What reading and extracting emoticon packages costs, one measurement per run, for
// bench/compare to interleave:
//
//   bench_packages make FOLDER [COUNT]   COUNT small packages (default 200) in FOLDER
//   bench_packages make-big FOLDER MIB   one package of about MIB MiB in FOLDER
//   bench_packages scan FOLDER           the package store's scan of the folder
//   bench_packages floor FOLDER          each ZIP's directory and trigger.txt, nothing else
//   bench_packages unzip FOLDER DEST     UnzipAll of every package into DEST/NAME/
//   bench_packages extract FOLDER DEST   the same with libarchive alone, in this one process:
//                                        its own safe options, none of UnzipAll's checks
//
// The measuring commands print the milliseconds they took (and what they found on stderr).

#include <archive.h>
#include <archive_entry.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>

#include "emoticons/EmoticonStore.h"
#include "platform/FilePattern.h"
#include "platform/Zip.h"
#include "tests/support/ZipBuilder.h"

namespace {

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

std::string Folder(const char* given) {
    std::string folder = given;
    return folder.back() == '/' ? folder : folder + "/";
}

// Bytes that compress about as well as recorded sound and motion data do.
std::string Data(std::mt19937& random, std::size_t size) {
    std::string data(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        data[i] = static_cast<char>(i % 4 == 0 ? random() : i / 64);
    }
    return data;
}

// A package as the shipped ones are: a trigger and, per model, its MWC.CFG, a default
// mark and a sound, a motion and an LED file, named after the package's number so that
// many of them compose onto one Memory Stick.
std::string SmallPackage(std::mt19937& random, int number) {
    char id[16];
    std::snprintf(id, sizeof id, "%05d", number);
    const std::string motion = std::string("t") + id;
    const std::string light = std::string("f") + id;
    const std::string sound = std::string("s") + id;
    ZipBuilder zip;
    zip.file("trigger.txt", "*trigger " + std::to_string(number) + "*\r\n");
    for (const EmoticonModel& model : EMOTICON_MODELS) {
        const std::string folder = model.folder;
        zip.file(folder + "mwc.cfg", "#MWC 1.0\r\n1 3\r\n26500 3\r\nCMAGENTTAILPERFORMER " +
                                         motion + " 1 0 0x0 0x0 0\r\nCMAGENTFACELIGHT " + light +
                                         " 1 0 0x0 0x0 0\r\nCMAGENTSOUNDPERFORMER " + sound +
                                         " 1 0 0x0 0x0 0\r\n");
        zip.file(folder + "default.txt", "");
        zip.file(folder + "oda/audio/" + sound + ".wav", Data(random, 24000));
        zip.file(folder + "oda/motion/" + motion + ".mtn", Data(random, 3000));
        zip.file(folder + "oda/led/" + light + ".led", Data(random, 600));
    }
    return zip.bytes();
}

bool Write(const std::string& path, const std::string& bytes) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return false;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && written;
}

int Make(const std::string& folder, int count) {
    std::filesystem::create_directories(folder);
    std::mt19937 random(7);
    for (int i = 0; i < count; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "emoticon%03d.zip", i);
        if (!Write(folder + name, SmallPackage(random, i))) {
            return 1;
        }
    }
    return 0;
}

int MakeBig(const std::string& folder, int mib) {
    std::filesystem::create_directories(folder);
    std::mt19937 random(7);
    ZipBuilder zip;
    zip.file("trigger.txt", "*big*");
    for (int i = 0; i < mib; ++i) {
        zip.file("ers-7/oda/audio/part" + std::to_string(i) + ".wav", Data(random, 1 << 20));
    }
    return Write(folder + "big.zip", zip.bytes()) ? 0 : 1;
}

// Each archive's directory and its trigger.txt with libarchive, as little as a scan can do.
int Floor(const std::string& folder) {
    std::size_t triggers = 0;
    for (const std::string& name : ListFolder(folder, "*.zip")) {
        archive* a = archive_read_new();
        archive_read_support_format_zip_seekable(a);
        if (archive_read_open_filename(a, (folder + name).c_str(), 64 * 1024) == ARCHIVE_OK) {
            archive_entry* entry = nullptr;
            while (archive_read_next_header(a, &entry) == ARCHIVE_OK) {
                if (std::strcmp(archive_entry_pathname(entry), "trigger.txt") == 0) {
                    char buffer[4096];
                    while (archive_read_data(a, buffer, sizeof buffer) > 0) {
                    }
                    ++triggers;
                }
            }
        }
        archive_read_free(a);
    }
    return static_cast<int>(triggers);
}

// Every package extracted into DEST/NAME/ by libarchive, as little as an extraction with
// the same library and the same options can do.
int Extract(const std::string& folder, const std::string& destination) {
    int extracted = 0;
    for (const std::string& name : ListFolder(folder, "*.zip")) {
        archive* in = archive_read_new();
        archive_read_support_format_zip_seekable(in);
        archive* out = archive_write_disk_new();
        archive_write_disk_set_options(
            out, ARCHIVE_EXTRACT_SECURE_NODOTDOT | ARCHIVE_EXTRACT_SECURE_SYMLINKS);
        bool whole =
            archive_read_open_filename(in, (folder + name).c_str(), 64 * 1024) == ARCHIVE_OK;
        archive_entry* entry = nullptr;
        int status = ARCHIVE_OK;
        while (whole && (status = archive_read_next_header(in, &entry)) == ARCHIVE_OK) {
            const std::string path = destination + name + "/" + archive_entry_pathname(entry);
            archive_entry_set_pathname(entry, path.c_str());
            whole = archive_write_header(out, entry) == ARCHIVE_OK;
            const void* block = nullptr;
            size_t size = 0;
            la_int64_t offset = 0;
            while (whole &&
                   (status = archive_read_data_block(in, &block, &size, &offset)) == ARCHIVE_OK) {
                whole = archive_write_data_block(out, block, size, offset) >= 0;
            }
            whole = whole && status == ARCHIVE_EOF && archive_write_finish_entry(out) == ARCHIVE_OK;
        }
        extracted += whole && status == ARCHIVE_EOF ? 1 : 0;
        archive_write_free(out);
        archive_read_free(in);
    }
    return extracted;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fputs("usage: bench_packages make|make-big|scan|floor|unzip|extract FOLDER [...]\n",
                   stderr);
        return 64;
    }
    const std::string command = argv[1];
    const std::string folder = Folder(argv[2]);
    if (command == "make") {
        return Make(folder, argc > 3 ? std::atoi(argv[3]) : 200);
    }
    if (command == "make-big") {
        return MakeBig(folder, argc > 3 ? std::atoi(argv[3]) : 100);
    }
    const Clock::time_point start = Clock::now();
    std::size_t found = 0;
    if (command == "scan") {
        EmoticonStore store;
        store.ScanFolder(folder);
        found = store.packages.size();
    } else if (command == "floor") {
        found = static_cast<std::size_t>(Floor(folder));
    } else if (command == "extract" && argc > 3) {
        found = static_cast<std::size_t>(Extract(folder, Folder(argv[3])));
    } else if (command == "unzip" && argc > 3) {
        const std::string destination = Folder(argv[3]);
        for (const std::string& name : ListFolder(folder, "*.zip")) {
            found += UnzipAll(folder + name, destination + name + "/") == UNZIP_OK ? 1 : 0;
        }
    } else {
        std::fprintf(stderr, "bench_packages: unknown command %s\n", command.c_str());
        return 64;
    }
    std::printf("%.2f\n", MsSince(start));
    std::fprintf(stderr, "%zu packages\n", found);
    return 0;
}
