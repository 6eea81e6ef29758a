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
# FreeType has no mingw-w64 build in Debian: the Windows build's font engine is GDI
# (asintppc/GdiFontEngine.cpp).
list(FILTER macos_sources EXCLUDE REGEX "/QuickDrawFonts\\.cpp$")
add_library(WinMacOSObjects OBJECT ${macos_sources} ${asintppc_sources})
target_include_directories(WinMacOSObjects PUBLIC ${CMAKE_SOURCE_DIR}/platform/macos/include
  ${TAVLIN_WIN32}/asintppc/include PRIVATE ${CMAKE_SOURCE_DIR}/platform/macos/testing ${CMAKE_SOURCE_DIR}/platform/macos/src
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
target_include_directories(WinQuickTimeObjects PRIVATE ${CMAKE_SOURCE_DIR}/platform/macos/include
  ${TAVLIN_WIN32}/asintppc/include)
target_compile_options(WinQuickTimeObjects PRIVATE ${TAVLIN_COMPAT_FLAGS})

# The export lists and the glue table layout, from the entry points the objects define.
set(gen ${CMAKE_BINARY_DIR}/win32)
file(MAKE_DIRECTORY ${gen})
file(GLOB quicktime_headers CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/platform/quicktime/include/*.h
  ${CMAKE_SOURCE_DIR}/platform/quicktime/testing/*.h ${TAVLIN_WIN32}/qtml/include/QTMLWindows.h)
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
target_include_directories(TavlinHostLayer INTERFACE ${CMAKE_SOURCE_DIR}/platform/macos/include
  ${TAVLIN_WIN32}/asintppc/include)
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
  # The commands' path step and the plug-in's temporary folder of the Mac OS X build: the
  # Windows bodies are in windows/WinPlugFiles.cpp.
  list(FILTER sources EXCLUDE REGEX "/framework/(PathConversions|PlugTempFolder)\\.cpp$")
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
target_include_directories(Win_windows PRIVATE ${CMAKE_SOURCE_DIR}/windows ${gen} ${TAVLIN_WIN32}/qtml/include)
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
  # Test folders on Wine's drive Z: (the Unix root), so that their paths are POSIX paths as the
  # stand-ins and the fixtures expect, not Wine's C:/users/.../Temp.
  set_tests_properties(${name} PROPERTIES ENVIRONMENT
    "TAVLIN_BUILD=${CMAKE_BINARY_DIR};TAVLIN_SOURCE=${CMAKE_SOURCE_DIR};TEST_TMPDIR=${CMAKE_BINARY_DIR}/test-tmp/")
endfunction()
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/test-tmp)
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
add_library(TavlinQuickTimeTesting INTERFACE)
target_link_libraries(TavlinQuickTimeTesting INTERFACE TavlinQuickTime)
# The system as static libraries for the unit tests that link it, as on Linux: its QuickTime
# calls go by name to QTMLClient.dll (no glue table), the host layer by ordinal.
add_library(TavlinBaseStatic STATIC $<TARGET_OBJECTS:Win_framework> $<TARGET_OBJECTS:Win_toolbox>
  $<TARGET_OBJECTS:Win_windows>)
add_library(TavlinSystemStatic STATIC $<TARGET_OBJECTS:Win_framework> $<TARGET_OBJECTS:Win_toolbox>
  $<TARGET_OBJECTS:Win_media> $<TARGET_OBJECTS:Win_windows>)
target_include_directories(TavlinBaseStatic PUBLIC ${CMAKE_SOURCE_DIR}/framework ${CMAKE_SOURCE_DIR}/toolbox)
target_include_directories(TavlinSystemStatic PUBLIC ${CMAKE_SOURCE_DIR}/framework ${CMAKE_SOURCE_DIR}/toolbox
  ${CMAKE_SOURCE_DIR}/media)
foreach(lib TavlinBaseStatic TavlinSystemStatic)
  target_link_libraries(${lib} PUBLIC TavlinMacOS TavlinQuickTime TavlinKits user32 gdi32 comdlg32)
  add_dependencies(${lib} WinExports)
endforeach()
file(WRITE ${gen}/NotBuilt.cpp "int main() { return 0; }\n")
function(tavlin_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  # A placeholder, never built nor run, keeps the folder's settings of the program valid.
  if(name IN_LIST TAVLIN_WINDOWS_NOT_BUILT)
    add_executable(${name} EXCLUDE_FROM_ALL ${gen}/NotBuilt.cpp)
    return()
  endif()
  tavlin_windows_test(${name} ${T_SOURCES} ${T_UNPARSED_ARGUMENTS}
    ${CMAKE_SOURCE_DIR}/tests/support/LeakCheckOptions.cpp LIBS ${T_LIBS} TavlinWinCompat)
  target_include_directories(${name} PRIVATE ${TAVLIN_TEST_INCLUDES} ${TAVLIN_WIN32}/compat/include)
  target_compile_options(${name} PRIVATE ${TAVLIN_COMPAT_FLAGS})
endfunction()
include(cmake/TestResources.cmake)
add_custom_target(TavlinResources DEPENDS TavlinBundleResources)
# The QuickTime VR movie writer and tlqt-vrgen, as on Linux.
add_library(TavlinVRMovieWriter STATIC ${CMAKE_SOURCE_DIR}/platform/quicktime/tools/VRMovieWriter.cpp)
target_include_directories(TavlinVRMovieWriter PUBLIC ${CMAKE_SOURCE_DIR}/platform/quicktime/tools)
target_link_libraries(TavlinVRMovieWriter PUBLIC TavlinQuickTime TavlinMacOS)
add_executable(tlqt-vrgen ${CMAKE_SOURCE_DIR}/platform/quicktime/tools/vrgen.cpp)
target_link_libraries(tlqt-vrgen PRIVATE TavlinVRMovieWriter)
# Every test group of subsystems 1 to 3 runs here (the tests/framework, tests/toolbox and
# tests/media folders), except what the two lists below leave out, each with its reason.
set(TAVLIN_WINDOWS_SUITES
  framework/areas framework/forms framework/paths framework/services framework/values
  toolbox/atoms toolbox/components toolbox/dialogs toolbox/export toolbox/files toolbox/importers
  toolbox/offscreens toolbox/pict toolbox/pictures toolbox/pixelops toolbox/utils
  media/allocation media/area media/codecdlg media/complist media/editing media/lifecycle media/metering
  media/movie media/moviefiles media/pictures media/product media/text media/tracks media/urldialog
  media/video media/vr)
# Test programs not built for Windows:
#   allocation_failures_test  its C++ allocation failures reach only the test program's own operator
#                             new, not the one linked statically into Tavlin.4DX;
#   moviefiles_commands_test  named pipes (mkfifo) and std::filesystem paths used as POSIX strings;
#   toolbox_files_tests       its fixture makes and removes its folders with the POSIX shell (rm -rf).
set(TAVLIN_WINDOWS_NOT_BUILT allocation_failures_test moviefiles_commands_test toolbox_files_tests)
# Tests left out of programs that run (gtest filters), by reason:
# - they read what the plug-in wrote with a Linux tool through the POSIX shell (ffmpeg, ffprobe, sox,
#   ImageMagick's identify and convert, cp), which Wine's cmd has not;
set(TAVLIN_WINDOWS_SKIP_dialogs_test DialogsTest.ImagePreviewDrawsImagesOnly)
set(TAVLIN_WINDOWS_SKIP_export_test GraphicsExport.MetadataProfileAndIPTCInjection:GraphicsExport.ExportsToHandlesAndFiles:GraphicsExport.FailedExportKeepsTheFileAndTheSourceIsNeverOverwritten_MendedFault:GraphicsExport.ExportWithPromptHandsBackTheChoice:ExportDialogs.*)
set(TAVLIN_WINDOWS_SKIP_pict_test PixMapToPicture.ImageMagickReadsThem)
set(TAVLIN_WINDOWS_SKIP_pictures_commands_test MoviePictureCommands.FramesAndThePosterAreTheFramesFFmpegDecodes)
set(TAVLIN_WINDOWS_SKIP_text_commands_test TextCommands.Base64TextsAreDecodedToUTF8OnlyWhenWhole:TextCommands.AChapterListIsAReferencedDisabledTextTrackThatFfprobeLists:TextCommands.ChaptersStartAtTheirTimesInsteadOfShiftedToZero_MendedFault)
set(TAVLIN_WINDOWS_SKIP_text_functions_test TextFunctions.FfmpegsChaptersReadBack:TextFunctions.TheChapterListsTheCommandMakesReadBack)
set(TAVLIN_WINDOWS_SKIP_video_commands_test VideoMediaCommands.FramesFromImageFilesMakeAMovieFFmpegPlays:VideoMediaCommands.DisplayFormatsPlaceTheImageOverTheBackColour_MendedFault:VideoMediaCommands.LargerPicturesAreFittedOrCut)
# - they pin the Mac OS X build where the Windows build differs on purpose: the Windows style
#   specs (MS Sans Serif 8, not Geneva 10) of forms, dialogs and text tracks; QuickTime bound
#   through the glue library instead of EnterMovies; framework bundles; the stack-space patch and
#   the threading-model alert; text-mode files ending lines with CR LF;
set(TAVLIN_WINDOWS_SKIP_forms_test Forms.FontsArePatchedInTheLoadedFormOnly:FormFonts.PatchFromTheStyleList)
set(TAVLIN_WINDOWS_SKIP_paths_test PluginResources.TheDialogStylesAndTheTrackDefaults)
set(TAVLIN_WINDOWS_SKIP_urldialog_test URLDialog.TheFormAndItsTitle)
set(TAVLIN_WINDOWS_SKIP_movie_tests MovieRegistry.TextAndVideoDefaultsFromThePluginResourceFile)
set(TAVLIN_WINDOWS_SKIP_framework_entry_test PlugFixture.QuickTimeStartupGatesCommands)
set(TAVLIN_WINDOWS_SKIP_toolbox_systemutils_test QuickTimeStartup.VersionsAndStartError:Frameworks.*)
set(TAVLIN_WINDOWS_SKIP_media_commands_test StartupTest.StackSpace*:StartupTest.ThreadingModel*)
set(TAVLIN_WINDOWS_SKIP_toolbox_tracelog_test TraceLog.*)
# - they pin the Mac OS X bodies of the commands' path step (HFS-style path texts) and of the
#   plug-in's temporary folder (named after the process serial number), where the Windows build
#   takes native paths and names the folder after the main window (tests/windows/crossings);
string(APPEND TAVLIN_WINDOWS_SKIP_paths_test ":PathTree.FSSpecsBecomeFullPathTexts:PathTree.TextsBecomeFSSpecsOfExistingAndAbsentItems")
set(TAVLIN_WINDOWS_SKIP_framework_entry_test "${TAVLIN_WINDOWS_SKIP_framework_entry_test}:PlugFixture.TempFolderNameFromSerialNumber:PlugFixture.TempFolderPathEndsInsideTheBuffer")
# - GIF and TIFF, which the Windows QuickTime stand-in answers as unsupported;
set(TAVLIN_WINDOWS_SKIP_importer_viewers_test ImporterViewers.*)
set(TAVLIN_WINDOWS_SKIP_importers_test ImporterThumbnails.BuffersFittedStraightOrThroughTheFullImage:ImporterMetadata.PagesOfAFileOfSeveralAndOfASingleImage:Importer.ChoosingAnotherImageDropsTheDescriptionAndResetsTheGeometry)
# - not there yet in the Windows build: C++ allocation
#   failures inside Tavlin.4DX (see above); and the tests' own file:// URLs, which they make from
#   std::filesystem's Windows form of a path (Z:\...).
set(TAVLIN_WINDOWS_SKIP_lifecycle_commands_test MovieCommands.EmptyURLAsksForIt:MovieCommands.MoviesFromURLs)
set(TAVLIN_WINDOWS_SKIP_editing_commands_test EditCommands.ACutThatCannotReachTheClipboardKeepsTheMovie_MendedFault)
foreach(suite ${TAVLIN_WINDOWS_SUITES})
  add_subdirectory(tests/${suite} ${CMAKE_BINARY_DIR}/tests/${suite})
endforeach()

# QuickDraw's text over the GDI font engine: the text tests of the Linux build's Toolbox.
tavlin_test(macosui_text SOURCES ${CMAKE_SOURCE_DIR}/tests/macos/ui/TextTests.cpp LIBS TavlinMacOS)
