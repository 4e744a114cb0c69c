// The names of a pass's folder, looked up ignoring ASCII letter case, as on
// the disks the game comes from: "1til0000.bmp" is the file the scheme calls
// "1TIL0000.BMP".
#pragma once

#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace seamwell {

struct FolderNames {
    std::string folder;
    bool listed = false;  // the listing succeeded, and the sets below hold it
    // Every name of the folder in upper case: a pair none of whose names is
    // here has no file to compare.
    std::unordered_set<std::string> present;
    bool hasTemporaries = false;  // a name of the temporary files' form is among them
    // The names that some name with a lower-case letter folds onto, by their
    // upper-case form, with every name of the folder that folds onto it. A
    // name spelt in upper case alone is found as it is built: a folder of
    // such names, as Seamwell writes them, costs one listing and nothing more.
    std::unordered_map<std::string, std::vector<std::string>> folded;
};

// Reads the names in `folder` ("" meaning the current folder) once. Where
// the folder cannot be read, names are taken as built and every file is
// asked for.
FolderNames readFolderNames(const std::string& folder);

// The names of `folder` as a caller already knows them (`listed`), without
// reading the folder again.
FolderNames folderNamesOf(const std::string& folder, const std::vector<std::string>& listed);

// Whether the listing shows that no file goes by `built` in any letter case.
bool listedAsAbsent(const FolderNames& names, const std::string& built);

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
