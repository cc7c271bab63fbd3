# cmake -DOUTPUT=<file.cpp> -DINPUTS="a.png;b.png" -P EmbedFiles.cmake
# Writes every input as a byte array named embedded_<file name without extension>, with its size.
set(text "// Generated from gui/res by cmake/EmbedFiles.cmake; do not edit.\n#include <cstddef>\n\n")
foreach(input ${INPUTS})
  get_filename_component(name ${input} NAME_WE)
  file(READ ${input} hex HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(LENGTH "${hex}" hexLength)
  math(EXPR size "${hexLength} / 2")
  string(APPEND text "extern const unsigned char embedded_${name}[] = {${bytes}};\n")
  string(APPEND text "extern const std::size_t embedded_${name}_size = ${size};\n")
endforeach()
file(WRITE ${OUTPUT} "${text}")
