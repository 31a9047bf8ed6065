#pragma once

#include <utility>

// A library the program can do without (SDL for sound, libsecret for the secret store),
// opened when it is first needed rather than at every start. Its functions are members of
// a class derived from it, each declared with OPTIONAL_FUNCTION(name): the member is called
// like the library's function, takes its type from the library's header and its symbol
// from its name, so neither can drift from the other. Usable() is false when the library
// or one of the functions is missing; then none may be called.
class OptionalLibrary {
  public:
    explicit OptionalLibrary(const char* soname);
    OptionalLibrary(const OptionalLibrary&) = delete;
    OptionalLibrary& operator=(const OptionalLibrary&) = delete;

    bool Usable() const { return usable_; }

    // The function of that name, looked up in the library and in what it depends on.
    void* Symbol(const char* name);

  private:
    void* handle_;
    bool usable_;
};

template <typename Pointer>
class OptionalFunction {
  public:
    OptionalFunction(OptionalLibrary& library, const char* name)
        : function_(reinterpret_cast<Pointer>(library.Symbol(name))) {}

    template <typename... Arguments>
    decltype(auto) operator()(Arguments&&... arguments) const {
        return function_(std::forward<Arguments>(arguments)...);
    }

  private:
    Pointer function_;
};

// A variadic function's sentinel attribute does not carry over into the member's type.
#define OPTIONAL_FUNCTION(name)                                                               \
    _Pragma("GCC diagnostic push") _Pragma("GCC diagnostic ignored \"-Wignored-attributes\"") \
        OptionalFunction<decltype(&::name)>                                                   \
            name{*this, #name};                                                               \
    _Pragma("GCC diagnostic pop")
