# Cross-compiling the whole product for 64-bit Windows with Debian's
# mingw-w64 (the POSIX thread model: Qt needs std::thread) against the
# libraries scripts/windows-toolkit builds. The toolkit's big prefix comes from
# the environment (PELODEX_WINDOWS_TOOLKIT) or is the script's default one.
# The toolkit's own builds use this file too.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(mingw_prefix x86_64-w64-mingw32)
find_program(CMAKE_C_COMPILER NAMES ${mingw_prefix}-gcc-posix REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${mingw_prefix}-g++-posix REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${mingw_prefix}-windres REQUIRED)

# cmake/WindowsToolkit.txt names the prefixes: the big one first, then the
# small ones that sit beside it.
file(STRINGS "${CMAKE_CURRENT_LIST_DIR}/WindowsToolkit.txt" pelodex_toolkit_names REGEX "^[^# ]")
list(POP_FRONT pelodex_toolkit_names pelodex_toolkit_main)
if(NOT PELODEX_WINDOWS_TOOLKIT)
  if(DEFINED ENV{PELODEX_WINDOWS_TOOLKIT} AND NOT "$ENV{PELODEX_WINDOWS_TOOLKIT}" STREQUAL "")
    set(PELODEX_WINDOWS_TOOLKIT "$ENV{PELODEX_WINDOWS_TOOLKIT}")
  elseif(DEFINED ENV{XDG_CACHE_HOME} AND NOT "$ENV{XDG_CACHE_HOME}" STREQUAL "")
    set(PELODEX_WINDOWS_TOOLKIT "$ENV{XDG_CACHE_HOME}/pelodex/windows-toolkit/${pelodex_toolkit_main}")
  else()
    set(PELODEX_WINDOWS_TOOLKIT "$ENV{HOME}/.cache/pelodex/windows-toolkit/${pelodex_toolkit_main}")
  endif()
endif()
set(PELODEX_WINDOWS_TOOLKIT "${PELODEX_WINDOWS_TOOLKIT}" CACHE PATH "Prefix of the libraries built by scripts/windows-toolkit")
get_filename_component(pelodex_toolkit_dir "${PELODEX_WINDOWS_TOOLKIT}" DIRECTORY)
set(pelodex_toolkit_prefixes "${PELODEX_WINDOWS_TOOLKIT}")
foreach(name IN LISTS pelodex_toolkit_names)
  list(APPEND pelodex_toolkit_prefixes "${pelodex_toolkit_dir}/${name}")
endforeach()
# Try-compile projects get the prefix too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES PELODEX_WINDOWS_TOOLKIT)

set(CMAKE_FIND_ROOT_PATH ${pelodex_toolkit_prefixes} /usr/${mingw_prefix})
set(CMAKE_PREFIX_PATH ${pelodex_toolkit_prefixes})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Qt's tools (moc, rcc, uic) run on the build machine: Debian's own of the
# same version (qt6-base-dev-tools).
set(QT_HOST_PATH "/usr" CACHE PATH "")
set(QT_HOST_PATH_CMAKE_DIR "/usr/lib/x86_64-linux-gnu/cmake" CACHE PATH "")
