# Cross-compiling the whole product for 64-bit Windows with Debian's
# mingw-w64 (the POSIX thread model: Qt needs std::thread) against the
# libraries scripts/windows-toolkit builds. The toolkit's prefix comes from
# the environment (PELODEX_WINDOWS_TOOLKIT) or is the script's default one.
# The toolkit's own builds use this file too.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(mingw_prefix x86_64-w64-mingw32)
find_program(CMAKE_C_COMPILER NAMES ${mingw_prefix}-gcc-posix REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${mingw_prefix}-g++-posix REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${mingw_prefix}-windres REQUIRED)

if(NOT PELODEX_WINDOWS_TOOLKIT)
  if(DEFINED ENV{PELODEX_WINDOWS_TOOLKIT} AND NOT "$ENV{PELODEX_WINDOWS_TOOLKIT}" STREQUAL "")
    set(PELODEX_WINDOWS_TOOLKIT "$ENV{PELODEX_WINDOWS_TOOLKIT}")
  else()
    # Keep in step with scripts/windows-toolkit.
    set(PELODEX_WINDOWS_TOOLKIT
        "$ENV{HOME}/.cache/pelodex/windows-toolkit/qt6.4.2-qcoro0.12.0-curl7.88.1-gtest1.12.1-benchmark1.7.1-json3.11.2")
  endif()
endif()
set(PELODEX_WINDOWS_TOOLKIT "${PELODEX_WINDOWS_TOOLKIT}" CACHE PATH "Prefix of the libraries built by scripts/windows-toolkit")
# Try-compile projects get the prefix too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES PELODEX_WINDOWS_TOOLKIT)

set(CMAKE_FIND_ROOT_PATH "${PELODEX_WINDOWS_TOOLKIT}" /usr/${mingw_prefix})
set(CMAKE_PREFIX_PATH "${PELODEX_WINDOWS_TOOLKIT}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Qt's tools (moc, rcc, uic) run on the build machine: Debian's own of the
# same version (qt6-base-dev-tools).
set(QT_HOST_PATH "/usr" CACHE PATH "")
set(QT_HOST_PATH_CMAKE_DIR "/usr/lib/x86_64-linux-gnu/cmake" CACHE PATH "")
