/*
 * Builds the window texts that depend on a folder, a pass or a settings problem. Paths and problem
 * texts go through printableText before they join the fixed words, while times are inserted as
 * given. The undo tooltip and question both take their wording from undoPassText, so they name a
 * pass alike.
 */
#include "ui/common/window_texts.h"

#include "sync/result_log.h"

namespace seamwell::ui {

namespace {

// The last part of `folder`, its separators at the end left out: the root
// is shown as itself.
std::string lastPart(std::string folder) {
    while (folder.size() > 1 && (folder.back() == '/' || folder.back() == '\\')) folder.pop_back();
    const std::size_t slash = folder.find_last_of("/\\");
    // The second test holds only for a lone separator, which the loop above leaves in place: "/"
    // stays "/", while "/work/gfx/" gives "gfx".
    if (slash == std::string::npos || slash + 1 == folder.size()) return folder;
    return folder.substr(slash + 1);
}

}  // namespace

std::string windowTitle(const std::string& folder) {
    if (folder.empty()) return kProgramName;
    // The path is split before printableText sees it, so its changes cannot move the split.
    return printableText(lastPart(folder)) + " \u2014 " + kProgramName;
}

std::string folderButtonToolTip(const std::string& folder) {
    const std::string now =
        folder.empty() ? std::string("No folder chosen yet.") : "Now: " + printableText(folder);
    return "Choose the folder to sync (Ctrl+O); its menu lists the recent ones.\n" + now;
}

std::string undoPassText(const std::string& time, int files) {
    // Only exactly 1 takes the singular; 0 gives "0 files".
    return "the pass of " + time + ": " + std::to_string(files) + (files == 1 ? " file" : " files");
}

std::string undoToolTip(const std::string& time, int files) {
    return "Undo " + undoPassText(time, files) + " (Ctrl+Z)";
}

std::string undoQuestion(const std::string& time, int files) {
    return "Undo " + undoPassText(time, files) +
           "?\n\nEach file it replaced gets back the version it kept, and each file it made "
           "is put away with the versions. A file changed since is left as it is.";
}

std::string settingsIgnoredLine(const std::string& where, const std::string& problem) {
    return "The settings in " + printableText(where) + " could not be read (" +
           printableText(problem) + "); Seamwell starts with its defaults.";
}

}  // namespace seamwell::ui
