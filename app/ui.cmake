# Screens, controllers, registration sets, routes and start-up, as a static
# library the tests link, and the shared application library `app` that the
# UI engine loads from bin/data/app.so.
file(GLOB_RECURSE app_ui_sources CONFIGURE_DEPENDS
  ${CMAKE_CURRENT_SOURCE_DIR}/modules/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/modules/*.h
  ${CMAKE_CURRENT_SOURCE_DIR}/routes/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/routes/*.h
  ${CMAKE_CURRENT_SOURCE_DIR}/configs/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/configs/*.h
  ${CMAKE_CURRENT_SOURCE_DIR}/controls/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/controls/*.h
  ${CMAKE_CURRENT_SOURCE_DIR}/utils/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/utils/*.h)
add_library(pelodex_app_ui STATIC ${app_ui_sources})
target_include_directories(pelodex_app_ui PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(pelodex_app_ui PUBLIC pelodex_app_core pelodex_kit_ui Qt6::Widgets QCoro6::Core)
pelodex_target(pelodex_app_ui)

# One exported symbol: the entry. Everything linked in statically stays
# inside the library.
add_library(app SHARED ${CMAKE_CURRENT_SOURCE_DIR}/main.cpp)
target_link_libraries(app PRIVATE pelodex_app_ui)
set_target_properties(app PROPERTIES
  PREFIX ""
  OUTPUT_NAME app
  SUFFIX ".so"
  CXX_VISIBILITY_PRESET hidden
  VISIBILITY_INLINES_HIDDEN ON
  LIBRARY_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/bin/data")
if(WIN32)
  # A DLL exports only what is marked for export; it keeps the name app.so.
  set_target_properties(app PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/bin/data")
else()
  target_link_options(app PRIVATE "LINKER:--exclude-libs,ALL" "LINKER:--no-undefined")
endif()
pelodex_target(app)
