# The Windows host, the Windows-only pieces of the kit and the engine that
# need no toolkit, and a test engine standing in for the real one: what a
# mingw-w64 cross build can make without Qt. The tests run the programs under
# Wine (tests/windows).
if(NOT WIN32)
  message(FATAL_ERROR "PELODEX_WINDOWS_HOST_ONLY builds for Windows: use the 'windows' preset")
endif()

set(CMAKE_RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/bin")
set(PELODEX_HOST_ENGINE pelodex_test_engine CACHE STRING "The engine library target the host links")

add_subdirectory(kit/win)
add_subdirectory(engine/src/win)
add_subdirectory(tests/windows/engine)
add_subdirectory(host/windows)

if(PELODEX_BUILD_TESTS)
  enable_testing()
  add_subdirectory(tests/windows)
endif()
