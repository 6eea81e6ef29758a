// Binding functions: how a command's parameters are taken out of the host's parameter list.
//
// Every command's binding function <command>_Glue applies to parameter slot i the accessor that
// the parameter's code names, calls the command with those values in parameter order and stores
// its longint status in the result cell. The codes come from CommandList.h, so a theme file only
// writes TL_GLUE(TL_Play) for each of its commands; the compiler checks that the command's
// parameter types are exactly the types the accessors hand over.
#pragma once

#include <stdint.h>

#include <exception>
#include <type_traits>
#include <utility>

#include "CommandTable.h"

namespace glue {

// The accessor of each parameter code (the table of codes the command list uses).
template <uint8_t Code>
struct Param;

#define TL_PARAM_CODE(code, accessor)                                          \
  template <>                                                                  \
  struct Param<code> {                                                         \
    static decltype(auto) Get(CXParam& slot) { return slot.accessor(); }       \
    using Type = decltype(std::declval<CXParam&>().accessor());                \
  }

TL_PARAM_CODE(0x81, GetNativeReal);     // real, read
TL_PARAM_CODE(0x41, GetNativeRealPtr);  // real, written
TL_PARAM_CODE(0x82, GetCTextBlockPtr);  // text, read
TL_PARAM_CODE(0x42, GetCTextBlockPtr);  // text, written
TL_PARAM_CODE(0xC2, GetCTextBlockPtr);  // text, read and written
TL_PARAM_CODE(0x44, GetDate4DPtr);      // date, written
TL_PARAM_CODE(0x89, GetLong);           // longint, read
TL_PARAM_CODE(0x49, GetLongPtr);        // longint, written
TL_PARAM_CODE(0xC9, GetLongPtr);        // longint, read and written
TL_PARAM_CODE(0x4B, GetLongPtr);        // time (seconds), written
TL_PARAM_CODE(0x8A, GetPicHandle);      // picture, read
TL_PARAM_CODE(0x4A, GetPicHandlePtr);   // picture, written
TL_PARAM_CODE(0x4E, GetArrayPtr);       // real array, written
TL_PARAM_CODE(0x8E, GetArrayPtr);       // real array, read
TL_PARAM_CODE(0xCE, GetArrayPtr);       // real array, read and written
TL_PARAM_CODE(0x50, GetArrayPtr);       // longint array, written
TL_PARAM_CODE(0x90, GetArrayPtr);       // longint array, read
TL_PARAM_CODE(0x55, GetArrayPtr);       // string array, written
TL_PARAM_CODE(0x95, GetArrayPtr);       // string array, read
TL_PARAM_CODE(0x58, GetStringPtr);      // string, written
TL_PARAM_CODE(0x98, GetStringPtr);      // string, read
TL_PARAM_CODE(0xD8, GetStringPtr);      // string, read and written
TL_PARAM_CODE(0x9E, GetHandle);         // BLOB, read
TL_PARAM_CODE(0x5E, GetHandlePtr);      // BLOB, written
TL_PARAM_CODE(0xDE, GetHandlePtr);      // BLOB, read and written
TL_PARAM_CODE(0x00, GetArrayPtr);       // a two-dimensional real array (the code carries no kind)

#undef TL_PARAM_CODE

template <typename Function>
struct Signature;

template <typename Result, typename... Args>
struct Signature<Result (*)(Args...)> {
  using ResultType = Result;
  template <size_t... I, uint8_t... Codes>
  static constexpr bool Matches(std::index_sequence<I...>, std::integer_sequence<uint8_t, Codes...>) {
    return (std::is_same_v<Args, typename Param<Codes>::Type> && ...);
  }
  static constexpr size_t kArity = sizeof...(Args);
};

template <auto Command, uint8_t... Codes>
void Call(CXParam* params, CXResult* result) {
  using Sig = Signature<decltype(Command)>;
  static_assert(Sig::kArity == sizeof...(Codes), "the command takes one argument per parameter code");
  static_assert(Sig::Matches(std::make_index_sequence<sizeof...(Codes)>{},
                             std::integer_sequence<uint8_t, Codes...>{}),
                "each argument of the command has the type its parameter code hands over");
  static_assert(std::is_same_v<typename Sig::ResultType, long>, "a command answers a longint status");
  // Only operator new throws in this system: a command that runs out of memory answers
  // memFullErr, its scope guards having put back what it changed.
  try {
    [&]<size_t... I>(std::index_sequence<I...>) {
      result->SetLong(Command(Param<Codes>::Get(params[I])...));
    }(std::make_index_sequence<sizeof...(Codes)>{});
  } catch (const std::exception&) {
    result->SetLong(memFullErr);
  }
}

// The codes of every listed entry, by name: glue::Codes_TL_Play is the integer_sequence of the
// command's parameter codes.
#define TL_GLUE_COMMA_CODES(...) __VA_OPT__(, ) __VA_ARGS__
#define TL_COMMAND(slot, name, flags, codes, result) \
  using Codes_##name = std::integer_sequence<uint8_t TL_GLUE_COMMA_CODES codes>;
#include "CommandList.h"

template <auto Command, uint8_t... Codes>
void Bind(CXParam* params, CXResult* result, std::integer_sequence<uint8_t, Codes...>) {
  Call<Command, Codes...>(params, result);
}

}  // namespace glue

// Defines the binding function of one listed command.
#define TL_GLUE(name)                                            \
  void name##_Glue(CXParam* params, CXResult* result) {          \
    glue::Bind<&name>(params, result, glue::Codes_##name{});     \
  }
