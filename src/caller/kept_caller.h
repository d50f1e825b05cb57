#pragma once
// The caller chosen last, kept between launches beside the call list (its folder holds both),
// so that the menu starts on it. What is kept is the caller's profile folder, as the session
// read it; a folder that is gone or a file that is not this one's is no choice.
#include <string>

namespace fc::caller {

// The file beside the call list `historyFile` ("" when the list is not kept: nothing is kept).
std::string keptCallerPath(const std::string& historyFile);
// The kept folder, or "" (no file, or not one of this format).
std::string readKeptCaller(const std::string& path);
// Writes `dir` through a temporary file renamed over the old one; false with `error` set when
// it cannot be written.
bool writeKeptCaller(const std::string& path, const std::string& dir, std::string& error);

}  // namespace fc::caller
