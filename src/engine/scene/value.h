#pragma once
#include <string>
#include <variant>

#include "engine/core/math.h"

namespace fc {

// The one argument that an operation or a routine started by name may take.
using Value = std::variant<std::monostate, bool, int, float, std::string, Color, Vec3>;

const char* valueKindName(const Value& v);

}  // namespace fc
