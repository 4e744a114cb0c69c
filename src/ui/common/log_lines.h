// How the log shows its lines, as plain values that any window can use: which
// lines report a failure, the colour they are drawn in, and what the empty log
// says.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace seamwell::ui {

// True for a conversion's line that reports a failure ("(en) NAME failed: ...")
// and for the summary of a pass in which something failed.
bool isFailureLine(std::string_view line);

// True for a conversion's failure line alone, not the summary: the lines a
// user looks for after a pass that failed somewhere.
bool isFileFailureLine(std::string_view line);

// The failure to go to from line `current`: the first of `failureLines` (line
// numbers in ascending order) after it, or with `forward` false the last
// before it, going round the log's end. -1 when there is none.
int adjacentFailure(const std::vector<int>& failureLines, int current, bool forward);

struct Rgb {
    int red = 0;
    int green = 0;
    int blue = 0;

    friend bool operator==(const Rgb&, const Rgb&) = default;
};

// The colour of failure lines on `background`: a red that stays readable on
// it, dark on a light background and light on a dark one.
Rgb failureTextColour(Rgb background);

// The contrast ratio of two colours as WCAG defines it, 1 to 21.
double contrastRatio(Rgb first, Rgb second);

// What the empty log shows: the folder a press of Sync works in.
std::string folderPlaceholder(const std::string& absoluteFolder);

}  // namespace seamwell::ui
