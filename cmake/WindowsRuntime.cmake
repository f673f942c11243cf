# The DLLs the Windows programs load, beside them in bin/ as an installed copy
# has them: Qt, QCoro, libcurl and the GCC runtime from the toolkit's bin/
# (scripts/windows-toolkit), SQLite from its small prefix beside it, and the Qt plugins the product uses (the windows
# platform, the Windows style, the TLS backends that read certificates). Qt
# finds plugins in the folders beside the executable. Copied when the build
# is configured; configure again after the toolkit changes.
if(NOT PELODEX_WINDOWS_TOOLKIT OR NOT EXISTS "${PELODEX_WINDOWS_TOOLKIT}/bin")
  message(FATAL_ERROR "No Windows toolkit at '${PELODEX_WINDOWS_TOOLKIT}': run scripts/windows-toolkit "
                      "(or set PELODEX_WINDOWS_TOOLKIT) and use the 'windows-qt' preset")
endif()

set(runtime_dir "${CMAKE_BINARY_DIR}/bin")
file(GLOB toolkit_dlls "${PELODEX_WINDOWS_TOOLKIT}/bin/*.dll")
file(COPY ${toolkit_dlls} DESTINATION "${runtime_dir}")
# SQLite's DLL sits in bin/ beside the lib/ its import library was found in.
if(NOT SQLite3_LIBRARY)
  message(FATAL_ERROR "SQLite is looked for before the Windows runtime is copied")
endif()
get_filename_component(sqlite_prefix "${SQLite3_LIBRARY}" DIRECTORY)
file(GLOB sqlite_dlls "${sqlite_prefix}/../bin/libsqlite3*.dll")
if(NOT sqlite_dlls)
  message(FATAL_ERROR "No SQLite DLL beside ${SQLite3_LIBRARY}: run scripts/windows-toolkit")
endif()
file(COPY ${sqlite_dlls} DESTINATION "${runtime_dir}")
foreach(plugin platforms/qwindows.dll styles/qwindowsvistastyle.dll tls/qschannelbackend.dll
               tls/qcertonlybackend.dll)
  set(source "${PELODEX_WINDOWS_TOOLKIT}/plugins/${plugin}")
  if(NOT EXISTS "${source}")
    message(FATAL_ERROR "The Windows toolkit has no Qt plugin ${plugin}")
  endif()
  get_filename_component(folder "${plugin}" DIRECTORY)
  file(COPY "${source}" DESTINATION "${runtime_dir}/${folder}")
endforeach()
