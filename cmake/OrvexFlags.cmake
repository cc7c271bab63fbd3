# Flags for every translation unit of the system, its plug-ins and its tests.
# SSE math: guest float results follow SSE rounding; x87 extra precision would change them.
add_compile_options(-msse2 -mfpmath=sse -mstackrealign -fno-strict-aliasing
                    -Wall -Wextra -Wno-unused-parameter)
add_compile_definitions(_FILE_OFFSET_BITS=64)
if(NOT CMAKE_POSITION_INDEPENDENT_CODE)
  add_compile_options($<$<NOT:$<STREQUAL:$<TARGET_PROPERTY:TYPE>,SHARED_LIBRARY>>:-fno-pie>)
  add_link_options($<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:-no-pie>)
endif()
if(ORVEX_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
