// Shared libraries loaded when a feature first needs them rather than with the program, so
// that a start does not pay for what only some runs use (the MQTT station, PNG pictures).
//
// The functions are kept in a struct of pointers named after them, listed once:
//   #define KORVAN_PNG_FUNCTIONS(X) X(png_image_free) X(png_image_write_to_file)
//   struct PngLibrary { KORVAN_PNG_FUNCTIONS(KORVAN_LIBRARY_MEMBER) };
//   static PngLibrary library;
//   loadSharedLibrary("libpng16.so.16", {KORVAN_PNG_FUNCTIONS(KORVAN_LIBRARY_FUNCTION)});
#pragma once

#include <initializer_list>
#include <optional>
#include <string>

#define KORVAN_LIBRARY_MEMBER(name) decltype(&::name) name = nullptr;
// Resolves into the struct named `library` where the list is written.
#define KORVAN_LIBRARY_FUNCTION(name) ::korvan::LibraryFunction{reinterpret_cast<void**>(&library.name), #name},

namespace korvan {

struct LibraryFunction {
    void** address;  // the function pointer to set
    const char* name;
};

struct LibraryFailure {
    bool functionMissing = false;  // the library is there, but older than needed
    std::string detail;            // the loader's message, or the missing function's name

    // For the user: "cannot load the WHAT library: DETAIL (install PACKAGE)", or "SONAME has
    // no FUNCTION: NEEDED is needed".
    std::string message(const char* soname, const char* what, const char* package, const char* needed) const;
};

// Loads soname, for as long as the program runs, and sets each function; or says why not.
std::optional<LibraryFailure> loadSharedLibrary(const char* soname, std::initializer_list<LibraryFunction> functions);

}  // namespace korvan
