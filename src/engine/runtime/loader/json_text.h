#pragma once
// Reading a JSON file of the content folder: the text parsed into a document, or one error
// that names the file and the line and column; and short pictures of values for error texts.
#include <nlohmann/json.hpp>
#include <string>

namespace fc::loader {

using json = nlohmann::json;

// Parses `text` into `out`. On failure sets `err` to "file[:line:col]: why" and returns
// false: a syntax error, brackets nested deeper than kMaxJsonDepth, or no memory.
bool parseDoc(const std::string& file, const std::string& text, json& out, std::string& err);

// A short picture of a value for an error text: at most a few levels and about 80
// characters, so a huge or deeply nested value is never serialised whole.
std::string excerpt(const json& v);

}  // namespace fc::loader
