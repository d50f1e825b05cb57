#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace fc {

// The candidate closest to `word` by edit distance (letters compared without case), when
// it is close enough to be a likely typo: at most a third of the longer name's letters
// differ. Empty when none is.
std::string closestName(std::string_view word, const std::vector<std::string>& candidates);

// " (did you mean 'X'?)" for the closest candidate, or "" when there is none.
std::string didYouMean(std::string_view word, const std::vector<std::string>& candidates);

}  // namespace fc
