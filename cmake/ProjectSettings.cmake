# Options and warnings that every real target links privately.

add_library(seamwell_options INTERFACE)
target_compile_features(seamwell_options INTERFACE cxx_std_20)
if(WIN32)
    # 64-bit off_t for the seam's positions; the wide (UTF-16) Win32 calls;
    # <windows.h> without the min and max macros and the rarely used parts.
    target_compile_definitions(seamwell_options INTERFACE
        _FILE_OFFSET_BITS=64 UNICODE _UNICODE NOMINMAX WIN32_LEAN_AND_MEAN)
endif()

add_library(seamwell_warnings INTERFACE)
target_compile_options(seamwell_warnings INTERFACE
    # the common set: unused values, missing returns, sign mix-ups
    -Wall
    -Wextra
    # non-standard extensions would not build elsewhere
    -Wpedantic
    # a local that hides another is a classic source of wrong-variable bugs
    -Wshadow
    # silent int64 -> int32 narrowing would corrupt 64-bit file positions
    -Wconversion
    -Wsign-conversion
    # a base class without a virtual destructor leaks through a base pointer
    -Wnon-virtual-dtor
    # C-style casts hide what kind of conversion is meant
    -Wold-style-cast
    # a switch over an enum that forgets a value is a forgotten kind
    -Wswitch-enum
    # doubles sneaking into integer geometry
    -Wdouble-promotion
    # printf-style formats that do not match their arguments
    -Wformat=2
)
if(SEAMWELL_WARNINGS_AS_ERRORS)
    target_compile_options(seamwell_warnings INTERFACE -Werror)
endif()
