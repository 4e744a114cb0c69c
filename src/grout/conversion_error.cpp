/*
 * Turns a ConversionError into the one line of text a user reads. describeError is the way in: it
 * takes the sentence for the fault from faultText, which adds the system's own reason through
 * withCause, and puts the name of a rescued save after it. The text is built only from the error's
 * fields, so whoever reports a fault has to fill in those its sentence uses.
 */
#include "grout/conversion_error.h"

#include <cerrno>

#include "platform/file_times.h"
#include "platform/system_error.h"

namespace seamwell {

namespace {
// "#123456 (first at x 5, y 2)".
std::string colourText(const ConversionError& e) {
    static const char digits[] = "0123456789ABCDEF";
    std::string text = "#";
    // Takes four bits at a time from bit 23 down, so there are six digits with leading zeros kept:
    // 0x0A0B0C reads "#0A0B0C". Bits above the 24 are dropped.
    for (int shift = 20; shift >= 0; shift -= 4) text += digits[(e.colour >> shift) & 0xF];
    return text + " (first at x " + std::to_string(e.pixelX) + ", y " + std::to_string(e.pixelY) +
           ")";
}

// A size as a reader takes it in: bytes, KiB or MiB; a need rounded up and
// what is free rounded down, so that a need never reads as what is free.
std::string sizeText(std::int64_t bytes, bool roundUp) {
    constexpr std::int64_t kKiB = 1024;
    constexpr std::int64_t kMiB = 1024 * kKiB;
    // Adding unit - 1 before the division rounds up, since integer division alone rounds down for
    // sizes of 0 or more. A need of 20481 bytes reads 21 KiB, while 20480 or 20481 bytes free read
    // 20 KiB. The unit is chosen from the exact byte count, before rounding.
    const auto in = [&](std::int64_t unit) { return (bytes + (roundUp ? unit - 1 : 0)) / unit; };
    if (bytes < 10 * kKiB) return std::to_string(bytes) + " bytes";
    if (bytes < 10 * kMiB) return std::to_string(in(kKiB)) + " KiB";
    return std::to_string(in(kMiB)) + " MiB";
}

// A systemError of 0 means the system gave no reason, so no brackets are added; otherwise
// strerror-like text for 0 would tell the reader of a success.
std::string withCause(const std::string& text, int systemError) {
    if (systemError == 0) return text;
    return text + " (" + systemErrorText(systemError) + ")";
}
}  // namespace

namespace {
// The switch has no default, so that a compiler can warn when a new fault is added without a
// sentence here. Its cases return directly, and none falls into the next.
std::string faultText(const ConversionError& e) {
    switch (e.fault) {
        case ConversionFault::None:
            return "";
        case ConversionFault::SourceUnreadable:
            return withCause("cannot read " + e.file, e.systemError);
        case ConversionFault::DestinationUnwritable:
            // Refused access to a file the user may change: read-only, or
            // without write permission for them; say how to mend it.
            if (e.systemError == EACCES || e.systemError == EPERM)
                return withCause("cannot write " + e.file, e.systemError) +
                       "; clear its read-only flag or permission, then sync again";
            return withCause("cannot write " + e.file, e.systemError);
        case ConversionFault::ReadFailed:
            return withCause("error reading " + e.file, e.systemError);
        case ConversionFault::WriteFailed:
            return withCause("error writing " + e.file, e.systemError);
        case ConversionFault::DateNotSet:
            return withCause("cannot set the date of " + e.file, e.systemError);
        case ConversionFault::ReplaceFailed:
            return withCause("cannot replace " + e.file, e.systemError);
        case ConversionFault::NotBmp:
            return e.file + " is not a BMP file";
        case ConversionFault::UnsupportedHeader:
            return e.file + " has an unsupported BMP header";
        case ConversionFault::WrongBitDepth:
            return e.file + " has " + std::to_string(e.bitsPerPixel) +
                   " bits a pixel, which Seamwell does not read; save it with 4, 8 or 24 bits a "
                   "pixel";
        case ConversionFault::Compressed:
            return e.file + " is compressed";
        case ConversionFault::NegativeSize:
            return e.file + " has a negative width";
        case ConversionFault::ImpossibleHeight:
            // A negative height means rows stored top-down, and the number of rows is the height
            // negated. For -2147483648 that would be 2147483648, one more than a signed 32-bit
            // field can hold.
            return e.file +
                   " has a height of -2147483648, which no picture can have; save it again from"
                   " the paint program";
        case ConversionFault::TooLarge:
            return e.file + " would be too large for a BMP file";
        case ConversionFault::CannotKeepOld:
            // Here `folder` is the keptInName option that replaceFault passes on, not the folder
            // of the destination.
            return withCause(
                "cannot keep the old " + e.file + " in " + e.folder + "; it was left as it is",
                e.systemError);
        case ConversionFault::FolderUnwritable:
            // An empty folder and "." both mean the current one, which is put in words because a
            // bare dot would tell the reader little.
            return withCause(e.folder.empty() || e.folder == "."
                                 ? std::string("cannot write in the current folder")
                                 : "cannot write in folder " + e.folder,
                             e.systemError);
        case ConversionFault::PixelOffsetOutOfRange:
            return e.file +
                   " is damaged: its pixel data offset points into its headers or past its end;"
                   " save it again from the paint program";
        case ConversionFault::Truncated:
            return e.file +
                   " is shorter than its header says (cut short when it was saved or"
                   " copied); save it again or restore it from a copy";
        case ConversionFault::RowLayoutUnknown:
            return e.file +
                   " is damaged: its length fits neither packed nor padded rows;"
                   " save it again from the paint program";
        case ConversionFault::NothingToConvert:
            return e.file + " is too small to hold one whole tile or panel; its twin is kept";
        case ConversionFault::PaletteUnmatched:
            // An empty otherFile means the colour was looked up in the file's own palette, a
            // filled one that it was looked up in the twin's. The fault's reporter thus chooses
            // the wording by setting or leaving that field.
            return e.file + " uses colour " + colourText(e) + ", which " +
                   (e.otherFile.empty() ? std::string("is not one of its first 16 palette entries")
                                        : "the palette of " + e.otherFile + " does not hold") +
                   "; paint with the palette's colours only, and change a colour by editing its"
                   " palette entry, saving with the palette kept";
        case ConversionFault::PaletteAmbiguous:
            // The choice by otherFile is the same as for an unmatched colour, but here two entries
            // hold the colour, so either index could be meant.
            return e.file + " uses colour " + colourText(e) + ", which " +
                   (e.otherFile.empty() ? std::string("its first 16 palette entries hold")
                                        : "the palette of " + e.otherFile + " holds") +
                   " twice, so its index cannot be told; save it again keeping the palette order";
        case ConversionFault::RebuiltWithoutTwin:
            return e.file + " had its palette rebuilt, and " + e.otherFile +
                   " cannot be read to put the colours back in order; save it again keeping the"
                   " palette order";
        case ConversionFault::TruecolourWithoutTwin:
            return e.file + " holds colours without a palette, and " + e.otherFile +
                   " cannot be read to give them their indexes; save it as an indexed (4- or"
                   " 8-bit) BMP";
        case ConversionFault::NotRegularFile:
            return e.file + " is not a regular file (a FIFO, device or folder)";
        case ConversionFault::ChangedDuringSync:
            return e.file + " changed during the sync; it will be synced on the next pass";
        case ConversionFault::DatedInFuture:
            return e.file + " is dated " + localDateText(e.date) +
                   ", in the future; correct its date (saving or touching the file fixes it)";
        case ConversionFault::ForeignLink:
            // The link's path is named because it may be a folder on the way to the file and not
            // the file's own name.
            return e.file + " is or passes through a link of another user (" + e.link +
                   "), which is not followed; replace the link by the file itself";
        case ConversionFault::StateUnreadable:
            return withCause("cannot read the state of " + e.file, e.systemError);
        case ConversionFault::ClaimsTooMuch:
            return e.file +
                   " is compressed and claims a picture far larger than its pixel data can hold;"
                   " save it again without compression";
        case ConversionFault::NoRoom:
            // The figures come from checkRoom. A new file of 5000 bytes with no canonical copy
            // takes two blocks of 4096 and one more, 12288 bytes, told as 12 KiB; with 12287 bytes
            // free the line says 11 KiB, so the shortage still shows.
            return "not enough free space for " + e.file + " in " +
                   (e.folder.empty() || e.folder == "." ? std::string("the current folder")
                                                        : "folder " + e.folder) +
                   ": the conversion writes " + sizeText(e.needed, true) + ", " +
                   sizeText(e.available, false) + " are free";
        case ConversionFault::LinkNotFollowed:
            return e.file +
                   " is a symbolic link or junction, which is not followed; put the file itself"
                   " in its place";
    }
    // Reached only by a value that none of the cases names, such as a number cast to the enum.
    return "unknown fault";
}
}  // namespace

// replaceFault fills savedAs when a failed replacement left a save set aside. That file holds
// someone's work, so its name has to reach the user whatever the fault was.
std::string describeError(const ConversionError& e) {
    if (e.savedAs.empty()) return faultText(e);
    return faultText(e) + "; a save of " + e.file + " made meanwhile is kept as " + e.savedAs;
}

}  // namespace seamwell
