// The pictures of what a pass changes: for each file a pass would write (a
// dry run) or wrote (the last pass), the file before and after and the
// tiles or panels that differ.
#pragma once

#include <functional>
#include <string>

#include "convert/picture.h"

namespace seamwell {

struct FileChange {
    std::string name;     // the file written, as the log names it
    std::string problem;  // why its new picture could not be made, or empty
    ChangePicture picture;
};

using FileChangeSink = std::function<void(const FileChange&)>;

// Each file the plan of a pass in `folder` ("" meaning the current folder)
// would write now, in the plan's order: before, the file as it is; after,
// what the pass would write, made in a scratch file of its own. Nothing in
// the folder is written, and no date changes. With `only`, that file alone
// (any letter case). Returns how many were given.
int plannedChanges(const std::string& folder, const FileChangeSink& sink,
                   const std::string& only = {});

// Each file the last pass that changed anything in `folder` wrote, as its
// record tells (checked as undo checks it): before, the version it kept (no
// picture for a file it created, nor where versions are off: `problem` says
// so); after, the file as it is now. With
// `only`, that file alone (any letter case).
int lastPassChanges(const std::string& folder, const FileChangeSink& sink,
                    const std::string& only = {});

}  // namespace seamwell
