#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace fc {

// Where a value stands in a JSON text, 1-based; line 0 when it was not found.
struct TextPosition {
  int line = 0;
  int column = 0;
};

// The position of the value at `path` (object keys and array indices, outermost first) in
// `text`, a document that has already parsed. When the path runs past what the text holds,
// the position of the deepest value on the way. Walks the text once, without recursion.
TextPosition findJsonValue(std::string_view text, const std::vector<std::string>& path);

}  // namespace fc
