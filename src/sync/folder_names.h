// The names of a pass's folder, looked up ignoring ASCII letter case, as on
// the disks the game comes from: "1til0000.bmp" is the file the scheme calls
// "1TIL0000.BMP".
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

namespace seamwell {

struct FolderNames {
    std::string folder;
    // The names that some name with a lower-case letter folds onto, by their
    // upper-case form, with every name of the folder that folds onto it. A
    // name spelt in upper case alone is found as it is built: a folder of
    // such names, as Seamwell writes them, costs one listing and nothing more.
    std::unordered_map<std::string, std::vector<std::string>> folded;
};

// Reads the names in `folder` ("" meaning the current folder) once. Where
// the folder cannot be read, names are taken as built.
FolderNames readFolderNames(const std::string& folder);

// The names one pair's files go by. Each built name stands for the one file
// whose name equals it ignoring ASCII case, and keeps that file's own name.
// A file that does not exist yet is named after its existing twin: "G" added
// to or taken from the twin's name, and an added "G" in lower case where the
// twin's name has no upper-case letter. Where two files match one built name
// the pair cannot be synced: `clash` and `clashWith` name them.
struct PairFiles {
    std::string normal;
    std::string grouted;
    bool clashOnNormal = false;
    std::string clash;
    std::string clashWith;

    bool clashed() const { return !clash.empty(); }
};
PairFiles pairFiles(const FolderNames& names, const std::string& builtNormal,
                    const std::string& builtGrouted);

}  // namespace seamwell
