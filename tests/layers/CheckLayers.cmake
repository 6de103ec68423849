# Fails when a source file includes from a layer above its own.
# Layers, lowest first: platform < data < media < world < script < scenes
# (tests, tools, bench and fuzz may include anything).
# Usage: cmake -DSOURCE_DIR=<repository> -P CheckLayers.cmake
set(layers platform data media world script scenes)
set(faults "")
foreach(layer ${layers})
  list(FIND layers ${layer} rank)
  file(GLOB sources "${SOURCE_DIR}/${layer}/*.h" "${SOURCE_DIR}/${layer}/*.cpp" "${SOURCE_DIR}/${layer}/*.inc")
  foreach(source ${sources})
    file(STRINGS "${source}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"[a-z]+/")
    foreach(line ${includes})
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([a-z]+)/.*" "\\1" target "${line}")
      list(FIND layers ${target} target_rank)
      if(target_rank GREATER rank)
        file(RELATIVE_PATH name "${SOURCE_DIR}" "${source}")
        string(APPEND faults "  ${name} (${layer}) includes ${target}/: ${line}\n")
      endif()
    endforeach()
  endforeach()
endforeach()
if(faults)
  message(FATAL_ERROR "Includes from a higher layer (platform < data < media < world < script < scenes):\n${faults}")
endif()
