#include "sync/sync_pass.h"

#include <csignal>

#include "platform/file_times.h"
#include "sync/pair_names.h"

namespace seamwell {

namespace {

constexpr GraphicsKind kTileSheets[] = {
    GraphicsKind::UnmaskedTiles16,
    GraphicsKind::MaskedTiles16,
    GraphicsKind::UnmaskedTiles8,
    GraphicsKind::MaskedTiles8,
};

bool stopRequested(const SyncRun& run) {
    return run.options.stop != nullptr && run.options.stop->load();
}

// Converts the pair as its verdict says. Returns the verdict; a pair reached
// after a stop request is left alone and ends its run. The built names are
// those of the scheme; the files may spell them in any letter case.
DateVerdict syncPair(GraphicsKind kind, const std::string& builtNormal, SyncRun& run) {
    if (stopRequested(run)) return DateVerdict::NeitherExists;
    const PairFiles files = pairFiles(run.names, builtNormal, groutedName(builtNormal));
    if (files.clashed()) {
        const ConversionError clash{
            .fault = ConversionFault::NameClash, .file = files.clash, .otherFile = files.clashWith};
        appendLine(run.log,
                   resultLine(files.clashOnNormal ? Direction::Engrout : Direction::Degrout,
                              files.clashOnNormal ? files.clash : files.normal, clash));
        ++run.summary.failed;
        return DateVerdict::Same;
    }
    const std::string& normal = files.normal;
    const std::string& grouted = files.grouted;
    const DateVerdict verdict =
        compareDates(pathIn(run.options.folder, normal), pathIn(run.options.folder, grouted),
                     run.utcOffsetSeconds);
    bool ok = true;
    switch (verdict) {
        case DateVerdict::NormalNewer:
            ok = engrout(kind, normal, grouted, run.log, run.options);
            break;
        case DateVerdict::GroutedNewer:
            ok = degrout(kind, normal, grouted, run.log, run.options);
            break;
        case DateVerdict::Same:
        case DateVerdict::NeitherExists:
            return verdict;
    }
    ++(ok ? run.summary.converted : run.summary.failed);
    return verdict;
}

std::string countedLine(int count, const char* singular, const char* plural) {
    return std::to_string(count) + (count == 1 ? singular : plural);
}

}  // namespace

DateVerdict compareDates(const std::string& normalPath, const std::string& groutedPath) {
    return compareDates(normalPath, groutedPath, currentUtcOffsetSeconds());
}

DateVerdict compareDates(const std::string& normalPath, const std::string& groutedPath,
                         std::int64_t utcOffsetSeconds) {
    const FileTimestamp normal = getFileTimestamp(normalPath, utcOffsetSeconds);
    const FileTimestamp grouted = getFileTimestamp(groutedPath, utcOffsetSeconds);
    if (normal == 0 && grouted == 0) return DateVerdict::NeitherExists;
    if (normal > grouted) return DateVerdict::NormalNewer;
    if (normal == grouted) return DateVerdict::Same;
    return DateVerdict::GroutedNewer;
}

void syncTileSheets(char digit, SyncRun& run) {
    for (GraphicsKind kind : kTileSheets) {
        syncPair(kind, tileSheetName(digit, kind), run);
    }
}

bool syncNumbered(char digit, GraphicsKind kind, std::int32_t index, SyncRun& run) {
    return syncPair(kind, numberedName(digit, kind, index), run) == DateVerdict::NeitherExists;
}

std::string summaryLine(const PassSummary& summary, bool dryRun) {
    if (dryRun) {
        if (summary.converted == 0 && summary.failed == 0) return "Both versions are up to date.";
        return countedLine(summary.converted, " file would be converted.",
                           " files would be converted.");
    }
    if (summary.failed == 0) return "Both versions are up to date.";
    return countedLine(summary.failed, " file could not be synced.", " files could not be synced.");
}

PassSummary syncPass(ResultLog& log, const ConvertOptions& options) {
    // Under a file-size limit (ulimit -f) a write past it would kill the
    // process mid-conversion, in the window as in the command. Ignored, the
    // write fails with EFBIG and the pair is reported as "File too large".
    std::signal(SIGXFSZ, SIG_IGN);
    // Looking the time zone up for each of thousands of dates doubled the cost
    // of a pass over a folder in step; one offset for the whole pass also
    // compares every pair alike.
    SyncRun run{.log = log,
                .options = options,
                .summary = {},
                .utcOffsetSeconds = currentUtcOffsetSeconds(),
                .names = readFolderNames(options.folder)};
    for (int set = kFirstSet; set <= kLastSet && !stopRequested(run); ++set) {
        const char digit = setDigit(set);
        syncTileSheets(digit, run);
        for (GraphicsKind kind : {GraphicsKind::MaskedBitmap, GraphicsKind::SpriteSheet}) {
            for (std::int32_t index = 0; index < kIndexLimit && !stopRequested(run); ++index)
                if (syncNumbered(digit, kind, index, run)) break;
        }
    }
    if (stopRequested(run)) {
        run.summary.stopped = true;
        return run.summary;
    }
    appendLine(log, summaryLine(run.summary, options.dryRun));
    return run.summary;
}

}  // namespace seamwell
