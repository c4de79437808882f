// peilwerk_eval: evaluates a recorded sensor session offline and prints, for
// every recorded block, the lines Peilwerk logs for that block, in UTF-8.
// See tools/sensor_sim/README.md for the recording and README.md for use.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "signal/displacement.h"
#include "common/line_loss_text.h"
#include "tools/peilwerk_eval/block_lines.h"
#include "tools/peilwerk_eval/output_file.h"
#include "tools/sensor_sim/file_access.h"
#include "tools/sensor_sim/recording.h"

namespace {

struct Options {
    bool window = false;
    bool decimalComma = false;
    std::string reference;
    std::string csv;
    std::string results;
    std::string displacement;
    std::string carrier;
    double carrierGhz = kDefaultCarrierGhz;
    std::string recording;
};

void usage(std::FILE* to) {
    std::fputs(
        "usage: peilwerk_eval [--window] [--reference FILE] [--csv OUT] [--results OUT]\n"
        "                     [--displacement OUT [--carrier GHZ]] [--decimal-comma]\n"
        "                     RECORDING\n"
        "  A recording of Peilwerk's own (version 2 or 3) is evaluated as it was measured:\n"
        "  its reference, check boxes and windows come from the file; these options\n"
        "  override them, and say so on standard error.\n"
        "  --window          evaluate with \"Fenstern\" checked\n"
        "  --reference FILE  subtract this reference (the stored form of \"subsignal\")\n"
        "  --csv OUT         the recorded blocks as CSV: block,sample,I,Q\n"
        "  --results OUT     one CSV row per block: block,time_us, the four values and\n"
        "                    the check boxes remember,subtract,window (0 or 1)\n"
        "  --displacement OUT  the target's movement in mm since the first evaluated\n"
        "                    block, unwrapped from each range's phase, as Peilwerk plots\n"
        "                    it: t_s,mitte_mm,ende_mm, empty where the trace breaks\n"
        "  --carrier GHZ     the sensor's carrier, 1 to 300 GHz (default 24.125)\n"
        "  --decimal-comma   the CSV files for German spreadsheets: fields parted\n"
        "                    by \";\", numbers with a decimal comma\n"
        "  --help            this text\n",
        to);
}

// Asked for, the usage is the answer, not a mistake.
bool helpAsked(int argc, char** argv) {
    for (int k = 1; k < argc; ++k) {
        if (std::strcmp(argv[k], "--help") == 0 || std::strcmp(argv[k], "-h") == 0)
            return true;
    }
    return false;
}

bool parseArgs(int argc, char** argv, Options& options) {
    for (int k = 1; k < argc; ++k) {
        std::string arg = argv[k];
        std::string* value = nullptr;
        if (arg == "--window")
            options.window = true;
        else if (arg == "--decimal-comma")
            options.decimalComma = true;
        else if (arg == "--reference")
            value = &options.reference;
        else if (arg == "--csv")
            value = &options.csv;
        else if (arg == "--results")
            value = &options.results;
        else if (arg == "--displacement")
            value = &options.displacement;
        else if (arg == "--carrier")
            value = &options.carrier;
        else if (arg.size() > 1 && arg[0] == '-')
            return false;
        else if (options.recording.empty())
            options.recording = arg;
        else
            return false;
        if (value) {
            if (k + 1 >= argc)
                return false;
            *value = argv[++k];
        }
    }
    return !options.recording.empty();
}

// The carrier as the dialog takes it; only with the output it conditions.
bool checkCarrier(Options& options) {
    if (options.carrier.empty())
        return true;
    if (options.displacement.empty()) {
        std::fputs("peilwerk_eval: --carrier goes with --displacement\n", stderr);
        return false;
    }
    if (!parseCarrierText(options.carrier.c_str(), &options.carrierGhz) ||
        !carrierAccepted(options.carrierGhz)) {
        std::fprintf(stderr, "peilwerk_eval: --carrier %s: not a frequency of 1 to 300 GHz\n",
                     options.carrier.c_str());
        return false;
    }
    return true;
}

// The program's narrow texts are Windows-1252; the umlauts and the degree
// sign lie in its Latin-1 part, the rest of 0x80-0x9F is mapped as well.
std::string utf8FromWindows1252(const std::string& text) {
    static const uint16_t k80To9F[32] = {
        0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};
    std::string out;
    for (unsigned char c : text) {
        unsigned code = c >= 0x80 && c < 0xA0 ? k80To9F[c - 0x80] : c;
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }
    return out;
}

// The largest stored reference, 1024 samples of two bytes.
constexpr size_t kLargestReference = 2048;

// A reference is read only from a regular file, and only when its size is
// one a stored reference has.
bool readReference(const std::string& path, ComplexArray& reference) {
    const int fd = openFile(path, O_RDONLY | kOpenBinary | kOpenCloseOnExec | kOpenNonBlocking);
    struct stat st;
    const char* refusal = nullptr;
    if (fd < 0 || fstat(fd, &st) != 0)
        refusal = std::strerror(errno);
    else if (S_ISDIR(st.st_mode))
        refusal = "is a directory";
    else if (!S_ISREG(st.st_mode))
        refusal = "is not a regular file";
    std::vector<int8_t> bytes;
    if (!refusal && static_cast<uint64_t>(st.st_size) <= kLargestReference) {
        bytes.resize(static_cast<size_t>(st.st_size));
        if (::read(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
            refusal = "read error";
    }
    if (fd >= 0)
        close(fd);
    if (refusal) {
        std::fprintf(stderr, "peilwerk_eval: %s: %s\n", path.c_str(), refusal);
        return false;
    }
    if (static_cast<uint64_t>(st.st_size) > kLargestReference ||
        !decodeStoredReference(bytes.data(), bytes.size(), reference)) {
        std::fprintf(stderr,
                     "peilwerk_eval: %s: %llu bytes are no stored reference (64, 128, 256, "
                     "512, 1024 or 2048 bytes)\n",
                     path.c_str(), static_cast<unsigned long long>(st.st_size));
        return false;
    }
    return true;
}

// No output may name an input or the other output: the recording would be
// overwritten, or one output written over the other.
bool outputsAreTheirOwn(const Options& options) {
    struct Named {
        const char* what;
        const std::string& path;
    };
    const Named inputs[] = {{"the recording", options.recording},
                            {"the reference", options.reference}};
    const Named outputs[] = {{"--csv", options.csv},
                             {"--results", options.results},
                             {"--displacement", options.displacement}};
    for (const Named& out : outputs) {
        if (out.path.empty())
            continue;
        for (const Named& in : inputs) {
            if (!in.path.empty() && sameFile(out.path, in.path)) {
                std::fprintf(stderr, "peilwerk_eval: %s %s is %s\n", out.what, out.path.c_str(),
                             in.what);
                return false;
            }
        }
    }
    for (size_t a = 0; a < 3; ++a) {
        for (size_t b = a + 1; b < 3; ++b) {
            if (!outputs[a].path.empty() && !outputs[b].path.empty() &&
                sameFile(outputs[a].path, outputs[b].path)) {
                std::fprintf(stderr, "peilwerk_eval: %s and %s both name %s\n", outputs[a].what,
                             outputs[b].what, outputs[a].path.c_str());
                return false;
            }
        }
    }
    return true;
}

// How the CSV files part their fields and write their fractions: "," and
// "." by default, ";" and "," for a spreadsheet that reads the decimal
// comma (German settings), where "," would part every number in two.
struct CsvStyle {
    char separator = ',';
    char decimal = '.';
};

// A header row, given with commas.
void writeHeader(std::FILE* csv, std::string names, const CsvStyle& style) {
    for (char& c : names)
        c = c == ',' ? style.separator : c;
    std::fputs(names.c_str(), csv);
}

void writeSamples(std::FILE* csv,
                  size_t block,
                  const SessionRecord& record,
                  const CsvStyle& style) {
    const char sep = style.separator;
    const uint8_t* bytes = record.samples();
    for (size_t n = 0; n < record.count(); ++n)
        std::fprintf(csv, "%zu%c%zu%c%d%c%d\n", block, sep, n, sep, bytes[2 * n] - 128, sep,
                     bytes[2 * n + 1] - 128);
}

// Nine significant digits give every float back exactly.
void writeNumber(std::FILE* csv, double value, const CsvStyle& style) {
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", value);
    for (char* c = text; *c; ++c)
        *c = *c == '.' ? style.decimal : *c;
    std::fputs(text, csv);
}

void writeResult(std::FILE* results,
                 size_t block,
                 uint64_t timeUs,
                 const BlockLines& lines,
                 const CsvStyle& style) {
    const char sep = style.separator;
    std::fprintf(results, "%zu%c%llu", block, sep, static_cast<unsigned long long>(timeUs));
    if (lines.evaluated) {
        const PhaseReading& r = lines.reading;
        for (float value : {r.middlePhase, r.middleDifference, r.endPhase, r.endDifference}) {
            std::fputc(sep, results);
            writeNumber(results, static_cast<double>(value), style);
        }
    } else {
        std::fprintf(results, "%c%c%c%c", sep, sep, sep, sep);
    }
    std::fprintf(results, "%c%d%c%d%c%d\n", sep, lines.boxes.remember, sep, lines.boxes.subtract,
                 sep, lines.boxes.windowing);
}

// Nine significant digits, or nothing where the trace has a gap.
void putMillimetres(std::FILE* out, float mm, const CsvStyle& style) {
    std::fputc(style.separator, out);
    if (mm == mm)
        writeNumber(out, static_cast<double>(mm), style);
}

void writePoint(std::FILE* out, const DisplacementPoint& p, const CsvStyle& style) {
    writeNumber(out, static_cast<double>(p.seconds), style);
    putMillimetres(out, p.middleMm, style);
    putMillimetres(out, p.endMm, style);
    std::fputc('\n', out);
}

// A row for every block Peilwerk evaluates, failed ones as gaps.
void writeDisplacement(std::FILE* out,
                       DisplacementTrack& track,
                       uint64_t timeUs,
                       const BlockLines& lines,
                       const CsvStyle& style) {
    if (!lines.passDue)
        return;
    writePoint(out,
               lines.evaluated
                   ? track.evaluated(timeUs, lines.reading.middlePhase, lines.reading.endPhase)
                   : track.failed(timeUs),
               style);
}

// Options given for a recording that carries its own settings win, and
// the user is told which recorded settings they replaced.
void reportOverrides(const Options& options) {
    if (options.window) {
        std::fprintf(stderr,
                     "peilwerk_eval: %s: --window overrides the recorded \"Fenstern\": checked "
                     "for every block\n",
                     options.recording.c_str());
    }
    if (!options.reference.empty()) {
        std::fprintf(stderr,
                     "peilwerk_eval: %s: --reference overrides the recorded reference, "
                     "\"Merken\" and \"Subtrahieren\": %s subtracted from every block\n",
                     options.recording.c_str(), options.reference.c_str());
    }
}

// The boxes that condition a recorded block, after the options.
CheckBoxes blockBoxes(const Options& options, const SessionRecord& block) {
    CheckBoxes boxes = unpackCheckBoxes(block.boxes);
    if (options.window)
        boxes.windowing = true;
    if (!options.reference.empty()) {
        boxes.subtract = true;
        boxes.remember = false;
    }
    return boxes;
}

// The first pass: the whole file is checked before a line is printed, so
// that a damaged one is named, not evaluated. A cut one is evaluated up to
// its last whole record, `records` of them.
bool checkRecording(const std::string& path, uint64_t& records) {
    RecordingFile file;
    FormatCheck check = file.open(path);
    records = 0;
    if (check.fault == FormatFault::kWhole) {
        SessionReader reader(file);
        SessionHeader header;
        RecordCount count;
        check = readSession(reader, header, count);
        records = count.records;
    }
    if (check.fault == FormatFault::kWhole)
        return true;
    std::fprintf(stderr, "peilwerk_eval: %s\n", describeCheck(path, check).c_str());
    return check.fault == FormatFault::kCut;
}

double seconds(uint64_t us) {
    return static_cast<double>(us) / 1e6;
}

// The line's loss and return as Peilwerk logged them, and on standard
// error where in the session the gap lay.
class GapReport {
  public:
    explicit GapReport(const std::string& path) : path_(path) {}
    void lost(const SessionRecord& record, size_t blocksBefore) {
        lostUs_ = record.timeUs;
        blocksBefore_ = blocksBefore;
        std::snprintf(port_, sizeof port_, "%s", record.portName);
        open_ = true;
        print(kLineLostFormat, record.portName, record.error);
    }
    void back(const SessionRecord& record) {
        print(kLineBackFormat, record.portName, 0);
        std::fprintf(stderr,
                     "peilwerk_eval: %s: the line to %s was lost from %.6f s to %.6f s "
                     "(%.6f s), after block %zu\n",
                     path_.c_str(), record.portName, seconds(lostUs_), seconds(record.timeUs),
                     seconds(record.timeUs - lostUs_), blocksBefore_);
        open_ = false;
    }
    // A session stopped while the line was away ends inside its gap.
    void end() {
        if (!open_)
            return;
        std::fprintf(stderr,
                     "peilwerk_eval: %s: the line to %s was lost from %.6f s to the end of the "
                     "recording, after block %zu\n",
                     path_.c_str(), port_, seconds(lostUs_), blocksBefore_);
    }

  private:
    static void print(const char* format, const char* port, uint32_t error) {
        char line[512];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
        std::snprintf(line, sizeof line, format, port, static_cast<unsigned>(error));
#pragma GCC diagnostic pop
        std::printf("%s\n", utf8FromWindows1252(line).c_str());
    }

    const std::string& path_;
    uint64_t lostUs_ = 0;
    size_t blocksBefore_ = 0;
    bool open_ = false;
    char port_[kSessionTextCapacity] = {};
};

int evaluate(const Options& options, uint64_t wholeRecords, ComplexArray reference) {
    RecordingFile file;
    FormatCheck check = file.open(options.recording);
    SessionReader reader(file);
    SessionHeader header;
    if (check.fault == FormatFault::kWhole)
        check = reader.readHeader(header);
    if (check.fault != FormatFault::kWhole) {
        std::fprintf(stderr, "peilwerk_eval: %s\n",
                     describeCheck(options.recording, check).c_str());
        return 2;
    }
    OutputFile csv, results, displacement;
    if (!csv.open(options.csv) || !results.open(options.results) ||
        !displacement.open(options.displacement))
        return 1;
    CsvStyle style;
    if (options.decimalComma) {
        style.separator = ';';
        style.decimal = ',';
    }
    DisplacementTrack track(options.carrierGhz);
    if (displacement.get())
        writeHeader(displacement.get(), "t_s,mitte_mm,ende_mm\n", style);
    if (csv.get())
        writeHeader(csv.get(), "block,sample,I,Q\n", style);
    if (results.get())
        writeHeader(results.get(),
                    "block,time_us,middle_phase,middle_difference,end_phase,end_difference,"
                    "remember,subtract,window\n",
                    style);
    // A recording of Peilwerk's own starts from its reference and windows,
    // and Peilwerk logs no result line for the first block of a run, nor for
    // the block that brings the sensor up again after the line came back.
    const bool recorded = header.version >= 2;
    if (recorded) {
        reportOverrides(options);
        if (!options.reference.empty()) {
            header.reference.swap(reference);
            header.referenceCount = 0;
        }
    }
    SessionEvaluator session = recorded ? SessionEvaluator(header)
                                        : SessionEvaluator(options.window, std::move(reference));
    GapReport gaps(options.recording);
    SessionRecord record;
    size_t k = 0;
    bool bringUp = true;
    for (uint64_t n = 0; n < wholeRecords; ++n) {
        bool atEnd = false;
        check = reader.readRecord(record, atEnd);
        if (check.fault != FormatFault::kWhole || atEnd) {
            // The file changed since it was checked.
            if (check.fault == FormatFault::kWhole)
                check = FormatCheck{FormatFault::kCut, reader.offset(), "shorter than before"};
            std::fprintf(stderr, "peilwerk_eval: %s\n",
                         describeCheck(options.recording, check).c_str());
            return 2;
        }
        if (record.kind == RecordKind::kLineLost) {
            gaps.lost(record, k);
            // The program's trace breaks where the line went: its fetches failed.
            if (displacement.get())
                writePoint(displacement.get(), track.failed(record.timeUs), style);
            continue;
        }
        if (record.kind == RecordKind::kLineBack) {
            gaps.back(record);
            bringUp = true;
            continue;
        }
        const CheckBoxes boxes = blockBoxes(options, record);
        BlockLines lines = recorded ? session.evaluate(record.answer.data(), record.answer.size(),
                                                       &boxes, !bringUp)
                                    : session.evaluate(record.answer.data(), record.answer.size());
        bringUp = false;
        for (const std::string& line : lines.lines)
            std::printf("%s\n", utf8FromWindows1252(line).c_str());
        if (csv.get())
            writeSamples(csv.get(), k, record, style);
        if (results.get())
            writeResult(results.get(), k, record.timeUs, lines, style);
        if (displacement.get())
            writeDisplacement(displacement.get(), track, record.timeUs, lines, style);
        ++k;
    }
    gaps.end();
    errno = 0;
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        const std::string reason = errno != 0 ? std::string(": ") + std::strerror(errno) : "";
        std::fprintf(stderr, "peilwerk_eval: standard output: write failed%s\n", reason.c_str());
        return 1;
    }
    // Only an evaluation that was printed and written whole leaves files.
    const bool csvWritten = csv.finish();
    const bool resultsWritten = results.finish();
    if (!displacement.finish() || !resultsWritten || !csvWritten)
        return 1;
    return csv.commit() && results.commit() && displacement.commit() ? 0 : 1;
}

int run(int argc, char** argv) {
    if (helpAsked(argc, argv)) {
        usage(stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    Options options;
    if (!parseArgs(argc, argv, options)) {
        usage(stderr);
        return 2;
    }
    if (!checkCarrier(options) || !outputsAreTheirOwn(options))
        return 2;
    ComplexArray reference;
    if (!options.reference.empty() && !readReference(options.reference, reference))
        return 2;
    uint64_t records = 0;
    if (!checkRecording(options.recording, records))
        return 2;
    return evaluate(options, records, std::move(reference));
}

}  // namespace

#ifdef _WIN32
// Windows hands the arguments over in UTF-16 (the narrow ones are in the
// ANSI code page, with "Omega l" for "Ωmega ł"): the evaluator works on them
// in UTF-8, as natively, and names its files to the system in UTF-16 again.
int wmain(int argc, wchar_t** argv) {
    std::vector<std::string> texts;
    for (int k = 0; k < argc; ++k)
        texts.push_back(utf8FromWide(argv[k]));
    std::vector<char*> args;
    for (std::string& text : texts)
        args.push_back(&text[0]);
    args.push_back(nullptr);
    return run(argc, args.data());
}
#else
int main(int argc, char** argv) {
    return run(argc, argv);
}
#endif
