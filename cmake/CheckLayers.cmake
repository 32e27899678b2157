# Fails when an include or a link of the built tree breaks the dependency rule:
#   cmake -DCHECK=<qxlayers> -DSOURCE_DIR=<repo> -DBUILD_DIR=<built tree> -DWORK=<folder>
#         [-DOPTIONS=<-D options of the build>] -P CheckLayers.cmake
# CMake draws its graph of the targets only when a configure is asked for it, so the
# sources are configured once more in WORK with the build's options, for that graph,
# the list of targets and the link lines (with a probe program for each static
# library); the includes are those the compiler reported for BUILD_DIR, and each
# header's own are found in the include folders BUILD_DIR's compile lines give.

cmake_minimum_required(VERSION 3.25)

# The graph alone: no file per target.
file(WRITE "${WORK}/CMakeGraphVizOptions.cmake" "set(GRAPHVIZ_GENERATE_PER_TARGET FALSE)\nset(GRAPHVIZ_GENERATE_DEPENDERS FALSE)\n")
execute_process(COMMAND "${CMAKE_COMMAND}" -S "${SOURCE_DIR}" -B "${WORK}" -G Ninja "--graphviz=${WORK}/links.dot"
                        -DQX_LAYER_PROBES=ON ${OPTIONS}
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the sources do not configure in ${WORK}:\n${out}")
endif()
execute_process(COMMAND "${CHECK}" "${SOURCE_DIR}" "${WORK}" "${BUILD_DIR}" RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "The dependency rule is broken (above).")
endif()
