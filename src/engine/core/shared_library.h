#pragma once
// Shared libraries opened when first needed rather than when the program starts: the video
// decoder and the speech synthesiser pull in well over a hundred libraries between them,
// which a run that neither plays a video nor speaks should not pay for.
#include <string>
#include <vector>

namespace fc {

// One function a program takes from a shared library: the library's versioned name (its
// SONAME, e.g. "libavcodec.so.59"), the function's name, and where its address goes.
struct LibrarySymbol {
  const char* library;
  const char* name;
  void** slot;
};

// Opens each library named in `symbols`, in their order, and resolves every symbol into its
// slot. False with a message naming the library and what is wrong ("libavcodec.so.59 cannot
// be opened (...)", "libavcodec.so.59 has no avcodec_open2: ..."); then every slot is null.
// Libraries stay open for the life of the process. Thread-safe.
bool openSharedLibraries(const LibrarySymbol* symbols, int count, std::string* error);

// A table of functions of shared libraries, one struct per library: its members are listed once,
// in an X-macro of (library, function) pairs, from which both the members and the symbols are
// made:
//   #define FC_FOO_FUNCTIONS(X) X(FC_SONAME_FOO, foo_open) X(FC_SONAME_FOO, foo_close)
//   struct Foo {
//     static constexpr const char* kWhat = "the foo reader";  // as the error names it
//     FC_FOO_FUNCTIONS(FC_LIBRARY_SLOT)
//     std::vector<LibrarySymbol> symbols() { return {FC_FOO_FUNCTIONS(FC_LIBRARY_SYMBOL)}; }
//     void opened() {}  // optional: runs once, after every function was found
//   };
//   const Foo* foo = loadLibraryTable<Foo>(&error);
// Each member has the type of the function of its name in the library's header, so a call
// through it is checked as one to it.
#define FC_LIBRARY_SLOT(library, name) decltype(&::name) name = nullptr;
#define FC_LIBRARY_SYMBOL(library, name) ::fc::LibrarySymbol{library, #name, reinterpret_cast<void**>(&this->name)},

// The table, its libraries opened on the first call: once per process, whether that works or
// not (a failure is kept and given again at every later call). nullptr when a library or a
// function is missing, with `error` set to "WHAT cannot be loaded: " and openSharedLibraries'
// message. Thread-safe. Lifetime: the table lives for the whole process.
template <class Table>
const Table* loadLibraryTable(std::string* error) {
  struct Loaded {
    Table table;
    bool ok = false;
    std::string why;
    Loaded() {
      const std::vector<LibrarySymbol> symbols = table.symbols();
      ok = openSharedLibraries(symbols.data(), static_cast<int>(symbols.size()), &why);
      if constexpr (requires { table.opened(); })
        if (ok) table.opened();
    }
  };
  static const Loaded loaded;
  if (!loaded.ok && error) *error = std::string(Table::kWhat) + " cannot be loaded: " + loaded.why;
  return loaded.ok ? &loaded.table : nullptr;
}

namespace testing {
// From now on, in this process, openSharedLibraries() fails for every library whose name
// starts with `prefix` ("libavformat.so.") as for one that is not installed: how the tests
// see what a machine without it shows.
void refuseSharedLibraries(const std::string& prefix);
}  // namespace testing

}  // namespace fc
