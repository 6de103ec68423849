# Fails when a source file includes from a layer above its own, from a
# sibling of the same rank, from outside the layers, or (outside platform/)
# a system library's header.
# Ranks, lowest first: platform (0) < data, media (1) < world (2) < script (3)
# < scenes (4); data and media stand side by side and include neither other.
# (tests, tools, bench and fuzz may include anything).
# Every spelling counts: "layer/X.h", "X.h" and "../layer/X.h" resolve as the
# compiler would (the file's own folder, then the repository root), and so
# does <layer/X.h>.
# Usage: cmake -DSOURCE_DIR=<repository> -P CheckLayers.cmake
set(layers platform data media world script scenes)
set(ranks 0 1 1 2 3 4)
# Bare names without an extension are the C++ library's; these few C and POSIX
# headers carry no device or toolkit. zlib and libdeflate are pure
# computation, which the picture decoders need inline.
set(plain_headers sys/stat.h strings.h zlib.h libdeflate.h)
get_filename_component(root "${SOURCE_DIR}" REALPATH)
set(faults "")
foreach(layer ${layers})
  list(FIND layers ${layer} index)
  list(GET ranks ${index} rank)
  file(GLOB_RECURSE sources "${root}/${layer}/*.h" "${root}/${layer}/*.cpp" "${root}/${layer}/*.inc")
  foreach(source ${sources})
    file(RELATIVE_PATH name "${root}" "${source}")
    get_filename_component(folder "${source}" DIRECTORY)
    file(STRINGS "${source}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
    foreach(line ${includes})
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*([\"<])([^\">]*)[\">].*" "\\1;\\2" parsed "${line}")
      list(GET parsed 0 quote)
      list(GET parsed 1 header)
      # Where the compiler finds it: a quoted name first beside the file,
      # then (either spelling) under the repository root.
      set(found "")
      if(quote STREQUAL "\"" AND EXISTS "${folder}/${header}")
        get_filename_component(found "${folder}/${header}" ABSOLUTE)
      elseif(EXISTS "${root}/${header}")
        get_filename_component(found "${root}/${header}" ABSOLUTE)
      endif()
      if(found)
        file(RELATIVE_PATH relative "${root}" "${found}")
        string(REGEX REPLACE "/.*" "" target "${relative}")
        list(FIND layers "${target}" target_index)
        if(target_index LESS 0 OR relative STREQUAL target)
          string(APPEND faults "  ${name} (${layer}) includes ${relative}, outside the layers: ${line}\n")
          continue()
        endif()
        if(target STREQUAL layer)
          continue()
        endif()
        list(GET ranks ${target_index} target_rank)
        if(NOT target_rank LESS rank)
          string(APPEND faults "  ${name} (${layer}) includes ${target}/: ${line}\n")
        endif()
      elseif(NOT layer STREQUAL "platform")
        list(FIND plain_headers "${header}" plain)
        if(header MATCHES "[./]" AND plain LESS 0)
          string(APPEND faults "  ${name} (${layer}) includes a system library's header, which only platform/ may: ${line}\n")
        endif()
      endif()
    endforeach()
  endforeach()
endforeach()
if(faults)
  message(FATAL_ERROR "Includes from a higher or sibling layer (platform < data, media < world < script < scenes), or of a system library outside platform/:\n${faults}")
endif()
