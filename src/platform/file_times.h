// Modification dates at the file system's full precision.
#pragma once

#include <cstdint>
#include <string>

namespace seamwell {

// A file's last-write time in nanoseconds since 1970-01-01 00:00:00 UTC,
// signed: dates before 1970 are negative, and 0 is a date like any other.
// Whether a file exists is told by its `FileState`, never by its date. The
// range (1678 to 2262) holds every date a file system gives a graphics file.
using FileTimestamp = std::int64_t;

constexpr FileTimestamp kNanosecondsPerSecond = 1000000000;

// Sets the last-write time of the existing file `path` to `timestamp`, as
// exactly as its file system holds dates; the access time stays. Returns
// false, with errno set, when the date cannot be set.
[[nodiscard]] bool setFileTimestamp(const std::string& path, FileTimestamp timestamp);

// The time now, as a file's date would give it.
FileTimestamp currentTimestamp();

// The step in which the file system holding `path` keeps modification dates:
// 1 where it keeps nanoseconds, 100 on NTFS and SMB shares, two seconds on
// FAT. A date copied there may lose what lies below that step. Where the
// file system's type does not tell it, the step is measured once by a file
// of its own made beside `path` and removed at once; with `mayMeasure`
// false (a dry run, which touches nothing) a step not yet measured is taken
// as the finest, 1.
FileTimestamp dateResolution(const std::string& path, bool mayMeasure = true);

// Whether the file system holding the folder `folder` forgets a date set on
// a file when the file is then renamed: fusefat writes the renamed file's
// entry as it was before, so there a file is dated again under its new name.
bool datesLostByRename(const std::string& folder);

// `value` divided by `step` (> 0), rounded down: a date before 1970 splits
// into a negative whole and a non-negative rest, as the systems take dates.
FileTimestamp floorDivide(FileTimestamp value, FileTimestamp step);

// Whether two dates fall in the same step of `resolution` nanoseconds.
bool sameAtResolution(FileTimestamp a, FileTimestamp b, FileTimestamp resolution);

// Whether `stored` is `wanted` as a file system keeping dates in steps of
// `resolution` may store it: the same, or a whole step less than one step
// away (dropped below the step, or rounded up to it, as some FAT drivers do).
bool keptAtResolution(FileTimestamp stored, FileTimestamp wanted, FileTimestamp resolution);

// `timestamp` as the local date and time "2100-01-01 00:00:00", for messages.
std::string localDateText(FileTimestamp timestamp);

}  // namespace seamwell
