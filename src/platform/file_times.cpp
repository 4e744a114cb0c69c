/*
 * Compares dates by the step they fall in, using a division that rounds down before 1970 too.
 */
#include "platform/file_times.h"

namespace seamwell {

FileTimestamp floorDivide(FileTimestamp value, FileTimestamp step) {
    FileTimestamp quotient = value / step;
    // Integer division drops the fraction, so -1 / 100 gives 0 and is lowered to -1.
    if (value % step != 0 && value < 0) --quotient;
    return quotient;
}

bool sameAtResolution(FileTimestamp a, FileTimestamp b, FileTimestamp resolution) {
    if (resolution <= 1) return a == b;
    return floorDivide(a, resolution) == floorDivide(b, resolution);
}

bool keptAtResolution(FileTimestamp stored, FileTimestamp wanted, FileTimestamp resolution) {
    if (stored == wanted) return true;
    if (resolution <= 1) return false;
    const FileTimestamp apart = stored > wanted ? stored - wanted : wanted - stored;
    // With a step of 100, 250 may come back as 200 or 300.
    return floorDivide(stored, resolution) * resolution == stored && apart < resolution;
}

}  // namespace seamwell
