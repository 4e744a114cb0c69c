/*
 * Takes a picture of a folder with a source and a destination file, and later checks the folder
 * against that picture. snapshotPair and brokenInvariant go through the same small readers, so
 * both sides are measured alike: bytes, whole-second dates and a sorted list of names. The
 * snapshot has to be taken before the conversion runs. The check gathers its findings as text, one
 * line each, so one call can report several at once.
 */
#include "pair_state.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "platform/file_state.h"

namespace seamwell::test {

// Division rounds toward zero, so a negative remainder takes one more off: -1500000000 ns gives -1
// with a remainder of -500000000, hence -2.
std::int64_t modifiedSeconds(const std::string& path) {
    const FileState state = fileState(path);
    if (!state.exists) return -1;
    // Whole seconds, rounded down also before 1970.
    return state.modifiedNs / 1000000000 - (state.modifiedNs % 1000000000 < 0 ? 1 : 0);
}

demo::Bytes fileBytes(const std::string& path) {
    demo::Bytes bytes;
    const FileState state = fileState(path);
    if (!state.regular) return bytes;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return bytes;
    // Sized by the reported length, then cut to what fread delivered, so a file that shrank in
    // between leaves no zero padding at the end.
    bytes.resize(static_cast<std::size_t>(state.size));
    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), file));
    std::fclose(file);
    return bytes;
}

std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> result;
    // With an error code, a folder that cannot be opened gives an empty list instead of an
    // exception.
    std::error_code ignored;
    for (auto& entry : std::filesystem::directory_iterator(folder, ignored))
        result.push_back(entry.path().filename().string());
    // Directory order is unspecified, and brokenInvariant compares whole lists.
    std::sort(result.begin(), result.end());
    return result;
}

bool isTemporaryName(const std::string& name) {
    return name.starts_with(".seamwell-") && name.ends_with(".tmp");
}

PairSnapshot snapshotPair(const std::string& folder, const std::string& sourceName,
                          const std::string& destinationName) {
    PairSnapshot s;
    s.folder = folder;
    s.sourceName = sourceName;
    s.destinationName = destinationName;
    s.source = fileBytes(folder + "/" + sourceName);
    s.sourceDate = modifiedSeconds(folder + "/" + sourceName);
    s.destinationDate = modifiedSeconds(folder + "/" + destinationName);
    s.destinationExisted = s.destinationDate >= 0;
    if (s.destinationExisted) s.destination = fileBytes(folder + "/" + destinationName);
    s.names = namesIn(folder);
    return s;
}

std::string brokenInvariant(const PairSnapshot& before, Outcome outcome,
                            const demo::Bytes& converted, int* temporaryFiles) {
    std::string broken;
    auto report = [&broken](const std::string& what) { broken += what + "\n"; };
    const std::string sourcePath = before.folder + "/" + before.sourceName;
    const std::string destinationPath = before.folder + "/" + before.destinationName;

    if (fileBytes(sourcePath) != before.source) report(before.sourceName + " changed");
    if (modifiedSeconds(sourcePath) != before.sourceDate)
        report(before.sourceName + " changed its date");

    const std::int64_t date = modifiedSeconds(destinationPath);
    const bool exists = date >= 0;
    const demo::Bytes bytes = exists ? fileBytes(destinationPath) : demo::Bytes{};
    // A destination missing both before and after also counts as untouched.
    const bool untouched =
        exists == before.destinationExisted &&
        (!exists || (bytes == before.destination && date == before.destinationDate));
    const bool replaced = exists && bytes == converted && date == before.sourceDate;
    if (outcome == Outcome::Failed && !untouched)
        report(before.destinationName + " was touched by a failed conversion");
    if (outcome == Outcome::Converted && !replaced)
        report(before.destinationName + " is not the converted file with the source's date");
    if (outcome == Outcome::Either && !untouched && !replaced)
        report(before.destinationName + " is neither the old file nor the converted one");

    std::vector<std::string> names = namesIn(before.folder);
    // The count is added to the caller's number, so it can run over several checks and must start
    // out initialised. Without a counter the temporary names stay in the list and are reported.
    if (temporaryFiles != nullptr) {
        *temporaryFiles +=
            static_cast<int>(std::count_if(names.begin(), names.end(), isTemporaryName));
        std::erase_if(names, isTemporaryName);
    }
    std::vector<std::string> expected = before.names;
    // After Converted the new name is expected even when the file is absent, so its absence shows
    // in the list too.
    if (!before.destinationExisted && (outcome == Outcome::Converted || exists))
        expected.push_back(before.destinationName);
    std::sort(expected.begin(), expected.end());
    if (names != expected) {
        std::string listed;
        for (const auto& name : names) listed += " " + name;
        report("the folder holds" + listed);
    }
    return broken;
}

}  // namespace seamwell::test
