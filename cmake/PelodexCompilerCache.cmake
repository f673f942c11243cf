# Compiles through ccache when it is installed, set so that another checkout
# of the same sources (a fresh clone in another folder, as a CI run makes)
# hits what this one filled: paths under the checkout's root are hashed
# relative to the build folder, and the build folder itself is not hashed.
# A launcher given on the command line or in a preset wins; PELODEX_CCACHE=OFF
# turns it off.
option(PELODEX_CCACHE "Compile through ccache when it is installed" ON)
if(PELODEX_CCACHE AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
  find_program(PELODEX_CCACHE_PROGRAM ccache)
  find_program(PELODEX_ENV_PROGRAM env)
  if(PELODEX_CCACHE_PROGRAM AND PELODEX_ENV_PROGRAM)
    set(launcher "${PELODEX_ENV_PROGRAM}" "CCACHE_BASEDIR=${PROJECT_SOURCE_DIR}" "CCACHE_NOHASHDIR=true"
        "${PELODEX_CCACHE_PROGRAM}")
    set(CMAKE_CXX_COMPILER_LAUNCHER ${launcher})
    set(CMAKE_C_COMPILER_LAUNCHER ${launcher})
  endif()
endif()
