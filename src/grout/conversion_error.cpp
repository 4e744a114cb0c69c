#include "grout/conversion_error.h"

#include <cstring>

#include "platform/file_times.h"

namespace seamwell {

namespace {
std::string withCause(const std::string& text, int systemError) {
    if (systemError == 0) return text;
    return text + " (" + std::strerror(systemError) + ")";
}
}  // namespace

std::string describeError(const ConversionError& e) {
    switch (e.fault) {
        case ConversionFault::None:
            return "";
        case ConversionFault::SourceUnreadable:
            return withCause("cannot read " + e.file, e.systemError);
        case ConversionFault::DestinationUnwritable:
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
            return e.file + (e.expectedBitsPerPixel == 8 ? " is not an " : " is not a ") +
                   std::to_string(e.expectedBitsPerPixel) + "-bit BMP";
        case ConversionFault::Compressed:
            return e.file + " is compressed";
        case ConversionFault::NegativeSize:
            return e.file + " has a negative width or height (top-down rows are not supported)";
        case ConversionFault::TooLarge:
            return e.file + " would be too large for a BMP file";
        case ConversionFault::NotRegularFile:
            return e.file + " is not a regular file (a FIFO, device or folder)";
        case ConversionFault::ChangedDuringSync:
            return e.file + " changed during the sync; it will be synced on the next pass";
        case ConversionFault::DatedInFuture:
            return e.file + " is dated " + localDateText(e.date) +
                   ", in the future; correct its date (saving or touching the file fixes it)";
    }
    return "unknown fault";
}

}  // namespace seamwell
