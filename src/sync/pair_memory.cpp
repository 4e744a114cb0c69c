#include "sync/pair_memory.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <functional>
#include <string_view>
#include <vector>

#include "convert/frame.h"
#include "platform/binary_file.h"
#include "platform/file_times.h"
#include "platform/folder.h"
#include "platform/replacement.h"
#include "sync/pair_names.h"
#include "sync/versions.h"

namespace seamwell {

namespace {

constexpr int kMergeAttempts = 5;
// No file system gives a name more bytes.
constexpr std::size_t kLongestName = 255;

std::string stateText(const RememberedState& s) {
    return std::to_string(s.inode) + " " + std::to_string(s.size) + " " +
           std::to_string(s.modifiedNs) + " " + std::to_string(s.changedNs);
}

template <typename Number>
bool readNumber(std::string_view& text, Number& value) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end == text.data() + text.size() || *end != ' ') return false;
    text.remove_prefix(static_cast<std::size_t>(end - text.data()) + 1);
    return true;
}

// "INODE SIZE DATE CHANGED " at the start of `text`, taken off it.
bool readState(std::string_view& text, RememberedState& s) {
    return readNumber(text, s.inode) && readNumber(text, s.size) &&
           readNumber(text, s.modifiedNs) && readNumber(text, s.changedNs);
}

// Calls `each` with every line of `text`.
template <typename Each>
void forEachLine(const std::string& text, Each each) {
    std::size_t start = 0;
    while (start < text.size()) {
        auto end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        each(std::string_view(text).substr(start, end - start));
        start = end + 1;
    }
}

// The memory's line "F INODE SIZE DATE CHANGED NAME" at the start of `line`,
// for `name`; false where it is none.
bool readMemoryLine(std::string_view line, const std::string& name, RememberedState& s) {
    if (!line.starts_with("F ")) return false;
    line.remove_prefix(2);
    return readState(line, s) && line == name;
}

// The last line of `text` that is an entry for `name`: the occurrences of the
// name at a line's end are found by a search that skips ahead by the name's
// length, far fewer steps than there are lines, and read from the last one
// back. False where there is none.
bool lastEntryOf(std::string_view text, const std::string& name, RememberedState& s) {
    const std::string ending = " " + name;
    const std::boyer_moore_horspool_searcher search(ending.begin(), ending.end());
    std::vector<std::size_t> ends;  // where an occurrence ends, at a line's end
    for (auto at = text.begin();;) {
        const auto [first, last] = search(at, text.end());
        if (first == text.end()) break;
        if (last == text.end() || *last == '\n')
            ends.push_back(static_cast<std::size_t>(last - text.begin()));
        at = first + 1;
    }
    for (std::size_t k = ends.size(); k-- > 0;) {
        const std::size_t end = ends[k];
        const std::size_t newline =
            end < name.size() ? std::string_view::npos : text.rfind('\n', end - name.size());
        const std::size_t start = newline == std::string_view::npos ? 0 : newline + 1;
        if (readMemoryLine(text.substr(start, end - start), name, s)) return true;
    }
    return false;
}

// Lines "F INODE SIZE DATE CHANGED NAME", of the scheme's names; with
// `only`, of those names alone (a name holds no space: it is the line's
// last word, looked at before the numbers are read).
template <typename Map>
Map readMemoryText(const std::string& text, const std::unordered_set<std::string>* only = nullptr) {
    Map files;
    if (only != nullptr && only->size() <= kNamesSearchedFor) {
        for (const std::string& name : *only) {
            RememberedState s;
            if (isSchemeName(name) && lastEntryOf(text, name, s)) files[name] = s;
        }
        return files;
    }
    // About one line in 70 bytes: the table is made once at its size.
    if constexpr (requires { files.reserve(1); })
        files.reserve(only != nullptr ? only->size() : std::min(text.size() / 64, mostPairFiles()));
    std::string name;
    forEachLine(text, [&](std::string_view line) {
        RememberedState s;
        if (!line.starts_with("F ")) return;
        line.remove_prefix(2);
        if (only != nullptr) {
            const auto space = line.rfind(' ');
            if (space == std::string_view::npos) return;
            name.assign(line.substr(space + 1));
            if (!only->contains(name)) return;
        }
        if (!readState(line, s)) return;
        name.assign(line);
        if (!isSchemeName(name)) return;
        if (files.size() < mostPairFiles() || files.contains(name)) files[name] = s;
    });
    return files;
}

}  // namespace

RememberedState rememberedStateOf(const FileState& state) {
    return {.inode = state.inode,
            .size = state.size,
            .modifiedNs = state.modifiedNs,
            .changedNs = state.changedNs};
}

bool editedSince(const FileState& now, const RememberedState& remembered) {
    return !now.exists || now.size != remembered.size || now.modifiedNs != remembered.modifiedNs;
}

bool editedUnderSameDate(const FileState& now, const RememberedState& remembered) {
    return now.exists && now.modifiedNs == remembered.modifiedNs &&
           (now.size != remembered.size || now.inode != remembered.inode ||
            now.changedNs != remembered.changedNs);
}

// Whether `path` is no file, or a regular file itself: a work file that is a
// link is neither read nor written (it could lead anywhere, and a pass may
// run as root in a folder others can write).
bool plainOrMissing(const std::string& path) {
    FileInfo info;
    if (!lookAtName(path, info)) return errno == ENOENT;
    return info.kind == FileKind::Regular;
}

std::string readWholeFile(const std::string& path, FileState& state) {
    if (!plainOrMissing(path)) {
        state = {.exists = true, .error = ELOOP};
        return {};
    }
    state = fileState(path);
    if (!state.exists || !state.regular || state.size > kLargestWorkFile) return {};
    BinaryFile file = BinaryFile::openForRead(path);
    if (!file.isOpen()) return {};
    state = file.state();
    if (state.size > kLargestWorkFile) return {};
    std::string text;
    text.reserve(static_cast<std::size_t>(state.size));
    for (std::int64_t left = state.size; left > 0;) {
        const auto piece = static_cast<std::size_t>(
            std::min<std::int64_t>(left, static_cast<std::int64_t>(file.bufferSize())));
        const unsigned char* bytes = file.readSpan(piece);
        text.append(reinterpret_cast<const char*>(bytes), piece);
        left -= static_cast<std::int64_t>(piece);
    }
    if (file.error() != 0) return {};
    return text;
}

bool writeWholeFile(const std::string& path, const std::string& text, const FileState& compared) {
    if (compared.error != 0 || !plainOrMissing(path)) return false;
    Replacement replacement;
    if (!beginReplacement(path, BinaryFile::kDefaultBufferSize, replacement).ok()) return false;
    for (std::size_t done = 0; done < text.size();) {
        const std::size_t piece = std::min(text.size() - done, replacement.file.bufferSize());
        std::memcpy(replacement.file.writeSpan(piece), text.data() + done, piece);
        done += piece;
    }
    // A date in whole seconds, which every file system keeps as it is given.
    const FileTimestamp now = currentTimestamp();
    if (!prepareReplacement(replacement, now - now % kNanosecondsPerSecond).ok()) return false;
    return commitReplacement(replacement, compared).ok();
}

// Whether `state` is of a work file too large to be read.
bool tooLarge(const FileState& state) {
    return state.exists && state.size > kLargestWorkFile;
}

std::string workFileTooLargeLine(const char* name) {
    return std::string(name) + " is larger than any pass writes: it was not read";
}

PairMemory readPairMemory(const std::string& folder, const std::unordered_set<std::string>* only) {
    FileState state;
    PairMemory memory{.files = readMemoryText<std::unordered_map<std::string, RememberedState>>(
                          readWholeFile(pathIn(folder, kPairMemoryName), state), only),
                      .updates = {}};
    memory.refused = tooLarge(state);
    return memory;
}

void remember(PairMemory& memory, const std::string& name, const FileState& state) {
    const RememberedState s = rememberedStateOf(state);
    memory.files[name] = s;
    memory.updates[name] = s;
}

std::string memoryNote(const std::string& name, const FileState& state) {
    return "F " + stateText(rememberedStateOf(state)) + " " + name + "\n";
}

bool noteInMemoryFile(const std::string& folder, const std::string& notes,
                      std::int64_t* sizeAfter) {
    return appendToRegularFile(pathIn(folder, kPairMemoryName), notes, false, sizeAfter);
}

bool memoryWantsRewrite(std::int64_t fileSize, std::size_t pairFiles) {
    // A line takes about 70 bytes; the slack keeps a small folder's memory
    // from being written anew every few passes.
    constexpr std::int64_t kLineBytes = 80;
    constexpr std::int64_t kSlackBytes = 256 * 1024;
    return fileSize > 2 * kLineBytes * static_cast<std::int64_t>(pairFiles) + kSlackBytes ||
           fileSize > kLargestWorkFile / 2;
}

// Another pass may have saved its own memory since this one read it: its
// entries stay, this pass's updates go over them.
bool savePairMemory(const std::string& folder, const PairMemory& memory) {
    const std::string path = pathIn(folder, kPairMemoryName);
    for (int attempt = 0; attempt < kMergeAttempts; ++attempt) {
        FileState state;
        // Sorted by name, so that the file reads the same from pass to pass.
        auto files =
            readMemoryText<std::map<std::string, RememberedState>>(readWholeFile(path, state));
        for (const auto& [name, s] : memory.updates) files[name] = s;
        std::string text = "seamwell pairs 1\n";
        for (const auto& [name, s] : files) text += "F " + stateText(s) + " " + name + "\n";
        if (writeWholeFile(path, text, state)) return true;
    }
    return false;
}

bool stillAsWritten(const FileState& now, const PassChange& change) {
    const RememberedState state = rememberedStateOf(now);
    if (!change.planned) return state == change.written;
    return state.inode == change.written.inode && state.size == change.written.size &&
           state.modifiedNs == change.written.modifiedNs;
}

namespace {

// A change's letter: R replaced, C created; in lower case where planned.
char changeLetter(const PassChange& c) {
    const char letter = c.created ? 'C' : 'R';
    return c.planned ? static_cast<char>(letter - 'A' + 'a') : letter;
}

bool readChangeLetter(std::string_view line, PassChange& change) {
    if (line.size() < 2 || line[1] != ' ') return false;
    change.planned = line[0] == 'r' || line[0] == 'c';
    change.created = line[0] == 'C' || line[0] == 'c';
    return change.created || line[0] == 'R' || line[0] == 'r';
}

std::string changeLine(const PassChange& c) {
    return std::string(1, changeLetter(c)) + " " + stateText(c.written) + " " + c.name +
           (c.created ? "" : "\t" + c.keptAs) + "\n";
}

}  // namespace

namespace {

constexpr char kPassStartMark[] = "P ";
constexpr char kTakeBackMark[] = "- ";

// One pass's entries as they are read, each name's last.
struct RecordSection {
    PassRecord record;
    // Each name's entry, by the name as the text holds it.
    std::unordered_map<std::string_view, std::size_t> entryOf;
    std::size_t takenBack = 0;
    bool any() const { return record.changes.size() > takenBack; }
};

// A line "R INODE SIZE DATE CHANGED NAME\tKEPT" or "C INODE SIZE DATE CHANGED
// NAME" ("r" and "c" for planned changes) into `section`; any other line is
// none.
void readChangeLine(std::string_view line, RecordSection& section) {
    PassChange change;
    if (!readChangeLetter(line, change)) return;
    line.remove_prefix(2);
    if (!readState(line, change.written)) return;
    const auto tab = line.find('\t');
    const std::string_view name = line.substr(0, tab);
    if (line.size() > 2 * kLongestName + 1) return;
    change.name = std::string(name);
    if (tab != std::string_view::npos) change.keptAs = std::string(line.substr(tab + 1));
    if (change.name.empty() || change.created != change.keptAs.empty()) return;
    if (change.name.size() > kLongestName || change.keptAs.size() > kLongestName) return;
    std::vector<PassChange>& changes = section.record.changes;
    if (changes.size() >= mostPairs() && !section.entryOf.contains(name)) return;
    const auto [known, added] = section.entryOf.try_emplace(name, changes.size());
    if (added) {
        changes.push_back(std::move(change));
        return;
    }
    if (changes[known->second].name.empty()) --section.takenBack;
    changes[known->second] = std::move(change);
}

// A line "- NAME": the section's entry for NAME is taken back.
void readTakeBack(std::string_view name, RecordSection& section) {
    const auto known = section.entryOf.find(name);
    if (known == section.entryOf.end()) return;
    PassChange& change = section.record.changes[known->second];
    if (change.name.empty()) return;
    change.name.clear();  // the text's own copy of the name stays the key
    ++section.takenBack;
}

}  // namespace

PassRecord readPassRecord(const std::string& folder) {
    FileState state;
    // The view keys of a section point into the text: it outlives them.
    const std::string text = readWholeFile(pathIn(folder, kPassRecordName), state);
    RecordSection last;
    RecordSection current;
    forEachLine(text, [&](std::string_view line) {
        if (line.starts_with(kPassStartMark)) {
            if (current.any()) last = std::move(current);
            current = {};
        } else if (line.starts_with(kTakeBackMark)) {
            readTakeBack(line.substr(sizeof kTakeBackMark - 1), current);
        } else {
            readChangeLine(line, current);
        }
    });
    if (current.any()) last = std::move(current);
    PassRecord record;
    record.refused = tooLarge(state);
    for (PassChange& change : last.record.changes)
        if (!change.name.empty()) record.changes.push_back(std::move(change));
    return record;
}

bool savePassRecord(const std::string& folder, const PassRecord& record) {
    const std::string path = pathIn(folder, kPassRecordName);
    return writeWholeFile(path, "seamwell last pass 1\n" + passRecordLines(record, 0),
                          fileState(path));
}

std::string passRecordStart(const std::string& stamp) {
    return kPassStartMark + stamp + "\n";
}

std::string passRecordLines(const PassRecord& record, std::size_t first) {
    std::string lines;
    for (std::size_t i = first; i < record.changes.size(); ++i)
        lines += changeLine(record.changes[i]);
    return lines;
}

std::string passRecordTakeBack(const std::string& name) {
    return kTakeBackMark + name + "\n";
}

bool addToPassRecord(const std::string& folder, const std::string& lines, bool durable,
                     std::int64_t* sizeAfter) {
    return appendToRegularFile(pathIn(folder, kPassRecordName), lines, durable, sizeAfter);
}

}  // namespace seamwell
