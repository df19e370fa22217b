# The compiler warnings of every build of this project: larkfold's own, the ThreadSanitizer build
# and the fuzz build (tests/fuzz) include this file, so that all of them warn alike.
add_compile_options(-Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wno-sign-conversion
                    "$<$<COMPILE_LANGUAGE:CXX>:-Wnon-virtual-dtor;-Wold-style-cast;-Woverloaded-virtual>")
