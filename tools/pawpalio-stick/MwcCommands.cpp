/*
 * Supplies the commands that copy a binary MWC file, print it as a text listing and build a binary
 * file from such a listing. DumpMwc and ReadListingLine are two halves of one format, so a change
 * to the words or their order in one needs the same change in the other. PackMwc collects the
 * lines in a Listing, checks the declared counts against what was listed and only then creates the
 * output. Load and the two functions that word a problem are shared helpers for reporting on the
 * standard error.
 */
#include <charconv>
#include <cstdio>
#include <sstream>

#include "formats/MwcFile.h"
#include "platform/FileUtils.h"
#include "tools/pawpalio-stick/StickCommand.h"

namespace {

// Reads one line of a listing as dump-mwc prints it: bare words and quoted texts.
class ListingLine {
  public:
    // Keeps a view, not a copy, so the text must outlive this object.
    explicit ListingLine(std::string_view text) : rest_(text) {}

    // Uses up the word even when it does not match, so a line cannot be tried again as something
    // else after a failure.
    bool Key(std::string_view key) { return Word() == key; }
    // The limit applies to the bytes after unquoting, so an escape such as \x00 counts as one byte
    // and not as four characters.
    bool Text(std::string& bytes, std::size_t maxLength) {
        SkipSpace();
        return Unquote(rest_, bytes) && bytes.size() <= maxLength;
    }
    // Tags have a fixed size, so a shorter text is refused rather than padded. The tag is left
    // untouched on failure.
    bool Tag(std::array<char, 4>& tag) {
        std::string bytes;
        if (!Text(bytes, 4) || bytes.size() != 4) {
            return false;
        }
        std::copy(bytes.begin(), bytes.end(), tag.begin());
        return true;
    }
    // The type of the field sets the range: from_chars refuses a value that does not fit, and a
    // minus sign for an unsigned field. The whole word has to be used up, so "12x" fails although
    // 12 could be read from it.
    template <typename Number>
    bool Decimal(Number& value) {
        const std::string_view word = Word();
        const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
        return error == std::errc() && end == word.data() + word.size() && !word.empty();
    }
    bool Hex(std::uint32_t& value) {
        const std::string_view word = Word();
        // Three to ten characters means 0x and one to eight digits, which fits 32 bits. The prefix
        // is skipped below because from_chars does not accept it.
        if (word.size() < 3 || word.size() > 10 || word.substr(0, 2) != "0x") {
            return false;
        }
        const auto [end, error] =
            std::from_chars(word.data() + 2, word.data() + word.size(), value, 16);
        return error == std::errc() && end == word.data() + word.size();
    }
    // Blanks at the end are allowed, including the \r that std::getline leaves on a line ending in
    // \r\n; anything else makes the line wrong.
    bool AtEnd() {
        SkipSpace();
        return rest_.empty();
    }

  private:
    void SkipSpace() {
        while (!rest_.empty() &&
               (rest_.front() == ' ' || rest_.front() == '\t' || rest_.front() == '\r')) {
            rest_.remove_prefix(1);
        }
    }
    // Takes everything up to the next blank, or the whole rest when there is none. At the end of
    // the line it returns an empty word, which Key, Decimal and Hex then refuse.
    std::string_view Word() {
        SkipSpace();
        const std::string_view word = rest_.substr(0, rest_.find_first_of(" \t\r"));
        rest_.remove_prefix(word.size());
        return word;
    }

    std::string_view rest_;
};

// What a listing declares and what follows it.
struct Listing {
    MwcHeader header;
    std::vector<MwcChunk> chunks;
    // Runs parallel to chunks: entry i belongs to chunk i, and both grow together in
    // ReadListingLine. It is kept apart because a chunk's own count comes from the records it
    // holds.
    std::vector<std::uint32_t> declaredRecords;  // per chunk
    bool hasHeader = false;
};

// Reads one line into the listing; false with `problem` when the line is wrong.
bool ReadListingLine(std::string_view text, Listing& listing, std::string& problem) {
    ListingLine line(text);
    // Needs a line with something other than blanks, because substr throws when find_first_not_of
    // finds nothing; PackMwc skips empty lines before calling. This view only picks the kind of
    // line, and the reading itself starts again from the beginning through the ListingLine.
    const std::string_view first = text.substr(text.find_first_not_of(" \t"));
    if (first.substr(0, 7) == "header ") {
        MwcHeader& h = listing.header;
        // The tests run from left to right and each one moves the reader on, so their order is the
        // order of the words. The first condition refuses a second header before it can overwrite
        // the first.
        if (listing.hasHeader || !line.Key("header") || !line.Key("magic") || !line.Tag(h.magic) ||
            h.magic != MakeTag("MWCM") || !line.Key("kept") || !line.Hex(h.keptValue) ||
            !line.Key("chunks") || !line.Decimal(h.chunkCount) || !line.Key("records") ||
            !line.Decimal(h.recordTotal) || !line.AtEnd()) {
            problem =
                "expected one first line: header magic \"MWCM\" kept 0x... chunks N records N";
            return false;
        }
        // Set only after the whole line was accepted, since a failed line may have filled some of
        // the fields.
        listing.hasHeader = true;
        return true;
    }
    if (!listing.hasHeader) {
        problem = "the header must come first";
        return false;
    }
    if (first.substr(0, 6) == "chunk ") {
        MwcChunk chunk;
        std::uint32_t records = 0;
        if (!line.Key("chunk") || !line.Decimal(chunk.mcid) || !line.Key("records") ||
            !line.Decimal(records) || !line.AtEnd()) {
            problem = "expected: chunk MCID records COUNT";
            return false;
        }
        // The chunk starts without records; the record lines that follow fill it.
        listing.chunks.push_back(chunk);
        listing.declaredRecords.push_back(records);
        return true;
    }
    MwcRecord r;
    // Whatever is neither a header nor a chunk has to be a record, so an unknown word ends up with
    // this message too. The test for an empty list also protects the back() below.
    if (listing.chunks.empty() || !line.Key("record") || !line.Tag(r.tag) || !line.Key("agent") ||
        !line.Hex(r.agentCode) || !line.Key("int1") || !line.Decimal(r.int1) || !line.Key("hex1") ||
        !line.Hex(r.hex1) || !line.Key("hex2") || !line.Hex(r.hex2) || !line.Key("int2") ||
        !line.Decimal(r.int2) || !line.Key("int3") || !line.Decimal(r.int3) || !line.Key("name") ||
        !line.Text(r.name, MwcRecord::MAX_NAME) || !line.AtEnd()) {
        problem =
            "expected, after a chunk: record TAG agent 0x... int1 N hex1 0x... hex2 0x... int2 N "
            "int3 N name TEXT (texts quoted, a name of at most 255 bytes)";
        return false;
    }
    // A record carries no MCID and belongs to the latest chunk, so the order of the lines is part
    // of the listing's meaning.
    listing.chunks.back().records.push_back(r);
    return true;
}

// The listing's counts agree with what it lists, or `problem` says where not.
bool CountsAgree(const Listing& listing, std::string& problem) {
    // 64 bits wide, so that a sum of many counts cannot wrap around and match the 32-bit total by
    // chance.
    std::uint64_t total = 0;
    for (std::size_t i = 0; i < listing.chunks.size(); ++i) {
        const MwcChunk& chunk = listing.chunks[i];
        total += chunk.recordCount();
        // Checked before the header's totals, so a record left out by mistake is reported with the
        // chunk it belongs to.
        if (chunk.recordCount() != listing.declaredRecords[i]) {
            problem = "chunk " + std::to_string(chunk.mcid) + " declares " +
                      std::to_string(listing.declaredRecords[i]) + " records and lists " +
                      std::to_string(chunk.recordCount());
            return false;
        }
    }
    if (listing.chunks.size() != listing.header.chunkCount || total != listing.header.recordTotal) {
        problem = "the header declares " + std::to_string(listing.header.chunkCount) +
                  " chunks and " + std::to_string(listing.header.recordTotal) +
                  " records; the listing has " + std::to_string(listing.chunks.size()) + " and " +
                  std::to_string(total);
        return false;
    }
    return true;
}

// Words for a load result other than 0; whatever is not 1 or 2 is described as memory exhausted.
const char* LoadProblem(int result) {
    switch (result) {
        case 1:
            return "cannot be opened";
        case 2:
            return "the data is short or malformed";
        default:
            return "memory exhausted";
    }
}

const char* SaveProblem(int result) {
    switch (result) {
        case 1:
            return "cannot be created";
        case 2:
            return "a write came up short";
        default:
            return "nothing has been loaded";
    }
}

// Reports a failure with the number of chunks that were read completely, which shows how far into
// the file the problem lies. The result is passed on because copy-mwc and dump-mwc use it as their
// exit status.
int Load(CMwcFile& file, const std::string& path) {
    const int result = file.LoadMwcFile(path);
    if (result != 0) {
        std::fprintf(stderr, "%s: %s (result %d, after %zu complete chunks)\n", path.c_str(),
                     LoadProblem(result), result, file.chunks().size());
    }
    return result;
}

int CopyMwc(const std::vector<std::string>& arguments) {
    CMwcFile file;
    const int loaded = Load(file, arguments[0]);
    if (loaded != 0) {
        return loaded;
    }
    // The statuses 1 and 2 can come from the load or from the save; the message on the standard
    // error tells which.
    const int saved = file.SaveMwcFile(arguments[1]);
    if (saved != 0) {
        std::fprintf(stderr, "%s: %s (result %d)\n", arguments[1].c_str(), SaveProblem(saved),
                     saved);
    }
    return saved;
}

int DumpMwc(const std::vector<std::string>& arguments) {
    CMwcFile file;
    const int loaded = Load(file, arguments[0]);
    if (loaded != 0) {
        return loaded;
    }
    const auto& header = file.header();
    // The magic is four characters without a terminating zero, so it is passed with its length.
    // The counts here are those read from the header, while a chunk line below prints the chunk's
    // own count.
    std::printf("header magic %s kept %s chunks %u records %u\n",
                Quoted({header.magic.data(), header.magic.size()}).c_str(),
                Hex32(header.keptValue).c_str(), header.chunkCount, header.recordTotal);
    for (const auto& chunk : file.chunks()) {
        std::printf("chunk %u records %u\n", chunk.mcid, chunk.recordCount());
        for (const auto& r : chunk.records) {
            // The words and their order are what ReadListingLine expects. The two spaces in front
            // are for the reader's eye and are skipped when the listing is packed.
            std::printf("  record %s agent %s int1 %d hex1 %s hex2 %s int2 %u int3 %u name %s\n",
                        Quoted({r.tag.data(), r.tag.size()}).c_str(), Hex32(r.agentCode).c_str(),
                        r.int1, Hex32(r.hex1).c_str(), Hex32(r.hex2).c_str(), r.int2, r.int3,
                        Quoted(r.name).c_str());
        }
    }
    return 0;
}

int PackMwc(const std::vector<std::string>& arguments) {
    const std::string& path = arguments[0];
    std::string text;
    if (ReadWholeFile(path, text) != 0) {
        std::fprintf(stderr, "%s: cannot be read\n", path.c_str());
        return 1;
    }
    Listing listing;
    std::string problem;
    std::istringstream lines(text);
    std::string line;
    // Counts empty and comment lines too, so the number in a message is the one an editor shows.
    for (int number = 1; std::getline(lines, line); ++number) {
        const std::size_t start = line.find_first_not_of(" \t\r");
        if (start == std::string::npos || line[start] == '#') {
            continue;
        }
        if (!ReadListingLine(line, listing, problem)) {
            std::fprintf(stderr, "%s:%d: %s\n", path.c_str(), number, problem.c_str());
            return 2;
        }
    }
    // A wrong line has already ended the function, so this is reached without a header only when
    // the listing holds nothing but empty lines and comments.
    if (!listing.hasHeader) {
        problem = "no header line";
    }
    // The counts are compared only when there is a header to compare them with. CountsAgree fills
    // the problem that is printed here.
    if (!problem.empty() || !CountsAgree(listing, problem)) {
        std::fprintf(stderr, "%s: %s\n", path.c_str(), problem.c_str());
        return 2;
    }
    // A file starts from a header that was read, as the program's files start from a base.
    Bytes header;
    // Builds a header in memory from the magic, the kept value and eight zero bytes in place of
    // the two counts. The listing's own counts are not copied, as they served only for the check
    // above. The writer fills the header bytes, so it has to finish before they are loaded.
    ByteWriter writer(header);
    writer.WriteTag(listing.header.magic);
    writer.WriteU32(listing.header.keptValue);
    writer.WriteZeros(8);
    CMwcFile file;
    file.LoadMwcBytes(header);
    for (const MwcChunk& chunk : listing.chunks) {
        file.AddChunk(chunk);
    }
    // The output is first touched here, so a wrong listing leaves an existing file as it was.
    const int saved = file.SaveMwcFile(arguments[1]);
    if (saved != 0) {
        std::fprintf(stderr, "%s: %s (result %d)\n", arguments[1].c_str(), SaveProblem(saved),
                     saved);
        // Returns 1 for every save problem instead of passing the result on, because 2 means a
        // wrong listing in this command.
        return 1;
    }
    return 0;
}

}  // namespace

// The statuses named in these texts are returned directly by the functions: copy-mwc and dump-mwc
// pass on the results of CMwcFile, while pack-mwc has its own 0, 1 and 2.
std::vector<StickCommand> MwcCommands() {
    return {
        {"copy-mwc", "IN OUT", 2, 2,
         "Loads a binary MWC file and saves it again (chunk count and record total\n"
         "recomputed). Exits with the first non-zero result: of the load (1 cannot be\n"
         "opened, 2 short or malformed, 4 memory exhausted), else of the save (1 cannot\n"
         "be created, 2 a write came up short).",
         CopyMwc},
        {"dump-mwc", "FILE", 1, 1,
         "Lists a binary MWC file: the header as read, then per chunk\n"
         "  header magic MAGIC kept VALUE chunks COUNT records TOTAL\n"
         "  chunk MCID records COUNT\n"
         "    record TAG agent CODE int1 N hex1 X hex2 X int2 N int3 N name NAME\n"
         "with texts quoted (\\xNN for other bytes). Exits with the load's result.",
         DumpMwc},
        {"pack-mwc", "TEXT OUT", 2, 2,
         "Writes the binary MWC file that a listing describes, as dump-mwc prints it:\n"
         "the header line first, each chunk line followed by its record lines; empty lines\n"
         "and lines starting with # are skipped. The header's chunk count and record total\n"
         "and each chunk's record count must agree with the lines that follow. Exits 0 when\n"
         "OUT was written, 1 when TEXT cannot be read or OUT cannot be written, 2 when the\n"
         "listing is wrong (the line and what was expected are printed).",
         PackMwc},
    };
}
