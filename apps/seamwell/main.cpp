// seamwell: the window. Syncs the normal and grouted versions of the graphics
// in DIR (default: the current folder) at each press of Sync. Exit status: 0
// after the window is closed (or --help, --version), 1 when it cannot be
// opened (the reason is on standard error), 2 for a usage error.

#include "ui/common/run_main_window.h"

int main(int argc, char** argv) {
    return seamwell::ui::runMainWindow(argc, argv);
}
