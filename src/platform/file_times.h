// Reading and setting a file's modification date as a local wall-clock value.
#pragma once

#include <cstdint>
#include <string>

namespace seamwell {

// A file's last-write time in whole seconds, counted from 1970-01-01 00:00:00
// of the local wall clock (the local date and time read as if they were UTC),
// with the host's current offset from UTC. 0 means that there is no such file.
using FileTimestamp = std::int64_t;

// The timestamp of `path`, or 0 when it does not exist or cannot be read.
FileTimestamp getFileTimestamp(const std::string& path);

// The same with an offset the caller took from `currentUtcOffsetSeconds`: for
// reading many dates at one moment, where asking the host for its time zone
// each time would cost as much as reading the dates.
FileTimestamp getFileTimestamp(const std::string& path, std::int64_t utcOffsetSeconds);

// Sets the last-write time of the existing file `path` to `timestamp` (whole
// seconds, as `getFileTimestamp` gives them); the access time stays. Returns
// false, with errno set, when the date cannot be set.
[[nodiscard]] bool setFileTimestamp(const std::string& path, FileTimestamp timestamp);

// The host's current offset of local time from UTC, in seconds.
std::int64_t currentUtcOffsetSeconds();

}  // namespace seamwell
