/*
 * Turns JSON text into an AdProfile and refuses the whole text at the first bad field.
 * loadAdProfile chooses a path and reads the file, parseAdProfile parses the text, and parse walks
 * the tree with helpers that each check one value. The helpers throw FieldError with the dotted
 * path of the field; parseAdProfile catches it, so its caller sees an empty optional and one error
 * line.
 */
#include "platform/ads/ad_profile.h"

#include "engine/runtime/assets.h"

#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>
#include <sstream>

namespace fc::platform {

namespace {

using nlohmann::json;

// Thrown inside the parser only; turned into the error line at the entry point.
struct FieldError {
  std::string path;
  std::string message;
};

// An empty path adds no dot: "units.a" and "fillRate" give "units.a.fillRate", while "" and "seed"
// give "seed".
std::string join(std::string_view path, std::string_view key) {
  std::string s(path);
  if (!s.empty()) s += '.';
  s += key;
  return s;
}

std::string typeOf(const json& v) { return v.type_name(); }

double number(const json& v, const std::string& path) {
  if (!v.is_number()) throw FieldError{path, "expected a number, got " + typeOf(v)};
  return v.get<double>();
}

std::string shown(double d) {
  std::ostringstream s;
  s << d;
  return s.str();
}

double rate(const json& v, const std::string& path) {
  const double d = number(v, path);
  // Both ends are allowed. The negated form also refuses NaN, for which every comparison is false.
  if (!(d >= 0.0 && d <= 1.0)) throw FieldError{path, "must be between 0 and 1, got " + shown(d)};
  return d;
}

double seconds(const json& v, const std::string& path) {
  const double d = number(v, path);
  if (!(d >= 0.0)) throw FieldError{path, "must not be negative, got " + shown(d)};
  return d;
}

void requireObject(const json& v, const std::string& path) {
  if (!v.is_object()) throw FieldError{path, "expected an object, got " + typeOf(v)};
}

// Writes only the fields present in v, so whatever unit held on entry stays as the default for the
// rest. The caller must therefore fill unit first.
void parseUnit(const json& v, const std::string& path, AdUnitProfile& unit) {
  requireObject(v, path);
  for (const auto& [key, value] : v.items()) {
    const std::string field = join(path, key);
    if (key == "fillRate") {
      unit.fillRate = rate(value, field);
    } else if (key == "displayFailureRate") {
      unit.displayFailureRate = rate(value, field);
    } else if (key == "loadLatency") {
      unit.loadLatency = seconds(value, field);
    } else if (key == "rewardedSeconds") {
      unit.rewardedSeconds = seconds(value, field);
    } else if (key == "rewardLabel") {
      if (!value.is_string()) throw FieldError{field, "expected a string, got " + typeOf(value)};
      unit.rewardLabel = value.get<std::string>();
    } else if (key == "rewardAmount") {
      // A number written with a fraction is refused even when it is whole, such as 10.0.
      if (!value.is_number_integer()) throw FieldError{field, "expected an integer, got " + typeOf(value)};
      constexpr auto lo = std::numeric_limits<std::int32_t>::min();
      constexpr auto hi = std::numeric_limits<std::int32_t>::max();
      // The library keeps non-negative literals as unsigned and negative ones as signed, so each
      // kind needs one bound only. The test has to come before the cast: 4294967306 would
      // otherwise narrow to 10.
      const bool fits = value.is_number_unsigned() ? value.get<std::uint64_t>() <= std::uint64_t{hi}
                                                   : value.get<std::int64_t>() >= lo;
      if (!fits) throw FieldError{field, "must fit in 32 bits, got " + value.dump()};
      const auto n = value.get<std::int64_t>();
      unit.rewardAmount = static_cast<std::int32_t>(n);
    } else {
      // A misspelt key is an error, so it cannot silently leave a default in force.
      throw FieldError{field,
                       "unknown field (known: fillRate, loadLatency, displayFailureRate, "
                       "rewardLabel, rewardAmount, rewardedSeconds)"};
    }
  }
}

AdProfile parse(const json& root) {
  requireObject(root, "(top level)");
  AdProfile profile;
  // "*" first: the other units start from it.
  if (const auto units = root.find("units"); units != root.end()) {
    // The loop below iterates over the units without checking their type again, so this check has
    // to stay ahead of it.
    requireObject(*units, "units");
    if (const auto star = units->find("*"); star != units->end()) parseUnit(*star, "units.*", profile.defaults);
  }
  // Copied before the loop because the library walks members in key order, which puts "fallback"
  // ahead of "units". With a "*" fillRate of 0.8 and a fallback that gives only loadLatency, the
  // fallback keeps 0.8.
  profile.fallback = profile.defaults;
  for (const auto& [key, value] : root.items()) {
    if (key == "seed") {
      // Negative numbers and fractions are refused, and their value is quoted in the message; for
      // other types the type is named.
      if (!value.is_number_unsigned())
        throw FieldError{key, "expected a non-negative integer, got " + (value.is_number() ? value.dump() : typeOf(value))};
      profile.seed = value.get<std::uint64_t>();
    } else if (key == "offline") {
      if (!value.is_boolean()) throw FieldError{key, "expected true or false, got " + typeOf(value)};
      profile.offline = value.get<bool>();
    } else if (key == "initLatency") {
      profile.initLatency = seconds(value, key);
    } else if (key == "units") {
      for (const auto& [id, unit] : value.items()) {
        // Already held in profile.defaults; it must not become a named unit as well.
        if (id == "*") continue;
        AdUnitProfile p = profile.defaults;
        parseUnit(unit, "units." + id, p);
        profile.units.emplace(id, std::move(p));
      }
    } else if (key == "fallback") {
      parseUnit(value, key, profile.fallback);
    } else {
      throw FieldError{key, "unknown field (known: seed, offline, initLatency, units, fallback)"};
    }
  }
  return profile;
}

// "content/ads/offline.json" gives "offline". A file called just ".json" keeps its name, since the
// length test stops the result from being empty.
std::string baseName(std::string_view path) {
  const auto slash = path.find_last_of('/');
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (name.size() > 5 && name.substr(name.size() - 5) == ".json") name.remove_suffix(5);
  return std::string(name);
}

}  // namespace

std::optional<AdProfile> parseAdProfile(std::string_view text, std::string_view fileName,
                                        std::string* error) {
  // Callers may pass a null error, in which case the message is dropped and only the empty result
  // tells of the failure.
  auto fail = [&](std::string_view message) -> std::optional<AdProfile> {
    if (error) {
      *error = fileName;
      *error += ": ";
      *error += message;
    }
    return std::nullopt;
  };
  json root;
  try {
    root = json::parse(text.begin(), text.end());
  } catch (const json::exception& e) {
    return fail(std::string("not valid JSON: ") + e.what());
  }
  try {
    AdProfile profile = parse(root);
    profile.name = baseName(fileName);
    return profile;
  } catch (const FieldError& e) {
    return fail(e.path + ": " + e.message);
  } catch (const json::exception& e) {
    return fail(e.what());
  }
}

std::optional<AdProfile> loadAdProfile(std::string_view nameOrFile, std::string_view contentDir,
                                       std::string* error) {
  std::string path;
  // Only the ending decides: "offline" with the content folder "content" becomes
  // "content/ads/offline.json", while "my.json" is used as it stands, without contentDir.
  if (nameOrFile.size() >= 5 && nameOrFile.substr(nameOrFile.size() - 5) == ".json") {
    path = nameOrFile;
  } else {
    path = contentDir;
    path += "/ads/";
    path += nameOrFile;
    path += ".json";
  }
  std::string text, why;
  // Regular files only, so a FIFO or a device in its place never blocks the run.
  if (!readRegularFile(path, 1u << 20, text, &why)) {
    // Cuts the path and two separator characters by length, without comparing them, so the reason
    // is not preceded by a second copy of the path. For "a.json" that is eight characters; a
    // shorter text is kept whole.
    const std::string reason = why.size() > path.size() + 2 ? why.substr(path.size() + 2) : why;
    if (error) *error = path + ": cannot open the ad profile" + (reason == "file not found" ? "" : " (" + reason + ")");
    return std::nullopt;
  }
  return parseAdProfile(text, path, error);
}

}  // namespace fc::platform
