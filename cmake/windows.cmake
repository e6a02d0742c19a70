# The Windows build (cmake/mingw-w64-x86_64.cmake): what Debian has only for Linux is made here
# from the sources Debian ships.

# GoogleTest and GoogleMock from /usr/src/googletest (libgtest-dev, libgmock-dev), built with
# the cross compiler into this tree.
if(BUILD_TESTING)
  set(TAPSMITH_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest's sources")
  if(NOT EXISTS ${TAPSMITH_GOOGLETEST_SOURCE}/CMakeLists.txt)
    message(FATAL_ERROR "no GoogleTest sources in ${TAPSMITH_GOOGLETEST_SOURCE} (apt-get install libgtest-dev libgmock-dev)")
  endif()
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
  set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
  # Its own build names its libraries GTest::gtest, GTest::gmock and GTest::gtest_main too.
  add_subdirectory(${TAPSMITH_GOOGLETEST_SOURCE} ${PROJECT_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
endif()

# SimpleIni: a copy of Debian's header in this tree, so that the cross compiler never sees the
# host's /usr/include, and the instance of its template that Debian's library holds on Linux
# (the header has the template's members only with SI_IMPLEMENTATION).
set(TAPSMITH_SIMPLEINI_HEADER /usr/include/SimpleIni.h CACHE FILEPATH "SimpleIni's header (libsimpleini-dev)")
file(COPY ${TAPSMITH_SIMPLEINI_HEADER} DESTINATION ${PROJECT_BINARY_DIR}/simpleini)
set(SIMPLEINI_INCLUDE_DIR ${PROJECT_BINARY_DIR}/simpleini CACHE PATH "" FORCE)
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/simpleini/simpleini_instance.cpp CONTENT [[
#define SI_IMPLEMENTATION
#include <SimpleIni.h>
template class CSimpleIniTempl<char, SI_GenericNoCase<char>, SI_ConvertA<char>>;
]])
add_library(tapsmith_simpleini STATIC ${PROJECT_BINARY_DIR}/simpleini/simpleini_instance.cpp)
target_include_directories(tapsmith_simpleini SYSTEM PUBLIC ${SIMPLEINI_INCLUDE_DIR})
set(SIMPLEINI_LIBRARY tapsmith_simpleini CACHE STRING "" FORCE)

# The folder at the top of the Windows download, and the zip's name (packaging/).
set(TAPSMITH_WINDOWS_ZIP_FOLDER tapsmith-${PROJECT_VERSION}-windows-x86_64)
set(TAPSMITH_WINDOWS_ZIP ${PROJECT_BINARY_DIR}/${TAPSMITH_WINDOWS_ZIP_FOLDER}.zip)

# Resources (the version of each driver library) are compiled by windres.
enable_language(RC)

# The library names the program was first described with keep their upper-case suffix.
add_compile_definitions(TAPSMITH_JAM_PLAYER_FILE_NAME="JAMPlayer.DLL")

# tapsmith_windows_exports(<target> <name>...): the DLL exports the C functions named, and
# nothing else (a module-definition file; no other symbol of the library is exported).
function(tapsmith_windows_exports target)
  set(lines "")
  foreach(name IN LISTS ARGN)
    string(APPEND lines "  ${name}\n")
  endforeach()
  set(def ${CMAKE_CURRENT_BINARY_DIR}/${target}.def)
  file(CONFIGURE OUTPUT ${def} CONTENT "EXPORTS\n${lines}")
  target_sources(${target} PRIVATE ${def})
  # With no name listed the linker would otherwise export every symbol.
  target_link_options(${target} PRIVATE LINKER:--exclude-all-symbols)
endfunction()

# tapsmith_windows_version_resource(<target> VERSION <a.b.c.d> FILE_NAME <name>
#   DESCRIPTION <text> INTERNAL_NAME <name>): the file version resource (VERSIONINFO) of the
# target's file, with its fixed file information and the usual strings.
function(tapsmith_windows_version_resource target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "VERSION;FILE_NAME;DESCRIPTION;INTERNAL_NAME" "")
  string(REPLACE "." ";" parts "${arg_VERSION}")
  list(LENGTH parts count)
  while(count LESS 4)
    list(APPEND parts 0)
    math(EXPR count "${count} + 1")
  endwhile()
  list(JOIN parts "," numbers)
  list(JOIN parts "." dotted)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "EXECUTABLE")
    set(file_type 0x1L)  # VFT_APP
  else()
    set(file_type 0x2L)  # VFT_DLL
  endif()
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}_version.rc)
  file(CONFIGURE OUTPUT ${rc} @ONLY CONTENT [[
1 VERSIONINFO
FILEVERSION @numbers@
PRODUCTVERSION @numbers@
FILEFLAGSMASK 0x3fL
FILEFLAGS 0x0L
FILEOS 0x40004L
FILETYPE @file_type@
FILESUBTYPE 0x0L
BEGIN
  BLOCK "StringFileInfo"
  BEGIN
    BLOCK "040904b0"
    BEGIN
      VALUE "CompanyName", "The Tapsmith developers"
      VALUE "FileDescription", "@arg_DESCRIPTION@"
      VALUE "FileVersion", "@dotted@"
      VALUE "InternalName", "@arg_INTERNAL_NAME@"
      VALUE "OriginalFilename", "@arg_FILE_NAME@"
      VALUE "ProductName", "Tapsmith"
      VALUE "ProductVersion", "@PROJECT_VERSION@"
    END
  END
  BLOCK "VarFileInfo"
  BEGIN
    VALUE "Translation", 0x409, 1200
  END
END
]])
  target_sources(${target} PRIVATE ${rc})
endfunction()

# tapsmith_wine_wrapper(<script> <executable>): a shell script that runs the Windows executable
# under wine64 in the build's prefix, for the tests that run a program by its path.
function(tapsmith_wine_wrapper script executable)
  # (FILE_PERMISSIONS after CONTENT: CMake 3.25 fails the other way round)
  file(GENERATE OUTPUT ${script} CONTENT "#!/bin/sh
# Made by the build: ${executable} under wine64.
WINEPREFIX='${TAPSMITH_WINEPREFIX}' WINEDEBUG=-all exec '${TAPSMITH_WINE64}' '${executable}' \"$@\"
" FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
endfunction()
