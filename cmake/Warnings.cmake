# Warnings for every target of the project; third-party headers come in as
# system includes and stay quiet.
function(zevlo_warnings target)
  target_compile_options(${target} PRIVATE
    -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor
    -Wcast-align -Woverloaded-virtual -Wformat=2 -Wimplicit-fallthrough)
  if(ZEVLO_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
