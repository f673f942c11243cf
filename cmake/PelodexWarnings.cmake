# Strict warnings for the project's own targets; third-party headers come in as
# system headers and stay out of it.
function(pelodex_target target)
  if(MSVC)
    target_compile_options(${target} PRIVATE "$<$<COMPILE_LANGUAGE:CXX>:/W4;/WX>")
  else()
    target_compile_options(${target} PRIVATE "$<$<COMPILE_LANGUAGE:CXX>:-Wall;-Wextra;-Werror>")
  endif()
endfunction()
