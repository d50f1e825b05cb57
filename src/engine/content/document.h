#pragma once
// Plain data documents (JSON text) read into values that app code can walk without
// knowing the parser: profiles and other small files next to the scenes.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace fc {

struct DocValue {
  enum class Kind { Null, Bool, Number, String, Array, Object };
  // Defined where DocValue is complete: `members` holds pairs of it, which some standard
  // libraries cannot destroy or copy inside the class.
  DocValue();
  DocValue(const DocValue&);
  DocValue(DocValue&&) noexcept;
  DocValue& operator=(const DocValue&);
  DocValue& operator=(DocValue&&) noexcept;
  ~DocValue();

  Kind kind = Kind::Null;
  bool boolean = false;
  double number = 0.0;
  std::string text;
  std::vector<DocValue> items;                              // Array
  std::vector<std::pair<std::string, DocValue>> members;    // Object, in file order

  bool isNull() const { return kind == Kind::Null; }
  bool isString() const { return kind == Kind::String; }
  bool isNumber() const { return kind == Kind::Number; }
  bool isArray() const { return kind == Kind::Array; }
  bool isObject() const { return kind == Kind::Object; }
  // The member of an object by key, or nullptr (also for a value that is not an object).
  // Lifetime: it points into this value: valid until the value gains a member, changes or goes.
  const DocValue* member(std::string_view key) const;

  static DocValue string(std::string s);
  static DocValue num(double v);
  static DocValue null();
  static DocValue array();
  static DocValue object();
  DocValue& set(std::string key, DocValue v);  // appends to an object
};

// The name of a kind for error messages ("a string", "an array", ...).
const char* docKindName(DocValue::Kind k);

inline constexpr std::size_t kMaxDocumentBytes = 1u << 20;

// Parses JSON text. On failure returns nullopt and "NAME: line L, column C: what" in `error`.
std::optional<DocValue> parseDocument(std::string_view text, const std::string& name, std::string* error);
// Reads and parses a regular file of at most `maxBytes` bytes.
std::optional<DocValue> readDocument(const std::string& path, std::string* error,
                                     std::size_t maxBytes = kMaxDocumentBytes);
// Pretty JSON text (two-space indent, members in their order), ending in a newline.
std::string writeDocument(const DocValue& v);

}  // namespace fc
