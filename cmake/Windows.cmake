# The Windows deliverable, cross-built with cmake/Toolchain-mingw32.cmake:
#   bin/ASINTPPC.dll      the host layer: the Mac OS stand-in, every entry by ordinal
#   bin/QTMLClient.dll    QuickTime for Windows: the QuickTime stand-in
#   bin/QTMLGLUE.DLL      fills the plug-in's glue table (__InitQTMLGlue)
#   Tavlin.bundle/Contents/Windows/Tavlin.4DX   subsystems 1 to 3 and windows/
#   bin/tavlin-host.exe   the host stand-in, which loads Tavlin.4DX
# and the Windows tests, which ctest runs under Wine (the toolchain's emulator).
set(TAVLIN_WIN32 ${CMAKE_SOURCE_DIR}/platform/win32)
add_compile_options(-Wall -Wextra -Wno-multichar -fno-strict-aliasing)
add_link_options(-static -static-libgcc -static-libstdc++)
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
set(CMAKE_LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
set(CMAKE_ARCHIVE_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/lib)
set(CMAKE_SHARED_LIBRARY_PREFIX "")
find_program(TAVLIN_PYTHON3 python3 REQUIRED)
find_program(TAVLIN_NM i686-w64-mingw32-nm REQUIRED)
find_program(TAVLIN_DLLTOOL i686-w64-mingw32-dlltool REQUIRED)
enable_language(RC ASM)
include(cmake/Layering.cmake)

# POSIX calls the stand-ins use, over Win32 (put in front of every stand-in source).
add_library(TavlinWinCompat STATIC ${TAVLIN_WIN32}/compat/src/Compat.cpp ${TAVLIN_WIN32}/compat/src/Sockets.cpp)
target_link_libraries(TavlinWinCompat PUBLIC ws2_32 psapi)
# GCC 12's std::string copies set off a false -Wrestrict when inlined.
target_compile_options(TavlinWinCompat PRIVATE -Wno-restrict)
target_include_directories(TavlinWinCompat PUBLIC ${TAVLIN_WIN32}/compat/include)
set(TAVLIN_COMPAT_FLAGS -include ${TAVLIN_WIN32}/compat/include/tl_posix_compat.h)

# ---- the stand-ins' objects ----
file(GLOB macos_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/platform/macos/src/*.cpp)
file(GLOB asintppc_sources CONFIGURE_DEPENDS ${TAVLIN_WIN32}/asintppc/*.cpp)
# The loaded-image list walks the Windows loader instead of the ELF one.
list(FILTER macos_sources EXCLUDE REGEX "/Dyld\\.cpp$")
# FreeType has no mingw-w64 build in Debian: the Windows build has no font engine
# (asintppc/NoFontEngine.cpp), text is measured but not drawn.
list(FILTER macos_sources EXCLUDE REGEX "/QuickDrawFonts\\.cpp$")
add_library(WinMacOSObjects OBJECT ${macos_sources} ${asintppc_sources})
target_include_directories(WinMacOSObjects PUBLIC ${CMAKE_SOURCE_DIR}/platform/macos/include
  PRIVATE ${CMAKE_SOURCE_DIR}/platform/macos/testing ${CMAKE_SOURCE_DIR}/platform/macos/src
  ${TAVLIN_WIN32}/compat/include)
target_compile_options(WinMacOSObjects PRIVATE ${TAVLIN_COMPAT_FLAGS})

# The codecs' libraries (libjpeg, libpng, libtiff, giflib) have no mingw-w64 build in Debian:
# JPEG and PNG go through the Windows Imaging Component (qtml/WicCoding.cpp), GIF and TIFF are
# answered as unsupported (qtml/NoCodecs.cpp).
file(GLOB quicktime_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/platform/quicktime/src/*.cpp)
list(FILTER quicktime_sources EXCLUDE REGEX "/(GraphicsFormatGIF|GraphicsFormatTIFF|ImageCodingJPEG|ImageCodingPNG)\\.cpp$")
file(GLOB qtml_sources CONFIGURE_DEPENDS ${TAVLIN_WIN32}/qtml/*.cpp)
add_library(WinQuickTimeObjects OBJECT ${quicktime_sources} ${qtml_sources})
target_include_directories(WinQuickTimeObjects PUBLIC ${CMAKE_SOURCE_DIR}/platform/quicktime/include
  PRIVATE ${CMAKE_SOURCE_DIR}/platform/quicktime/testing ${CMAKE_SOURCE_DIR}/platform/quicktime/src
  ${TAVLIN_WIN32}/compat/include ${TAVLIN_WIN32}/qtml/include)
target_include_directories(WinQuickTimeObjects PRIVATE ${CMAKE_SOURCE_DIR}/platform/macos/include)
target_compile_options(WinQuickTimeObjects PRIVATE ${TAVLIN_COMPAT_FLAGS})

# The export lists and the glue table layout, from the entry points the objects define.
set(gen ${CMAKE_BINARY_DIR}/win32)
file(MAKE_DIRECTORY ${gen})
file(GLOB quicktime_headers CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/platform/quicktime/include/*.h
  ${CMAKE_SOURCE_DIR}/platform/quicktime/testing/*.h)
add_custom_command(
  OUTPUT ${gen}/ASINTPPC.def ${gen}/QTMLClient.def ${gen}/GlueList.h ${gen}/GlueThunks.S
  COMMAND ${TAVLIN_PYTHON3} ${TAVLIN_WIN32}/tools/make-exports.py --nm ${TAVLIN_NM}
    --ordinals ${TAVLIN_WIN32}/asintppc/Ordinals.txt --offsets ${TAVLIN_WIN32}/glue/Offsets.txt --out ${gen}
    --host-objects "$<TARGET_OBJECTS:WinMacOSObjects>"
    --quicktime-objects "$<TARGET_OBJECTS:WinQuickTimeObjects>"
    --quicktime-headers ${quicktime_headers} --late-bound ${CMAKE_SOURCE_DIR}/windows/LateBound.txt
  DEPENDS ${CMAKE_SOURCE_DIR}/windows/LateBound.txt WinMacOSObjects WinQuickTimeObjects "$<TARGET_OBJECTS:WinMacOSObjects>"
    "$<TARGET_OBJECTS:WinQuickTimeObjects>" ${TAVLIN_WIN32}/tools/make-exports.py
    ${TAVLIN_WIN32}/asintppc/Ordinals.txt ${TAVLIN_WIN32}/glue/Offsets.txt ${quicktime_headers}
  COMMAND_EXPAND_LISTS
  COMMENT "Writing the Windows export lists and the glue table layout"
  VERBATIM)
add_custom_target(WinExports DEPENDS ${gen}/ASINTPPC.def ${gen}/QTMLClient.def ${gen}/GlueList.h ${gen}/GlueThunks.S)

# ASINTPPC.dll and its import library by ordinal (no names in the importers' tables).
add_library(ASINTPPC SHARED $<TARGET_OBJECTS:WinMacOSObjects> ${gen}/ASINTPPC.def)
target_link_libraries(ASINTPPC PRIVATE TavlinWinCompat gdi32 user32 comdlg32)
add_dependencies(ASINTPPC WinExports)
add_custom_command(
  OUTPUT ${gen}/libasintppc.a
  COMMAND ${TAVLIN_DLLTOOL} -d ${gen}/ASINTPPC.def -l ${gen}/libasintppc.a -D ASINTPPC.dll
  DEPENDS ${gen}/ASINTPPC.def
  COMMENT "Writing the ASINTPPC.dll import library (by ordinal)"
  VERBATIM)
add_custom_target(AsintppcImports DEPENDS ${gen}/libasintppc.a)
add_library(TavlinHostLayer INTERFACE)
target_link_libraries(TavlinHostLayer INTERFACE ${gen}/libasintppc.a)
target_include_directories(TavlinHostLayer INTERFACE ${CMAKE_SOURCE_DIR}/platform/macos/include)
add_dependencies(TavlinHostLayer AsintppcImports ASINTPPC)

# QTMLClient.dll: QuickTime, over the host layer's Toolbox.
add_library(QTMLClient SHARED $<TARGET_OBJECTS:WinQuickTimeObjects> ${gen}/QTMLClient.def)
target_link_libraries(QTMLClient PRIVATE TavlinHostLayer TavlinWinCompat ${CMAKE_FIND_ROOT_PATH}/lib/libz.a
  gdi32 user32 ws2_32 windowscodecs ole32 oleaut32 uuid)
add_dependencies(QTMLClient WinExports)

# QTMLGLUE.DLL
add_library(QTMLGLUE SHARED ${TAVLIN_WIN32}/glue/GlueFill.cpp ${TAVLIN_WIN32}/glue/GlueStart.cpp
  ${TAVLIN_WIN32}/glue/QTMLGLUE.def)
set_target_properties(QTMLGLUE PROPERTIES OUTPUT_NAME QTMLGLUE SUFFIX .DLL)
target_include_directories(QTMLGLUE PRIVATE ${gen} ${CMAKE_SOURCE_DIR}/platform/quicktime/include)
target_link_libraries(QTMLGLUE PRIVATE QTMLClient TavlinHostLayer)
add_dependencies(QTMLGLUE WinExports)

# Kits, compiled for the plug-in.
file(GLOB kits_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/platform/kits/src/*.cpp)
add_library(TavlinKits STATIC ${kits_sources})
target_include_directories(TavlinKits PUBLIC ${CMAKE_SOURCE_DIR}/platform/kits/include)
target_link_libraries(TavlinKits PUBLIC TavlinHostLayer)
target_include_directories(TavlinKits PUBLIC ${CMAKE_SOURCE_DIR}/platform/quicktime/include)

# ---- the system ----
foreach(part framework toolbox media)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${part}/*.cpp)
  add_library(Win_${part} OBJECT ${sources})
  target_include_directories(Win_${part} PRIVATE ${CMAKE_SOURCE_DIR}/${part})
  tavlin_layered_includes(Win_${part} ${part})
  target_link_libraries(Win_${part} PUBLIC TavlinKits)
  # GCC 12 for mingw-w64 warns of strnlen bounds beyond a short literal source (a bound, not a
  # read); the Linux build's compiler does not.
  target_compile_options(Win_${part} PRIVATE -include ${CMAKE_SOURCE_DIR}/windows/Portability.h
    -Wno-stringop-overread)
endforeach()
file(GLOB windows_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/windows/*.cpp)
add_library(Win_windows OBJECT ${windows_sources})
target_include_directories(Win_windows PRIVATE ${CMAKE_SOURCE_DIR}/windows ${gen})
tavlin_layered_includes(Win_windows windows)
target_link_libraries(Win_windows PUBLIC TavlinKits)
add_dependencies(Win_windows WinExports)

set(TAVLIN_BUNDLE ${CMAKE_BINARY_DIR}/Tavlin.bundle)
add_library(Tavlin SHARED
  $<TARGET_OBJECTS:Win_framework> $<TARGET_OBJECTS:Win_toolbox> $<TARGET_OBJECTS:Win_media>
  $<TARGET_OBJECTS:Win_windows> ${gen}/GlueThunks.S
  ${CMAKE_SOURCE_DIR}/windows/Tavlin.def ${CMAKE_SOURCE_DIR}/windows/Tavlin.rc)
set_target_properties(Tavlin PROPERTIES PREFIX "" OUTPUT_NAME Tavlin SUFFIX .4DX
  RUNTIME_OUTPUT_DIRECTORY ${TAVLIN_BUNDLE}/Contents/Windows)
target_link_libraries(Tavlin PRIVATE TavlinKits TavlinHostLayer user32 gdi32 comdlg32 kernel32)
target_link_options(Tavlin PRIVATE -Wl,--no-undefined)
add_dependencies(Tavlin WinExports)

# The resource file and the command manifest, written by tools built here and run under Wine.
add_executable(tavlin-rez ${CMAKE_SOURCE_DIR}/platform/macos/tools/rez.cpp
  ${CMAKE_SOURCE_DIR}/platform/macos/src/ResourceFormat.cpp ${CMAKE_SOURCE_DIR}/platform/macos/src/MacRoman.cpp)
target_include_directories(tavlin-rez PRIVATE ${CMAKE_SOURCE_DIR}/platform/macos/include
  ${CMAKE_SOURCE_DIR}/platform/macos/src ${TAVLIN_WIN32}/compat/include)
target_compile_options(tavlin-rez PRIVATE ${TAVLIN_COMPAT_FLAGS})
target_link_libraries(tavlin-rez PRIVATE TavlinWinCompat)
set(TAVLIN_RSRC ${TAVLIN_BUNDLE}/Contents/Resources/Tavlin.rsrc)
add_custom_command(
  OUTPUT ${TAVLIN_RSRC}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${TAVLIN_BUNDLE}/Contents/Resources
  COMMAND tavlin-rez -o ${TAVLIN_RSRC} ${CMAKE_SOURCE_DIR}/resources/Tavlin.r
  DEPENDS tavlin-rez ${CMAKE_SOURCE_DIR}/resources/Tavlin.r
  COMMENT "Compiling Tavlin.rsrc (under Wine)"
  VERBATIM)
add_executable(make-manifest ${CMAKE_SOURCE_DIR}/media/tools/make-manifest.cpp)
target_include_directories(make-manifest PRIVATE ${CMAKE_SOURCE_DIR}/media)
target_link_libraries(make-manifest PRIVATE TavlinKits)
set(TAVLIN_MANIFEST ${TAVLIN_BUNDLE}/Contents/Resources/Tavlin.manifest)
add_custom_command(
  OUTPUT ${TAVLIN_MANIFEST}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${TAVLIN_BUNDLE}/Contents/Resources
  COMMAND make-manifest ${TAVLIN_MANIFEST}
  DEPENDS make-manifest ${CMAKE_SOURCE_DIR}/media/CommandList.h
  COMMENT "Writing Tavlin.manifest (under Wine)"
  VERBATIM)
add_custom_target(TavlinBundleResources ALL DEPENDS ${TAVLIN_RSRC} ${TAVLIN_MANIFEST})
add_dependencies(Tavlin TavlinBundleResources)

# ---- the host stand-in as a Windows program ----
file(GLOB host_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/platform/host/src/*.cpp)
add_library(TavlinHost STATIC ${host_sources})
target_include_directories(TavlinHost PUBLIC ${CMAKE_SOURCE_DIR}/platform/host/include
  PRIVATE ${TAVLIN_WIN32}/compat/include ${CMAKE_SOURCE_DIR}/platform/quicktime/include)
tavlin_layered_includes(TavlinHost platform/host)
target_compile_options(TavlinHost PRIVATE ${TAVLIN_COMPAT_FLAGS})
target_link_libraries(TavlinHost PUBLIC TavlinHostLayer QTMLClient TavlinWinCompat user32 gdi32)
add_executable(tavlin-host ${CMAKE_SOURCE_DIR}/platform/host/runner/main.cpp
  ${CMAKE_SOURCE_DIR}/platform/host/runner/Actions.cpp)
target_include_directories(tavlin-host PRIVATE ${TAVLIN_WIN32}/compat/include
  ${CMAKE_SOURCE_DIR}/platform/quicktime/testing ${CMAKE_SOURCE_DIR}/platform/quicktime/include)
target_compile_options(tavlin-host PRIVATE ${TAVLIN_COMPAT_FLAGS})
target_link_libraries(tavlin-host PRIVATE TavlinHost)

# ---- tests, run under Wine ----
include(cmake/GoogleTest.cmake)

# The whole plug-in as a static library, for tests of the Windows layer's own functions.
add_library(TavlinWindowsStatic STATIC
  $<TARGET_OBJECTS:Win_framework> $<TARGET_OBJECTS:Win_toolbox> $<TARGET_OBJECTS:Win_media>
  $<TARGET_OBJECTS:Win_windows> ${gen}/GlueThunks.S)
target_include_directories(TavlinWindowsStatic PUBLIC ${CMAKE_SOURCE_DIR}/windows ${CMAKE_SOURCE_DIR}/framework
  ${CMAKE_SOURCE_DIR}/toolbox ${CMAKE_SOURCE_DIR}/media)
target_link_libraries(TavlinWindowsStatic PUBLIC TavlinKits TavlinHostLayer user32 gdi32 comdlg32)
add_dependencies(TavlinWindowsStatic WinExports)

# tavlin_windows_test(NAME SOURCES... [LIBS libs...]): a GoogleTest program of the Windows build,
# run by ctest under Wine.
function(tavlin_windows_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES} ${T_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE ${T_LIBS} gmock gtest_main)
  target_compile_options(${name} PRIVATE -Wno-multichar)
  set(skip "")
  if(DEFINED TAVLIN_WINDOWS_SKIP_${name})
    set(skip "--gtest_filter=-${TAVLIN_WINDOWS_SKIP_${name}}")
  endif()
  add_test(NAME ${name} COMMAND ${name} --gtest_brief=1 ${skip})
  set_tests_properties(${name} PROPERTIES ENVIRONMENT
    "TAVLIN_BUILD=${CMAKE_BINARY_DIR};TAVLIN_SOURCE=${CMAKE_SOURCE_DIR}")
endfunction()
add_subdirectory(tests/windows)

# The suites of subsystems 1 to 3 that do not depend on the platform, built from their own test
# folders: command tests drive Tavlin.4DX through the host stand-in, as on Linux. The targets
# those folders name stand for their Windows counterparts here.
set(TAVLIN_TEST_INCLUDES ${CMAKE_SOURCE_DIR}/tests/support ${CMAKE_SOURCE_DIR}/platform/macos/testing
  ${CMAKE_SOURCE_DIR}/platform/quicktime/testing)
add_library(TavlinMacOS INTERFACE)
target_link_libraries(TavlinMacOS INTERFACE TavlinHostLayer)
add_library(TavlinQuickTime INTERFACE)
target_link_libraries(TavlinQuickTime INTERFACE QTMLClient)
target_include_directories(TavlinQuickTime INTERFACE ${CMAKE_SOURCE_DIR}/platform/quicktime/include)
add_library(TavlinTestSupport STATIC ${CMAKE_SOURCE_DIR}/tests/support/HostFixture.cpp
  ${CMAKE_SOURCE_DIR}/tests/windows/support/AllocationFailures.cpp)
target_include_directories(TavlinTestSupport PUBLIC ${TAVLIN_TEST_INCLUDES} PRIVATE ${TAVLIN_WIN32}/compat/include)
target_compile_options(TavlinTestSupport PRIVATE ${TAVLIN_COMPAT_FLAGS})
target_link_libraries(TavlinTestSupport PUBLIC TavlinHost gtest gmock)
function(tavlin_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  # Unit tests that link the system itself call QuickTime without the glue bound: those stay
  # Linux tests (a placeholder keeps their folders' dependencies valid).
  if("TavlinSystemStatic" IN_LIST T_LIBS OR "TavlinBaseStatic" IN_LIST T_LIBS)
    add_custom_target(${name})
    return()
  endif()
  tavlin_windows_test(${name} ${T_SOURCES} ${T_UNPARSED_ARGUMENTS}
    ${CMAKE_SOURCE_DIR}/tests/support/LeakCheckOptions.cpp LIBS ${T_LIBS})
  target_include_directories(${name} PRIVATE ${TAVLIN_TEST_INCLUDES} ${TAVLIN_WIN32}/compat/include)
  target_compile_options(${name} PRIVATE ${TAVLIN_COMPAT_FLAGS})
endfunction()
add_custom_target(TavlinResources DEPENDS TavlinBundleResources)
# Not yet here: media/allocation (its C++ allocation failures reach only the test program's own
# operator new, not the DLL's statically linked one), media/lifecycle, media/metering and
# media/tracks (the fixtures' paths do not resolve yet under Wine), media/moviefiles and
# media/complist (named pipes, std::filesystem and private headers).
set(TAVLIN_WINDOWS_SUITES media/codecdlg media/movie media/product)
# The stack-space patch and the threading-model alert are the Mac OS X build's.
set(TAVLIN_WINDOWS_SKIP_media_commands_test StartupTest.StackSpace*:StartupTest.ThreadingModel*)
foreach(suite ${TAVLIN_WINDOWS_SUITES})
  add_subdirectory(tests/${suite} ${CMAKE_BINARY_DIR}/tests/${suite})
endforeach()

