# SPDX-License-Identifier: MIT
# The program's layers, each a static library that sees only itself and the
# layers below it:
#
#   platform <- base <- archive <- catalog <- scan, organise <- app
#
# noltsv_layer(NAME SOURCES... BELOW layers...) makes noltsv_NAME. Its
# include root is a directory of its own in the build tree that links to
# src/NAME and to the folders of the layers below, and to nothing else: an
# include of a layer above fails to compile.

set(NOLTSV_LAYER_ROOTS "${CMAKE_BINARY_DIR}/layers")

function(noltsv_layer name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SOURCES;BELOW")
  set(root "${NOLTSV_LAYER_ROOTS}/${name}")
  file(MAKE_DIRECTORY "${root}")
  set(visible ${name})
  foreach(below IN LISTS arg_BELOW)
    list(APPEND visible ${NOLTSV_LAYER_${below}_VISIBLE})
  endforeach()
  list(REMOVE_DUPLICATES visible)
  foreach(folder IN LISTS visible)
    if(NOT EXISTS "${root}/${folder}")
      file(CREATE_LINK "${CMAKE_SOURCE_DIR}/src/${folder}" "${root}/${folder}" SYMBOLIC)
    endif()
  endforeach()
  set(NOLTSV_LAYER_${name}_VISIBLE ${visible} PARENT_SCOPE)

  add_library(noltsv_${name} STATIC ${arg_SOURCES})
  target_include_directories(noltsv_${name} PUBLIC "${root}")
  foreach(below IN LISTS arg_BELOW)
    target_link_libraries(noltsv_${name} PUBLIC noltsv_${below})
  endforeach()
endfunction()

# Compiles every header of every layer on its own, with only what its layer
# sees: a header that includes a layer above it fails the build even where
# no source of its layer includes it yet, and one that leans on another
# header's includes does too.
function(noltsv_check_layer_headers)
  foreach(layer platform base archive catalog scan organise app)
    file(GLOB_RECURSE headers CONFIGURE_DEPENDS RELATIVE "${CMAKE_SOURCE_DIR}/src" "${CMAKE_SOURCE_DIR}/src/${layer}/*.h")
    if(NOT NOLTSV_LIBARCHIVE_TARGET)
      # It declares libarchive's entry points, from libarchive's own header.
      list(FILTER headers EXCLUDE REGEX "/libarchive_api\\.h$")
    endif()
    set(units "")
    foreach(header IN LISTS headers)
      string(MAKE_C_IDENTIFIER "${header}" unit)
      set(unit "${CMAKE_BINARY_DIR}/header-check/${unit}.cpp")
      file(CONFIGURE OUTPUT "${unit}" CONTENT "#include \"${header}\"\n")
      list(APPEND units "${unit}")
    endforeach()
    add_library(noltsv_${layer}_headers OBJECT ${units})
    target_link_libraries(noltsv_${layer}_headers PRIVATE noltsv_${layer})
  endforeach()
endfunction()
