// What a pass remembers in the folder's working folder, each in a small file
// replaced as a whole: the state of every file of a pair right after the pass
// synced it (`.seamwell/pairs`), by which a later pass tells a pair edited on
// both sides since; and what the last pass that changed anything replaced
// and created (`.seamwell/last-pass`), which an undo puts back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/file_state.h"

namespace seamwell {

inline constexpr char kPairMemoryName[] = ".seamwell/pairs";
inline constexpr char kPassRecordName[] = ".seamwell/last-pass";

// A remembered state: which file, its size, date and change time (the
// identity's device number is not kept: it may differ from one mount to the
// next).
struct RememberedState {
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modifiedNs = 0;
    std::int64_t changedNs = 0;
    friend bool operator==(const RememberedState&, const RememberedState&) = default;
};
RememberedState rememberedStateOf(const FileState& state);

// Whether the file was edited since: its size or date is no longer the
// remembered one. Its identity is not asked: a folder copied or restored
// from a backup keeps its dates and sizes but not its files' numbers.
bool editedSince(const FileState& now, const RememberedState& remembered);

// Whether the file still has the date the pass stamped but is another file,
// of another size or changed since: an edit within the second of the
// conversion, on a file system whose dates have whole seconds.
bool editedUnderSameDate(const FileState& now, const RememberedState& remembered);

// The memory, by file name as the folder spells it. `updates` holds what this
// pass learnt, to be laid over what another pass may have written meanwhile.
struct PairMemory {
    std::unordered_map<std::string, RememberedState> files;
    std::map<std::string, RememberedState> updates;
    bool refused = false;  // the file is larger than any pass writes: not read
};

// The work files are small (a pass over every pair the scheme names adds
// about 30 MiB to the record, its planned and its made changes, and a memory
// of every file takes about 18 MiB; each is written anew before it holds
// twice that): one larger than this is none a pass wrote, and is not read,
// which keeps what reading one takes bounded.
inline constexpr std::int64_t kLargestWorkFile = 64 * 1024 * 1024;

// The line for a work file that is not read for its size.
std::string workFileTooLargeLine(const char* name);

// The memory's entries, only for names of the scheme (anything else a pass
// never wrote, and the next save leaves out), at most one for each file.
// With `only`, the entries of those names alone: where they are no more than
// `kNamesSearchedFor`, each is found by a search of the text for its last
// entry, so that what reading costs past the file's bytes follows the pairs
// a pass asks of it; a pass that asks of more reads every line.
inline constexpr std::size_t kNamesSearchedFor = 16;
PairMemory readPairMemory(const std::string& folder,
                          const std::unordered_set<std::string>* only = nullptr);

// Remembers `state` for `name`, in the memory and among its updates.
void remember(PairMemory& memory, const std::string& name, const FileState& state);

// The memory's line for `name` in `state`.
std::string memoryNote(const std::string& name, const FileState& state);

// Adds `notes`, lines of `memoryNote`, to the end of the memory's file where
// there is one (a later line for a name wins), without waiting for the disk:
// what a pass learnt costs what it touched, not the folder. False where there
// is no such file to add to (a pass then saves the memory whole); `sizeAfter`
// tells the file's size.
bool noteInMemoryFile(const std::string& folder, const std::string& notes,
                      std::int64_t* sizeAfter = nullptr);

// Whether a memory's file of `fileSize` bytes, in a folder of `pairFiles`
// files of the scheme, holds so many lines that later ones stand for that it
// is to be written anew (`savePairMemory`): seldom, as it only grows by what
// the passes touch.
bool memoryWantsRewrite(std::int64_t fileSize, std::size_t pairFiles);

// Writes the memory's updates over what the file holds now, as a whole, one
// line a name. False where the file cannot be written (the next pass then
// syncs those pairs as if it had no memory of them).
bool savePairMemory(const std::string& folder, const PairMemory& memory);

// What a pass changed: a file it replaced (the old one kept as `keptAs`, a
// name in the versions folder) or created, with the state it left the file in.
// A planned change is noted before the new file takes the name, and the
// rename moves the file's change time on: its change time is not known, and
// the file may never have taken the name (the pass was killed first).
struct PassChange {
    bool created = false;
    std::string name;
    std::string keptAs;
    RememberedState written;
    bool planned = false;
};

// Whether the file is still the one the change left (for a planned change:
// the same file, size and date).
bool stillAsWritten(const FileState& now, const PassChange& change);

struct PassRecord {
    std::vector<PassChange> changes;
    bool refused = false;  // the file is larger than any pass writes: not read
};

// The record is a log: each pass that changes anything adds its entries to
// its end, after a line that begins them ("P" and the pass's stamp), without
// waiting for the disk but before the flush that puts its new files there; a
// line "- NAME" takes back the planned entry of a change that was not made.
// Only once it is larger than `kRecordRewriteBytes` is it written anew, at
// the end of the pass that made it so, with that pass's entries alone: a pass
// never reads it, an undo reads it whole. A record of the older layout (one
// pass's entries under a heading) reads as one pass.
inline constexpr std::int64_t kRecordRewriteBytes = std::int64_t{16} << 20;

// The entries of the last pass whose entries are not all taken back, one for
// each name (the last one read), and no more than the scheme has pairs; a
// line whose names are longer than any file's is no entry.
PassRecord readPassRecord(const std::string& folder);

// Writes the record anew, durably, holding `record` alone.
bool savePassRecord(const std::string& folder, const PassRecord& record);

// The lines that begin the entries of the pass of `stamp`, that note the
// record's changes from `first` on, and that take back the planned entry
// for `name`.
std::string passRecordStart(const std::string& stamp);
std::string passRecordLines(const PassRecord& record, std::size_t first);
std::string passRecordTakeBack(const std::string& name);

// Adds `lines` to the end of the record's file, where there is one; on disk
// before it returns where `durable`. `sizeAfter` tells the file's size.
bool addToPassRecord(const std::string& folder, const std::string& lines, bool durable,
                     std::int64_t* sizeAfter = nullptr);

// Writes `text` as the file `path` as a whole, by the same replacement as
// the graphics, in place of the file read as `compared`. A work file that is
// a link is neither read nor written.
bool writeWholeFile(const std::string& path, const std::string& text, const FileState& compared);

// The file `path`'s text and the state it was read in; empty where missing.
std::string readWholeFile(const std::string& path, FileState& state);

}  // namespace seamwell
