# Refuses server settings that must never be built:
# - a base address that is not https (the token and the account's data would
#   travel in clear);
# - an extra trusted CA (PELODEX_EXTRA_CA_FILE) in a Release or MinSizeRel
#   build: shipped builds trust the system's certificate authorities only.
# Multi-configuration generators learn the configuration only when building;
# there ApiConfig.cpp stops a release build that names an extra CA.
#
# Also runs as a script, for the tests:
#   cmake -DBASE_URL=... -DEXTRA_CA=... -DBUILD_TYPE=... -P PelodexServerChecks.cmake

function(pelodex_check_server_settings base_url extra_ca build_type)
  if(NOT base_url MATCHES "^[Hh][Tt][Tt][Pp][Ss]://[^/?#@]+/")
    message(FATAL_ERROR
      "PELODEX_API_BASE_URL must be an https address with a host and a path "
      "(https://HOST/api/attendance/), not \"${base_url}\"")
  endif()
  if(NOT extra_ca STREQUAL "")
    string(TOUPPER "${build_type}" type)
    if(type STREQUAL "RELEASE" OR type STREQUAL "MINSIZEREL")
      message(FATAL_ERROR
        "PELODEX_EXTRA_CA_FILE is for development builds only: a ${build_type} build "
        "trusts the system's certificate authorities alone (leave it empty)")
    endif()
  endif()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  pelodex_check_server_settings("${BASE_URL}" "${EXTRA_CA}" "${BUILD_TYPE}")
endif()
