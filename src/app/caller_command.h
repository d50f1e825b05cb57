#pragma once
#include <string>
#include <vector>

namespace fc {

// `fakecall caller list [CONTENT]`: the profiles of a content folder, each with its name
// and message count, or why it is broken. Exit code.
int callerCommand(const std::vector<std::string>& args);
// The profile part of `fakecall check`: every profile read and its files decoded; errors
// name the file and the field. Returns the number of errors (printed to stderr).
int checkCallers(const std::string& contentDir);

}  // namespace fc
