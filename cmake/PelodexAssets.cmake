# bin/data/tambrix_assets: the Lato font files (Debian's fonts-lato), for
# every launcher.
set(pelodex_assets "${CMAKE_BINARY_DIR}/bin/data/tambrix_assets")
file(GLOB lato_fonts /usr/share/fonts/truetype/lato/*.ttf)
if(NOT lato_fonts)
  message(WARNING "fonts-lato is not installed; the assets folder gets no fonts")
endif()
set(copied_fonts "")
foreach(font ${lato_fonts})
  get_filename_component(font_name ${font} NAME)
  add_custom_command(OUTPUT "${pelodex_assets}/${font_name}"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${pelodex_assets}"
    COMMAND ${CMAKE_COMMAND} -E copy_if_different "${font}" "${pelodex_assets}/${font_name}"
    DEPENDS "${font}" VERBATIM)
  list(APPEND copied_fonts "${pelodex_assets}/${font_name}")
endforeach()
add_custom_target(pelodex_assets ALL DEPENDS ${copied_fonts})
