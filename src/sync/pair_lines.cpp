/*
 * Turns the outcome of one pair into the text of its log line. engrout and degrout convert through
 * convertAndLog, which hands the result to resultLine and appends the line to the caller's log.
 * The lines for name clashes and unsure saves convert nothing and are only returned, but they go
 * through the same failedLine as a failed conversion, so failures read alike. Each remark brings
 * its own leading space and parentheses, so remarks can be chained or left out freely.
 */
#include "sync/pair_lines.h"

#include "grout/layout.h"

namespace seamwell {

namespace {

// Every line of a pair begins with its direction and its normal name.
std::string pairLineStart(Direction direction, const std::string& normalName) {
    return directionInfo(direction).linePrefix + normalName;
}

std::string failedLine(Direction direction, const std::string& normalName,
                       const std::string& reason) {
    return pairLineStart(direction, normalName) + " failed: " + reason;
}

// An engrouted normal file that is no longer the game's 4-bit file, or no
// longer in its twin's palette order, and how to get that back; a normal
// palette that makes the grouted file ambiguous.
std::string normalFileRemarks(Direction direction, const std::string& normalName,
                              const ConversionResult& conversion) {
    std::string remarks;
    // Degrouting gets none of these remarks, even where the conversion reports an ambiguous
    // palette.
    if (direction != Direction::Engrout) return remarks;
    const std::string touch = "; touch its grouted file and sync again to ";
    const int bits = conversion.normalBitsPerPixel;
    // Zero means there is no depth to report. A depth wins over the palette order, so at most one
    // of these two remarks appears; 8 takes "an", as in "an 8-bit file".
    if (bits != 0)
        remarks += " (" + normalName + (bits == 8 ? " is an " : " is a ") + std::to_string(bits) +
                   "-bit file now, not the 4-bit one the game reads" + touch + "write it as 4-bit)";
    else if (conversion.paletteRestored)
        remarks += " (" + normalName + " keeps its editor's palette order" + touch + "put it back)";
    const PaletteAmbiguity& a = conversion.ambiguity;
    const bool grout = a.reservedColour == kGroutColour;
    // Entry 0 is a valid index, so only a negative number means that no entry was found. Any
    // reserved colour other than the grout is worded as the mask.
    if (a.reservedEntry >= 0)
        remarks += " (palette entry " + std::to_string(a.reservedEntry) + " holds the " +
                   (grout ? "grout" : "mask") +
                   " colour: in the grouted file its pixels cannot be told from " +
                   (grout ? "grout" : "masked ones") + "; give it another colour)";
    // Tested apart from the reserved colour: a palette with both troubles gets both remarks.
    if (a.firstTwin >= 0)
        remarks += " (palette entries " + std::to_string(a.firstTwin) + " and " +
                   std::to_string(a.secondTwin) +
                   " hold one colour: in the grouted file their pixels cannot be told apart; give "
                   "one of them another colour)";
    return remarks;
}

bool convertAndLog(GraphicsKind kind, Direction direction, const std::string& normalName,
                   const std::string& groutedName, ResultLog& log, const ConvertOptions& options) {
    const ConversionResult conversion =
        convertNamedPair(kind, direction, normalName, groutedName, options);
    // Logged before the outcome is returned, so a failed conversion leaves its line too.
    appendLine(log, resultLine(direction, normalName, conversion));
    return conversion.ok();
}

}  // namespace

std::string resultLine(Direction direction, const std::string& normalName,
                       const ConversionResult& conversion) {
    if (!conversion.ok()) {
        // The line names its file already: the reason calls it "it".
        ConversionError reason = conversion.error;
        // Changed in a copy, as the conversion is const. An error about the other file keeps that
        // file's name, which tells the reader which of the two is meant.
        if (reason.file == normalName) reason.file = "it";
        return failedLine(direction, normalName, describeError(reason));
    }
    std::string line = pairLineStart(direction, normalName);
    if (conversion.paletteRestored) line += " (palette order restored)";
    line += normalFileRemarks(direction, normalName, conversion);
    if (conversion.linksSplit) line += " (the destination's other hard links keep the old version)";
    return line;
}

std::string bothEditedRemark(const std::string& destinationName, const std::string& keptAs) {
    return " (" + destinationName + " was edited too; that version is kept as " + keptAs + ")";
}

std::string nameClashLine(const PairFiles& files) {
    // A clash on the normal name puts the clashing spelling itself at the head: with clash "a.BMP"
    // and clashWith "A.BMP" the line reads "a.BMP failed: it and A.BMP differ only in letter
    // case". Otherwise the normal name leads, and a clashing file of another name is spelled out.
    const std::string& lineName = files.clashOnNormal ? files.clash : files.normal;
    return failedLine(files.clashOnNormal ? Direction::Engrout : Direction::Degrout, lineName,
                      (files.clash == lineName ? "it" : files.clash) + " and " + files.clashWith +
                          " differ only in letter case; keep one of them");
}

std::string unsureSaveLine(const PairFiles& files) {
    return failedLine(
        Direction::Engrout, files.normal,
        "it and " + files.grouted +
            " differ, and both were saved in the second of the last sync, so their "
            "dates cannot tell which is newer; save again (or touch) the one to keep");
}

bool engrout(GraphicsKind kind, const std::string& normalName, const std::string& groutedName,
             ResultLog& log, const ConvertOptions& options) {
    return convertAndLog(kind, Direction::Engrout, normalName, groutedName, log, options);
}

bool degrout(GraphicsKind kind, const std::string& normalName, const std::string& groutedName,
             ResultLog& log, const ConvertOptions& options) {
    return convertAndLog(kind, Direction::Degrout, normalName, groutedName, log, options);
}

}  // namespace seamwell
