# Strict warnings for the project's own targets; third-party headers come in as
# system headers and stay out of it.
function(pelodex_target target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror)
endfunction()
