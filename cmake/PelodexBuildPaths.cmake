# pelodex_build_paths: the one translation unit that knows the source and build
# folders (tests/support/BuildPaths.h), for the tests and the benchmarks.
if(NOT TARGET pelodex_build_paths)
  add_library(pelodex_build_paths STATIC ${PROJECT_SOURCE_DIR}/tests/support/BuildPaths.cpp
    ${PROJECT_SOURCE_DIR}/tests/support/BuildPaths.h)
  target_link_libraries(pelodex_build_paths PUBLIC Qt6::Core)
  target_include_directories(pelodex_build_paths PUBLIC ${PROJECT_SOURCE_DIR})
  target_compile_definitions(pelodex_build_paths PRIVATE
    PELODEX_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    PELODEX_BINARY_DIR="${PROJECT_BINARY_DIR}")
  pelodex_target(pelodex_build_paths)
endif()
