# Warnings every Kordon target compiles with.
add_library(kordon_warnings INTERFACE)
target_compile_options(kordon_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wold-style-cast
  -Wcast-align -Woverloaded-virtual -Wnull-dereference -Wimplicit-fallthrough)
