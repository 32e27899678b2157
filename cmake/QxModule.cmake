# Helpers shared by every module's CMakeLists.txt.

# One precompiled header of the Qt parts we use, shared by every Qt-using target.
function(qx_setup_qt_pch)
  set(pch_src "${CMAKE_BINARY_DIR}/qx_qt_pch.cpp")
  file(WRITE "${pch_src}" "// Precompiled Qt headers\n")
  add_library(qx_qt_pch OBJECT "${pch_src}")
  target_link_libraries(qx_qt_pch PUBLIC Qt6::Widgets Qt6::PrintSupport)
  target_precompile_headers(qx_qt_pch PRIVATE
    <QtCore/QtCore> <QtGui/QtGui> <QtWidgets/QtWidgets> <QtPrintSupport/QtPrintSupport>
    <string> <vector> <memory> <map> <optional> <functional>)
endfunction()

# qx_add_library(name [QT] SOURCES ... [DEPS ...] [PRIVATE_DEPS ...])
# A static library whose public headers live in ./include.
function(qx_add_library name)
  cmake_parse_arguments(A "QT" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(${name} STATIC ${A_SOURCES})
  target_include_directories(${name} PUBLIC "${CMAKE_CURRENT_SOURCE_DIR}/include"
                                     PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}/src")
  target_link_libraries(${name} PUBLIC ${A_DEPS} PRIVATE ${A_PRIVATE_DEPS})
  if(A_QT)
    qx_use_qt(${name})
  endif()
endfunction()

# Links Qt Widgets and PrintSupport and reuses the shared precompiled header.
function(qx_use_qt target)
  target_link_libraries(${target} PUBLIC Qt6::Widgets Qt6::PrintSupport)
  set_target_properties(${target} PROPERTIES AUTOMOC ON)
  target_precompile_headers(${target} REUSE_FROM qx_qt_pch)
endfunction()

# qx_add_test(name [QT] SOURCES ... [DEPS ...])
# A GoogleTest program; the label is the module's folder (platform tests carry "platform").
function(qx_add_test name)
  cmake_parse_arguments(A "QT" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  if(A_QT)
    target_link_libraries(${name} PRIVATE qx_testmain_qt ${A_DEPS})
    qx_use_qt(${name})
  else()
    target_link_libraries(${name} PRIVATE qx_testmain ${A_DEPS})
  endif()
  file(RELATIVE_PATH rel "${CMAKE_SOURCE_DIR}" "${CMAKE_CURRENT_SOURCE_DIR}")
  # gtest_discover_tests flattens list-valued properties, so each property gets one
  # value: platform tests carry the label "platform", the others their folder.
  # The corpus and source folders reach the tests as compile definitions instead of
  # environment variables for the same reason.
  if(rel MATCHES "^platform/")
    set(label platform)
  else()
    set(label "${rel}")
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    WORKING_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}"
    PROPERTIES LABELS "${label}" ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 300)
endfunction()

# qx_add_fuzzer(name SOURCES ... [DEPS ...] [SEEDS dir-or-file ...])
# With clang the target is a libFuzzer program; with other compilers a replay driver
# feeds it the seeds and deterministic mutations of them. Either way a test replays
# the seeds, so the sanitizer build exercises every target.
function(qx_add_fuzzer name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS;SEEDS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_DEPS})
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer-no-link)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    set(run_args -runs=20000 -max_len=65536)
  else()
    target_link_libraries(${name} PRIVATE qx_fuzzdriver)
    set(run_args)
  endif()
  file(RELATIVE_PATH rel "${CMAKE_SOURCE_DIR}" "${CMAKE_CURRENT_SOURCE_DIR}")
  set(labels "${rel};fuzz")
  if(rel MATCHES "^platform/")
    list(APPEND labels platform)
  endif()
  # add_test takes list-valued labels fine.
  add_test(NAME ${name} COMMAND ${name} ${run_args} ${A_SEEDS})
  set_tests_properties(${name} PROPERTIES LABELS "${labels}" TIMEOUT 600)
endfunction()

# qx_add_benchmark(name SOURCES ... [DEPS ...]): built only when Google Benchmark is there.
function(qx_add_benchmark name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  if(NOT QX_BENCHMARKS)
    return()
  endif()
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE benchmark::benchmark_main ${A_DEPS})
endfunction()

# Writes every library's direct links to the system's own libraries, one
# "target|folder|dependency|folder" line each (folders relative to the source tree),
# and registers the test that fails on an upward include or link.
function(qx_add_layer_check)
  set(out "")
  foreach(dir IN LISTS ARGN)
    if(NOT EXISTS "${CMAKE_SOURCE_DIR}/${dir}/CMakeLists.txt")
      continue()
    endif()
    qx_collect_targets("${CMAKE_SOURCE_DIR}/${dir}" targets)
    foreach(target IN LISTS targets)
      get_target_property(type ${target} TYPE)
      if(NOT type MATCHES "LIBRARY$")
        continue()
      endif()
      get_target_property(src ${target} SOURCE_DIR)
      file(RELATIVE_PATH folder "${CMAKE_SOURCE_DIR}" "${src}")
      set(deps "")
      foreach(prop LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
        get_target_property(value ${target} ${prop})
        if(value)
          list(APPEND deps ${value})
        endif()
      endforeach()
      list(REMOVE_DUPLICATES deps)
      foreach(dep IN LISTS deps)
        string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" dep "${dep}")
        if(NOT TARGET "${dep}" OR dep MATCHES "::")
          continue()
        endif()
        get_target_property(depSrc ${dep} SOURCE_DIR)
        file(RELATIVE_PATH depFolder "${CMAKE_SOURCE_DIR}" "${depSrc}")
        string(APPEND out "${target}|${folder}|${dep}|${depFolder}\n")
      endforeach()
    endforeach()
  endforeach()
  file(WRITE "${CMAKE_BINARY_DIR}/qx_library_links.txt" "${out}")
  add_test(NAME Layers.NoUpwardIncludeOrLink
    COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${CMAKE_SOURCE_DIR}
            -DLINKS=${CMAKE_BINARY_DIR}/qx_library_links.txt -P ${CMAKE_SOURCE_DIR}/cmake/CheckLayers.cmake)
  set_tests_properties(Layers.NoUpwardIncludeOrLink PROPERTIES LABELS layers)
endfunction()

# Every build-system target of a folder and its subfolders.
function(qx_collect_targets dir out)
  get_property(targets DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    qx_collect_targets("${sub}" more)
    list(APPEND targets ${more})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()
