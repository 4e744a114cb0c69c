#include "sync/pair_lines.h"

namespace seamwell {

namespace {

// Every line of a pair begins with its direction and its normal name.
std::string pairLineStart(Direction direction, const std::string& normalName) {
    return (direction == Direction::Engrout ? "(en) " : "(de) ") + normalName;
}

std::string failedLine(Direction direction, const std::string& normalName,
                       const std::string& reason) {
    return pairLineStart(direction, normalName) + " failed: " + reason;
}

bool convertAndLog(GraphicsKind kind, Direction direction, const std::string& normalName,
                   const std::string& groutedName, ResultLog& log, const ConvertOptions& options) {
    const PairConversion conversion =
        convertNamedPair(kind, direction, normalName, groutedName, options);
    appendLine(log, resultLine(direction, normalName, conversion));
    return conversion.ok();
}

}  // namespace

std::string resultLine(Direction direction, const std::string& normalName,
                       const PairConversion& conversion) {
    if (!conversion.ok()) {
        // The line names its file already: the reason calls it "it".
        ConversionError reason = conversion.error;
        if (reason.file == normalName) reason.file = "it";
        return failedLine(direction, normalName, describeError(reason));
    }
    std::string line = pairLineStart(direction, normalName);
    if (conversion.paletteRestored) line += " (palette order restored)";
    if (conversion.linksSplit) line += " (the destination's other hard links keep the old version)";
    return line;
}

std::string bothEditedRemark(const std::string& destinationName, const std::string& keptAs) {
    return " (" + destinationName + " was edited too; that version is kept as " + keptAs + ")";
}

std::string nameClashLine(const PairFiles& files) {
    const std::string& lineName = files.clashOnNormal ? files.clash : files.normal;
    return failedLine(files.clashOnNormal ? Direction::Engrout : Direction::Degrout, lineName,
                      (files.clash == lineName ? "it" : files.clash) + " and " + files.clashWith +
                          " differ only in letter case; keep one of them");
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
