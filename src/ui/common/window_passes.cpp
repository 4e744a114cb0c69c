#include "ui/common/window_passes.h"

#include <utility>

#include "sync/sync_pass.h"
#include "sync/undo.h"

namespace seamwell::ui {

StoppableSyncPass syncFolder(std::string folder) {
    return [folder = std::move(folder)](ResultLog& log, const std::atomic<bool>& stop) {
        PassOptions options;
        options.folder = folder;
        options.stop = &stop;
        return syncPass(log, options);
    };
}

StoppableSyncPass undoInFolder(std::string folder) {
    return [folder = std::move(folder)](ResultLog& log, const std::atomic<bool>&) {
        const UndoSummary undone = undoLastPass(log, folder, false);
        return PassSummary{.converted = undone.undone, .failed = undone.failed};
    };
}

}  // namespace seamwell::ui
