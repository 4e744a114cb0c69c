// Helpers for tests that work on real files: a fresh temporary folder, file
// bytes and dates, and running a piece of work as an unprivileged user.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "bmp_builder.h"
#include "platform/system_calls.h"

namespace seamwell::test {

using demo::Bytes;

class TestFolder {
public:
    TestFolder();
    ~TestFolder();
    TestFolder(const TestFolder&) = delete;
    TestFolder& operator=(const TestFolder&) = delete;

    const std::string& path() const { return path_; }
    std::string pathOf(const std::string& name) const { return path_ + "/" + name; }

    // Writes `bytes` as `name`, dated `modified` seconds since the epoch (UTC).
    void write(const std::string& name, const Bytes& bytes,
               std::int64_t modified = 1700000000) const;
    Bytes read(const std::string& name) const;
    bool exists(const std::string& name) const;
    std::int64_t modified(const std::string& name) const;  // UTC seconds, -1 when missing
    // The names in the folder, sorted, without the program's working
    // folder ".seamwell" (the versions and what the pass remembers).
    std::vector<std::string> names() const;

private:
    std::string path_;
};

#ifndef _WIN32
// Runs `work` in a child process as the user "nobody" when this process is
// root (root ignores permission bits, real users do not), otherwise as this
// user. The folder is handed to that user first. Returns what `work` returned,
// or "child failed" when the child died.
std::string runUnprivileged(const std::string& folder, const std::function<std::string()>& work);

// Runs `work` in a child process and returns its result; for limits such as
// RLIMIT_FSIZE that must not touch the test process.
std::string runInChild(const std::function<std::string()>& work);
#endif

// Replaces entries of the system-call table for the life of the object.
class FakeSystemCalls {
public:
    FakeSystemCalls() : saved_(systemCalls()) {}
    ~FakeSystemCalls() { systemCalls() = saved_; }
    FakeSystemCalls(const FakeSystemCalls&) = delete;
    FakeSystemCalls& operator=(const FakeSystemCalls&) = delete;
    SystemCalls& calls() { return systemCalls(); }

private:
    SystemCalls saved_;
};

#ifndef _WIN32
// Sets TZ for the life of the object.
class TimeZone {
public:
    explicit TimeZone(const char* zone);
    ~TimeZone();
    TimeZone(const TimeZone&) = delete;
    TimeZone& operator=(const TimeZone&) = delete;

private:
    bool hadOld_ = false;
    std::string old_;
};
#endif

// A normal 4-bit BMP of the demo palette, `width` x `height`, painted by `paint`.
Bytes normalBmp(std::int32_t width, std::int32_t height, const demo::Painter& paint);
// A grouted 8-bit BMP whose palette is the demo palette plus the two entries.
Bytes groutedBmp(std::int32_t width, std::int32_t height, const demo::Painter& paint,
                 std::uint32_t entry16, std::uint32_t entry17);

}  // namespace seamwell::test

#include "convert/frame.h"

namespace seamwell::test {

// Converts `source` as the kind's source of `direction` in a fresh folder and
// returns the destination's bytes (empty when the conversion failed). The
// files are not forced to disk: fsync returns at once.
// With `twin`, that file is the destination the conversion replaces (and
// reads for its palette).
Bytes convertBytes(GraphicsKind kind, Direction direction, const Bytes& source,
                   std::size_t bufferSize = BinaryFile::kDefaultBufferSize, const Bytes& twin = {});

// Converts as `convertBytes` does with the default buffer and with buffers of
// 1, 3 and 7 bytes, records a test failure naming the size where any of them
// gives other bytes, and returns the default buffer's result: what the
// buffered file keeps in memory must never change what a conversion writes.
Bytes convertAtEveryBufferSize(GraphicsKind kind, Direction direction, const Bytes& source,
                               const Bytes& twin = {});

// The pixel bytes of a BMP as the program lays it out (from 118 or 1078).
Bytes pixelBytes(const Bytes& file);

}  // namespace seamwell::test
