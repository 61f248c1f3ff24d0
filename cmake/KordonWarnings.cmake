# Warnings every Kordon target compiles with.
add_library(kordon_warnings INTERFACE)
target_compile_options(kordon_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wold-style-cast
  -Wcast-align -Woverloaded-virtual -Wnull-dereference -Wimplicit-fallthrough)

# The CI build (scripts/test) turns every warning into an error, so that both
# presets stay warning-free.
option(KORDON_WERROR "Treat compiler warnings as errors" OFF)
if(KORDON_WERROR)
  target_compile_options(kordon_warnings INTERFACE -Werror)
endif()
