// The Win32 before/after view, driven by keys through the real window under
// Wine: Return on a converted line opens it, Down chooses a kept version,
// Space on Restore puts it back, Escape closes the view.
#include "ui/win32/picture_view_win32.h"

// after windows.h (from the header above), which it needs
#include <richedit.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "kind_fixture.h"
#include "platform/win32_support.h"
#include "sync/sync_pass.h"
#include "ui/win32/main_window_win32.h"
#include "win32_messages.h"

namespace seamwell::ui {
namespace {

namespace fs = std::filesystem;

// The reported length leaves out the terminating null, so the buffer gets one more character, and
// the count actually copied then trims it. For "ab" that is a buffer of 3 cut back to 2. A control
// without text gives an empty string.
std::string textOf(HWND control) {
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(control)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(
        GetWindowTextW(control, text.data(), static_cast<int>(text.size()))));
    return win32::narrow(text);
}

// The stream is a temporary that closes at the end of its statement, before the date is set. Were
// it still open, a later flush could overwrite that date with the current time.
void writeFile(const fs::path& path, const demo::Bytes& bytes, int secondsAgo) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::seconds(secondsAgo));
}

// Stream buffer iterators take every byte, whitespace included. A file that cannot be opened gives
// empty bytes, which then fail the comparison with the expected ones.
demo::Bytes readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(Win32ChangeView, ReturnOnAConvertedLineOpensItAndAVersionRestoresByKeys) {
    const fs::path folder =
        fs::temp_directory_path() / ("seamwell-view-" + std::to_string(GetCurrentProcessId()));
    // The process number keeps concurrent runs apart, but numbers are reused, so whatever an
    // earlier run left under this name is cleared first.
    fs::remove_all(folder);
    fs::create_directories(folder);
    const test::KindDirection engrout{GraphicsKind::UnmaskedTiles16, Direction::Engrout};
    const test::KindDirection degrout{GraphicsKind::UnmaskedTiles16, Direction::Degrout};
    const Counts counts = test::sampleCounts(GraphicsKind::UnmaskedTiles16);
    // Written as 100 seconds old against 1000 for the grouted file, so the source is 900 seconds
    // newer and the pass engrouts.
    writeFile(folder / "1TIL0000.BMP", test::kindSource(engrout, counts, 1), 100);
    const demo::Bytes oldGrouted = test::kindSource(degrout, counts, 2);
    writeFile(folder / "G1TIL0000.BMP", oldGrouted, 1000);

    // The callbacks capture this string by copy, so they do not depend on the test's local
    // variables.
    const std::string path = folder.string();
    HWND window = createMainWindow(
        GetModuleHandleW(nullptr),
        FolderPasses{.sync = [path](const std::string&) -> StoppableSyncPass {
                         return [path](ResultLog& log, const std::atomic<bool>&) {
                             PassOptions options;
                             options.folder = path;
                             return syncPass(log, options);
                         };
                     },
                     .undo = undoInFolder,
                     .watch = watchFolderForSaves},
        WindowStart{
            .folder = path, .settings = {}, .notice = {}, .keep = {}, .anotherWindowOpen = false});
    ASSERT_NE(window, nullptr);
    showMainWindow(window);
    SendMessageW(syncButtonOf(window), BM_CLICK, 0, 0);
    ASSERT_TRUE(pumpUntil([&] { return !passRuns(window); }));

    HWND logArea = logAreaOf(window);
    // An empty selection at position 0 puts the caret on the log's first line, the one Return acts
    // on.
    CHARRANGE start{0, 0};
    SendMessageW(logArea, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&start));
    SetFocus(logArea);
    pressKey(VK_RETURN);
    ASSERT_TRUE(pumpUntil([&] { return changeViewOf(window) != nullptr; }));
    HWND view = changeViewOf(window);
    const std::string summary = textOf(GetDlgItem(view, kViewSummaryId));
    // Searching backwards from position 0 can match only at the very start, so this tests for a
    // prefix.
    EXPECT_EQ(summary.rfind("G1TIL0000.BMP: ", 0), 0u) << summary;
    EXPECT_NE(summary.find(" of 4 tiles changed"), std::string::npos) << summary;
    EXPECT_FALSE(passRuns(window));  // Return on the line opened the view, and started no pass

    HWND versions = GetDlgItem(view, kViewVersionsId);
    HWND restore = GetDlgItem(view, kViewRestoreId);
    ASSERT_EQ(SendMessageW(versions, LB_GETCOUNT, 0, 0), 1);
    EXPECT_FALSE(IsWindowEnabled(restore));
    SetFocus(versions);
    pressKey(VK_DOWN);
    // Index 0 is the first row; with nothing selected the list box would answer LB_ERR, which is
    // -1.
    EXPECT_EQ(SendMessageW(versions, LB_GETCURSEL, 0, 0), 0);
    EXPECT_TRUE(IsWindowEnabled(restore));
    SetFocus(restore);
    pressKey(VK_SPACE);
    const std::string status = textOf(GetDlgItem(view, kViewStatusId));
    EXPECT_EQ(status.rfind("restored G1TIL0000.BMP from .seamwell/versions/", 0), 0u) << status;
    EXPECT_EQ(readFile(folder / "G1TIL0000.BMP"), oldGrouted);
    // The window's log says it too, after the pass's lines.
    const std::string logged = textOf(logArea);
    EXPECT_NE(logged.find("restored G1TIL0000.BMP from .seamwell/versions/"), std::string::npos)
        << logged;
    // The restore keeps the file it replaced as well, so the list grows from one version to two.
    EXPECT_EQ(SendMessageW(versions, LB_GETCOUNT, 0, 0), 2);

    pressKey(VK_ESCAPE);
    EXPECT_TRUE(pumpUntil([&] { return changeViewOf(window) == nullptr; }));
    DestroyWindow(window);
    MSG message;
    // Discards messages still queued for this thread without dispatching them, so that none is
    // left for a later test in the same process.
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    }
    // With an error code the removal does not throw, so a file that cannot be deleted does not
    // fail the test.
    std::error_code ignored;
    fs::remove_all(folder, ignored);
}

}  // namespace
}  // namespace seamwell::ui
