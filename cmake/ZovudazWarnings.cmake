# The warnings each of our targets is built with; the libraries found on the system are left to
# their own. Included by the top CMakeLists.txt and by the bench's, for its own programs.
function(zovudaz_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic)
  if(ZOVUDAZ_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
