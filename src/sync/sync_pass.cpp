#include "sync/sync_pass.h"

#include <algorithm>

#include "platform/file_times.h"
#include "platform/replacement.h"
#include "platform/system_error.h"
#include "sync/pair_lines.h"
#include "sync/pair_names.h"

namespace seamwell {

namespace {

bool stopRequested(const SyncRun& run) {
    return run.options.stop != nullptr && run.options.stop->load();
}

// Converts the pair as its verdict says. Returns the verdict; a pair reached
// after a stop request is left alone and ends its run. The built names are
// those of the scheme; the files may spell them in any letter case.
DateVerdict syncPair(GraphicsKind kind, const std::string& builtNormal, SyncRun& run) {
    if (stopRequested(run)) return DateVerdict::NeitherExists;
    const std::string builtGrouted = groutedName(builtNormal);
    // What the listing does not hold is not compared: neither file exists.
    if (listedAsAbsent(run.names, builtNormal) && listedAsAbsent(run.names, builtGrouted))
        return DateVerdict::NeitherExists;
    const PairFiles files = pairFiles(run.names, builtNormal, builtGrouted);
    if (files.clashed()) {
        appendLine(run.log, nameClashLine(files));
        ++run.summary.failed;
        ++run.pairsFound;
        return DateVerdict::Same;
    }
    const PairPaths paths = pairPaths(run.options.folder, files.normal, files.grouted);
    const ComparedPair compared = pairStatesNow(paths);
    // Only a file that does not exist is missing: a state that cannot be read
    // would otherwise turn the pair's direction round, or skip it.
    if (compared.normal.error != 0 || compared.grouted.error != 0) {
        const bool onNormal = compared.normal.error != 0;
        const ConversionError unreadable{
            .fault = ConversionFault::StateUnreadable,
            .file = onNormal ? files.normal : files.grouted,
            .systemError = onNormal ? compared.normal.error : compared.grouted.error};
        appendLine(run.log, resultLine(onNormal ? Direction::Engrout : Direction::Degrout,
                                       files.normal, PairConversion{unreadable}));
        ++run.summary.failed;
        ++run.pairsFound;
        return DateVerdict::Same;
    }
    const DateVerdict verdict =
        compareDates(paths.normalPath, compared.normal, paths.groutedPath, compared.grouted);
    if (verdict != DateVerdict::NeitherExists) ++run.pairsFound;
    if (verdict == DateVerdict::Same || verdict == DateVerdict::NeitherExists) return verdict;
    const Direction direction =
        verdict == DateVerdict::NormalNewer ? Direction::Engrout : Direction::Degrout;
    const PairConversion conversion = convertPair(kind, direction, paths, compared, run.options);
    appendLine(run.log, resultLine(direction, files.normal, conversion));
    ++(conversion.ok() ? run.summary.converted : run.summary.failed);
    return verdict;
}

std::string countedLine(int count, const char* singular, const char* plural) {
    return std::to_string(count) + (count == 1 ? singular : plural);
}

}  // namespace

DateVerdict compareDates(const std::string& normalPath, const std::string& groutedPath) {
    return compareDates(normalPath, fileState(normalPath), groutedPath, fileState(groutedPath));
}

DateVerdict compareDates(const std::string& normalPath, const FileState& normal,
                         const std::string& groutedPath, const FileState& grouted) {
    if (!normal.exists && !grouted.exists) return DateVerdict::NeitherExists;
    if (!grouted.exists) return DateVerdict::NormalNewer;
    if (!normal.exists) return DateVerdict::GroutedNewer;
    if (sameAtResolution(normal.modifiedNs, grouted.modifiedNs, kSharedDateStep))
        return DateVerdict::Same;
    // Only pairs whose dates differ ask for their file systems' resolution.
    const FileTimestamp step = std::max(dateResolution(normalPath), dateResolution(groutedPath));
    return compareExistingDates(normal.modifiedNs, grouted.modifiedNs, step);
}

DateVerdict compareExistingDates(FileTimestamp normal, FileTimestamp grouted, FileTimestamp step) {
    if (sameAtResolution(normal, grouted, std::max(step, kSharedDateStep)))
        return DateVerdict::Same;
    return normal > grouted ? DateVerdict::NormalNewer : DateVerdict::GroutedNewer;
}

// The kind table lists the tile sheets first, in the order a set's sheets are
// synced, then the numbered kinds in the order of their runs.
void syncTileSheets(char digit, SyncRun& run) {
    for (const KindInfo& info : kKinds)
        if (!info.numbered) syncPair(info.kind, tileSheetName(digit, info.kind), run);
}

bool syncNumbered(char digit, GraphicsKind kind, std::int32_t index, SyncRun& run) {
    return syncPair(kind, numberedName(digit, kind, index), run) == DateVerdict::NeitherExists;
}

std::string summaryLine(const PassSummary& summary, bool dryRun) {
    if (summary.foundNone) {
        const std::string example = tileSheetName(setDigit(kFirstSet), kKinds[0].kind);
        return "The folder holds no graphics to sync (no file named like " + example + " or " +
               groutedName(example) + ").";
    }
    if (dryRun) {
        if (summary.converted == 0 && summary.failed == 0) return "Both versions are up to date.";
        return countedLine(summary.converted, " file would be converted.",
                           " files would be converted.");
    }
    if (summary.failed == 0) return "Both versions are up to date.";
    return countedLine(summary.failed, " file could not be synced.", " files could not be synced.");
}

std::string convertedLine(const PassSummary& summary) {
    return countedLine(summary.converted, " file converted.", " files converted.");
}

PassSummary syncPass(ResultLog& log, const ConvertOptions& options) {
    // Under a file-size limit (ulimit -f) a write past it would kill the
    // process mid-conversion, in the window as in the command. Ignored, the
    // write fails with EFBIG and the pair is reported as "File too large".
    reportFileSizeLimitAsError();
    SyncRun run{
        .log = log, .options = options, .summary = {}, .names = readFolderNames(options.folder)};
    // Temporary files of passes that were killed on this host: nobody needs
    // them, and they may be as large as the sheets. The listing tells whether
    // there may be any.
    if (!options.dryRun && (!run.names.listed || run.names.hasTemporaries))
        removeLeftoverTemporaries(options.folder);
    for (int set = kFirstSet; set <= kLastSet && !stopRequested(run); ++set) {
        const char digit = setDigit(set);
        syncTileSheets(digit, run);
        for (const KindInfo& info : kKinds) {
            if (!info.numbered) continue;
            for (std::int32_t index = 0; index < kIndexLimit && !stopRequested(run); ++index)
                if (syncNumbered(digit, info.kind, index, run)) break;
        }
    }
    if (stopRequested(run)) {
        run.summary.stopped = true;
        return run.summary;
    }
    run.summary.foundNone = run.pairsFound == 0;
    appendLine(log, summaryLine(run.summary, options.dryRun));
    return run.summary;
}

}  // namespace seamwell
