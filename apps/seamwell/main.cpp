// seamwell: the window. Syncs the normal and grouted versions of the graphics
// in the current folder at each press of Sync. Takes no arguments. Exit status:
// 0 after the window is closed, 1 when it cannot be opened (the reason is on
// standard error).

#include "ui/run_main_window.h"

int main(int, char** argv) {
    return seamwell::ui::runMainWindow(argv[0]);
}
