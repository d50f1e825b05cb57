/*
 * Measures a word against each candidate with a full edit-distance table, then words the nearest
 * acceptable one as a hint that starts with a space, ready to follow other text.
 */
#include "engine/runtime/suggest.h"

#include <algorithm>
#include <cctype>

namespace fc {

namespace {
// Edits between two names: insertions, deletions, substitutions and swaps of two
// neighbouring letters (the commonest typo), letters compared without case.
std::size_t distance(std::string_view a, std::string_view b) {
  // The casts matter: std::tolower is undefined for negative values, which a plain char can hold.
  auto same = [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
  };
  const std::size_t w = b.size() + 1;
  // d[i * w + j] is the distance between the first i letters of a and the first j of b.
  std::vector<std::size_t> d((a.size() + 1) * w);
  for (std::size_t i = 0; i <= a.size(); ++i) d[i * w] = i;
  for (std::size_t j = 0; j <= b.size(); ++j) d[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    for (std::size_t j = 1; j <= b.size(); ++j) {
      std::size_t v = std::min({d[(i - 1) * w + j] + 1, d[i * w + j - 1] + 1,
                                d[(i - 1) * w + j - 1] + (same(a[i - 1], b[j - 1]) ? 0 : 1)});
      // "ab" against "ba" costs one swap here instead of two substitutions.
      if (i > 1 && j > 1 && same(a[i - 1], b[j - 2]) && same(a[i - 2], b[j - 1]))
        v = std::min(v, d[(i - 2) * w + j - 2] + 1);
      d[i * w + j] = v;
    }
  }
  return d[a.size() * w + b.size()];
}
}  // namespace

std::string closestName(std::string_view word, const std::vector<std::string>& candidates) {
  // Names in content are short; a long hostile word is never anybody's typo.
  if (word.empty() || word.size() > 256) return {};
  std::string best;
  std::size_t bestDistance = 0;
  for (const std::string& c : candidates) {
    if (c.size() > 256) continue;
    const std::size_t d = distance(word, c);
    // Up to 5 letters allow 1 edit, 9 letters allow 3.
    const std::size_t allowed = std::max<std::size_t>(1, std::max(word.size(), c.size()) / 3);
    // An exact match is no suggestion, but one differing only in case, at distance 0, is.
    if (c == word || d > allowed) continue;
    if (best.empty() || d < bestDistance) {
      best = c;
      bestDistance = d;
    }
  }
  return best;
}

std::string didYouMean(std::string_view word, const std::vector<std::string>& candidates) {
  const std::string best = closestName(word, candidates);
  return best.empty() ? std::string() : " (did you mean '" + best + "'?)";
}

}  // namespace fc
