# Flags of the fuzz configuration (-DTAVLIN_FUZZ=ON with clang): every target is instrumented for
# libFuzzer's coverage and built with AddressSanitizer and UndefinedBehaviorSanitizer; the fuzz
# targets themselves add -fsanitize=fuzzer when they link (tests/fuzz/CMakeLists.txt).
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  message(FATAL_ERROR "TAVLIN_FUZZ needs clang: -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang")
endif()
if(TAVLIN_SANITIZE)
  message(FATAL_ERROR "TAVLIN_FUZZ already builds with the sanitizers: leave TAVLIN_SANITIZE off")
endif()
add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
                    -fno-sanitize-recover=undefined)
# The shared runtime, as g++ links it: the shared stand-ins and the bundle (linked with
# --no-undefined) take the sanitizers from one library that the executables load.
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -m32 --print-runtime-dir
                OUTPUT_VARIABLE TAVLIN_CLANG_RUNTIME_DIR OUTPUT_STRIP_TRAILING_WHITESPACE)
add_link_options(-fsanitize=address,undefined -shared-libsan -Wl,-rpath,${TAVLIN_CLANG_RUNTIME_DIR})
