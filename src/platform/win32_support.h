// Helpers for the Windows implementation of the platform layer (and, for the
// text conversions, the Win32 window): UTF-8 names to the UTF-16 names that the wide Win32 calls
// take, Win32 error codes to the errno values the rest of the program reports, and file times.
#pragma once

#include <cstdint>
#include <string>

#include <windows.h>

namespace seamwell::win32 {

// `text` (UTF-8) as UTF-16; invalid sequences become U+FFFD.
std::wstring widen(const std::string& text);

// `text` (UTF-16) as UTF-8.
std::string narrow(const std::wstring& text);

// The errno value that says what `error` (a GetLastError code) means to a user.
// A file that another program holds open gives EBUSY.
int errnoFromWindowsError(DWORD error);

// Sets errno from GetLastError and returns -1, for the seam's POSIX-shaped calls.
int failFromLastError();

// 100-nanosecond ticks from 1601-01-01 (a FILETIME) to 1970-01-01.
inline constexpr std::int64_t kTicksTo1970 = 116444736000000000;
inline constexpr std::int64_t kTicksPerSecond = 10000000;

inline std::int64_t ticksOf(const FILETIME& time) {
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(time.dwHighDateTime) << 32 |
                                     time.dwLowDateTime);
}

inline FILETIME fileTimeOf(std::int64_t ticks) {
    const auto bits = static_cast<std::uint64_t>(ticks);
    return FILETIME{.dwLowDateTime = static_cast<DWORD>(bits & 0xFFFFFFFF),
                    .dwHighDateTime = static_cast<DWORD>(bits >> 32)};
}

}  // namespace seamwell::win32
