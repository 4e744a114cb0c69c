// Why a pair could not be converted, as a value, and the one function that
// words it for the log.
#pragma once

#include <cstdint>
#include <string>

namespace seamwell {

enum class ConversionFault {
    None,
    SourceUnreadable,       // the source cannot be opened
    DestinationUnwritable,  // the destination cannot be created, or may not be written
    ReadFailed,             // a read error during the conversion
    WriteFailed,            // a write or flush error during the conversion
    DateNotSet,             // the source's date cannot be given to the new file
    ReplaceFailed,          // the finished file cannot take the destination's place
    // The source is refused: it cannot be what its name claims.
    NotBmp,
    UnsupportedHeader,
    WrongBitDepth,  // a bit depth Seamwell does not read
    Compressed,
    NegativeSize,
    ImpossibleHeight,       // -2^31, which has no top-down counterpart
    TooLarge,               // the destination would not fit a BMP file
    PixelOffsetOutOfRange,  // the pixel data would begin inside the headers or past the end
    Truncated,              // shorter than its header says
    RowLayoutUnknown,       // neither Seamwell's packed rows nor standard ones fit its length
    NothingToConvert,       // not one whole tile or panel pixel: the twin would be empty
    // Read by its colours: a pixel whose colour the twin lacks, or holds at two indexes.
    PaletteUnmatched,
    PaletteAmbiguous,
    RebuiltWithoutTwin,     // a grouted palette rebuilt, and no readable twin to map it back
    TruecolourWithoutTwin,  // no palette, and no readable twin to give its colours indexes
    // The destination's folder takes no new file (it may not be written, or
    // lies on a read-only file system): the folder is the cause, not the file.
    FolderUnwritable,
    NotRegularFile,     // a FIFO, device, socket or folder where a graphics file should be
    ChangedDuringSync,  // a file of the pair was saved while it was converted
    DatedInFuture,      // the source's date lies ahead of the clock: it would win over every edit
    // The file to be replaced cannot be moved to where replaced files are
    // kept (`folder`): it was left as it was.
    CannotKeepOld,
    // A file of the pair is or passes through a link that is not the running
    // user's (`link` names it): following it would let whoever
    // planted it read or overwrite a file of the user's.
    ForeignLink,
    StateUnreadable,
    ClaimsTooMuch,  // a compressed source claims a picture far larger than its stream can hold
    // The destination's folder has not the room for what the conversion
    // writes (`needed` bytes, `available` free).
    NoRoom,           // what a file of the pair is cannot be read (not for a missing file)
    LinkNotFollowed,  // a file of the pair is a link where none is followed (Windows)
};

struct ConversionError {
    ConversionFault fault = ConversionFault::None;
    std::string file;            // the file the fault concerns, as the log names it
    int systemError = 0;         // errno, where the system gave one
    int bitsPerPixel = 0;        // for WrongBitDepth: the file's
    std::string folder = {};     // for FolderUnwritable: "." is the current folder
    std::string link = {};       // for ForeignLink and LinkNotFollowed: the link not followed
    std::int64_t date = 0;       // for DatedInFuture: the source's date (a FileTimestamp)
    std::int64_t needed = 0;     // for NoRoom: bytes the conversion writes
    std::int64_t available = 0;  // for NoRoom: bytes free in the folder
    std::string otherFile = {};  // for the palette faults: the twin
    // For PaletteUnmatched and PaletteAmbiguous: the colour (0xRRGGBB) and
    // the first pixel showing it, from the picture's top left.
    std::uint32_t colour = 0;
    std::int64_t pixelX = 0;
    std::int64_t pixelY = 0;
    // Where a save of the file made while it was being replaced was put,
    // as the log names it: the replacement gave way and kept that save.
    std::string savedAs = {};

    bool ok() const { return fault == ConversionFault::None; }
};

// A short reason naming the file and the cause, such as
// "cannot write G1TIL0000.BMP (Permission denied)".
std::string describeError(const ConversionError& error);

}  // namespace seamwell
