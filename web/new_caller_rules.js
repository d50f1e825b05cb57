// What the New caller screen asks of the app's own caller code (src/app/web_main.cpp): the
// caps and ranges of a caller, the id a name gives, and the profile reader's verdict on a
// folder. The screen writes none of these rules itself.
export const rules = JSON.parse(Module.ccall("fc_web_caller_rules", "string", [], []));

// The id a new caller named `name` is kept as, free of every id in `taken`.
export const callerId = (name, taken) =>
  Module.ccall("fc_web_caller_id", "string", ["string", "string"], [name, [...taken].join("\n")]);

// The profile folder `dir` read and decoded as a run reads it: its errors, one a line ("" when
// it is good).
export const checkCaller = (dir) => Module.ccall("fc_web_check_caller", "string", ["string"], [dir]);
