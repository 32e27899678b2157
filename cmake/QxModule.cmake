# Helpers shared by every module's CMakeLists.txt.

# Two precompiled headers of the Qt parts we use: a Gui one shared by every library
# that draws without windows, and a Widgets one for the window libraries and programs;
# the tests share two more (with and without Qt) that add GoogleTest, built with the
# tests' own flags so that the compiler accepts them.
# qx_setup_qt_pch(folder...): the Qt headers are those the folders' sources include
# (of the modules each kind of target links), not Qt's whole-module headers: every Qt
# source loads the header, and the whole modules take it half again as long.
function(qx_setup_qt_pch)
  set(pch_src "${CMAKE_BINARY_DIR}/qx_qt_pch.cpp")
  file(WRITE "${pch_src}" "// Precompiled Qt headers\n")
  qx_used_qt_headers(gui_headers "Core;Gui" ${ARGN})
  qx_used_qt_headers(qt_headers "Core;Gui;Widgets;PrintSupport" ${ARGN})
  set(std_headers <string> <vector> <memory> <map> <optional> <functional>)
  set(test_headers <gtest/gtest.h> <gmock/gmock.h> <filesystem>)

  add_library(qx_qt_pch OBJECT "${pch_src}")
  target_link_libraries(qx_qt_pch PUBLIC Qt6::Gui)
  target_precompile_headers(qx_qt_pch PRIVATE ${gui_headers} ${std_headers})

  add_library(qx_qt_widgets_pch OBJECT "${pch_src}")
  target_link_libraries(qx_qt_widgets_pch PUBLIC Qt6::Widgets Qt6::PrintSupport)
  target_precompile_headers(qx_qt_widgets_pch PRIVATE ${qt_headers} ${std_headers})

  add_library(qx_test_qt_pch OBJECT "${pch_src}")
  target_link_libraries(qx_test_qt_pch PUBLIC Qt6::Widgets Qt6::PrintSupport GTest::gtest GTest::gmock)
  qx_test_compile_options(qx_test_qt_pch)
  target_precompile_headers(qx_test_qt_pch PRIVATE ${qt_headers} ${std_headers} ${test_headers})

  add_library(qx_test_pch OBJECT "${pch_src}")
  target_link_libraries(qx_test_pch PUBLIC GTest::gtest GTest::gmock)
  qx_test_compile_options(qx_test_pch)
  target_precompile_headers(qx_test_pch PRIVATE ${std_headers} ${test_headers})
endfunction()

# Sets out to the <QName> headers that the folders' sources include and that the given
# Qt modules provide (others stay out: the header's target would not find them).  Read
# at configure time; a header added since then is parsed where it is included until
# the next configure.
function(qx_used_qt_headers out modules)
  set(module_dirs "")
  foreach(module IN LISTS modules)
    get_target_property(dirs Qt6::${module} INTERFACE_INCLUDE_DIRECTORIES)
    list(APPEND module_dirs ${dirs})
  endforeach()
  set(names "")
  foreach(folder IN LISTS ARGN)
    file(GLOB_RECURSE files "${CMAKE_SOURCE_DIR}/${folder}/*.cpp" "${CMAKE_SOURCE_DIR}/${folder}/*.h")
    foreach(file IN LISTS files)
      file(STRINGS "${file}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*<Q[A-Za-z]+>")
      foreach(line IN LISTS lines)
        string(REGEX MATCH "<(Q[A-Za-z]+)>" _ "${line}")
        list(APPEND names "${CMAKE_MATCH_1}")
      endforeach()
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES names)
  list(SORT names)
  set(headers "")
  foreach(name IN LISTS names)
    foreach(dir IN LISTS module_dirs)
      if(EXISTS "${dir}/${name}" AND NOT IS_DIRECTORY "${dir}/${name}")
        list(APPEND headers "<${name}>")
        break()
      endif()
    endforeach()
  endforeach()
  set(${out} ${headers} PARENT_SCOPE)
endfunction()

# The tests' own sources need no optimiser (the libraries they test keep the build's
# level): GoogleTest's macros compile in half the time without it.  The tests' headers
# are precompiled with these same options, as the compiler takes a precompiled header
# only with the optimisation and -fpie/-fpic settings it was made with (the header's
# host is a library, hence -fPIC).
function(qx_test_compile_options target)
  target_compile_options(${target} PRIVATE -O0 -fPIC)
endfunction()

# qx_add_library(name [QT | QT_WIDGETS] [INCLUDE dir] SOURCES ... [DEPS ...] [PRIVATE_DEPS ...])
# A static library whose public headers live in ./include, or in INCLUDE (relative to
# the module) for a module's further libraries: each library has an include root of its
# own, so a header is reached only through a link to the library that owns it.  QT links
# Qt Gui (drawing, images, fonts, no windows); QT_WIDGETS links Qt Widgets, for the
# libraries of windows only: those in a widgets/ folder and those of app/ but its core
# (app/core/; the layering test checks it).
function(qx_add_library name)
  cmake_parse_arguments(A "QT;QT_WIDGETS" "INCLUDE" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  if(NOT A_INCLUDE)
    set(A_INCLUDE include)
  endif()
  add_library(${name} STATIC ${A_SOURCES})
  target_include_directories(${name} PUBLIC "${CMAKE_CURRENT_SOURCE_DIR}/${A_INCLUDE}"
                                     PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}/src")
  target_link_libraries(${name} PUBLIC ${A_DEPS} PRIVATE ${A_PRIVATE_DEPS})
  if(A_QT_WIDGETS)
    qx_use_qt_widgets(${name})
  elseif(A_QT)
    qx_use_qt(${name})
  endif()
endfunction()

# Links Qt Gui and reuses the shared precompiled header of the window-free code.
function(qx_use_qt target)
  target_link_libraries(${target} PUBLIC Qt6::Gui)
  set_target_properties(${target} PROPERTIES AUTOMOC ON)
  target_precompile_headers(${target} REUSE_FROM qx_qt_pch)
endfunction()

# Links Qt Widgets and PrintSupport and reuses the shared precompiled header of windows.
function(qx_use_qt_widgets target)
  cmake_parse_arguments(A "" "PCH" "" ${ARGN})
  if(NOT A_PCH)
    set(A_PCH qx_qt_widgets_pch)
  endif()
  target_link_libraries(${target} PUBLIC Qt6::Widgets Qt6::PrintSupport)
  set_target_properties(${target} PROPERTIES AUTOMOC ON)
  target_precompile_headers(${target} REUSE_FROM ${A_PCH})
endfunction()

# qx_add_test(name [QT] [SANITIZE] [AS_USER] SOURCES ... [DEPS ...])
# A GoogleTest program; the label is the module's folder (platform tests carry "platform").
# Calling it again with the same name adds sources and dependencies to that program, so
# the parts of a folder (each in its own .cmake file) share one test program: each
# program costs a link, a moc pass and a discovery run.
# SANITIZE (implied under platform/): the program tests a reader of outside input, so
# the sanitizer pass builds and runs it.
# AS_USER: the program's tests also run as an unprivileged account (label "as-user"):
# scripts/test runs them a second time that way when it runs as root, where the rights of
# files and folders do not apply.
function(qx_add_test name)
  cmake_parse_arguments(A "QT;SANITIZE;AS_USER" "" "SOURCES;DEPS" ${ARGN})
  file(RELATIVE_PATH rel "${CMAKE_SOURCE_DIR}" "${CMAKE_CURRENT_SOURCE_DIR}")
  if(rel MATCHES "^platform/")
    set(A_SANITIZE ON)
  endif()
  if(TARGET ${name})
    get_target_property(was_qt ${name} QX_TEST_QT)
    if(NOT was_qt STREQUAL "${A_QT}")
      message(FATAL_ERROR "qx_add_test(${name}): every part of a test program is QT or none is")
    endif()
    target_sources(${name} PRIVATE ${A_SOURCES})
    target_link_libraries(${name} PRIVATE ${A_DEPS})
  else()
    add_executable(${name} ${A_SOURCES})
    set_target_properties(${name} PROPERTIES QX_TEST_QT "${A_QT}")
    qx_test_compile_options(${name})
    if(A_QT)
      target_link_libraries(${name} PRIVATE qx_testmain_qt ${A_DEPS})
      qx_use_qt_widgets(${name} PCH qx_test_qt_pch)
    else()
      target_link_libraries(${name} PRIVATE qx_testmain ${A_DEPS})
      target_precompile_headers(${name} REUSE_FROM qx_test_pch)
    endif()
    # gtest_discover_tests flattens list-valued properties, so each property gets one
    # value: platform tests carry the label "platform", the others their folder.
    # The corpus and source folders reach the tests as compile definitions instead of
    # environment variables for the same reason.
    if(rel MATCHES "^platform/")
      set(label platform)
    else()
      set(label "${rel}")
    endif()
    set_target_properties(${name} PROPERTIES QX_TEST_LABEL "${label}")
    qx_discover_tests(${name} "${label}")
  endif()
  if(A_SANITIZE)
    get_target_property(done ${name} QX_TEST_SANITIZED)
    if(NOT done)
      set_target_properties(${name} PROPERTIES QX_TEST_SANITIZED ON)
      add_dependencies(qx_sanitized ${name})
    endif()
  endif()
  if(A_AS_USER)
    set_target_properties(${name} PROPERTIES QX_TEST_AS_USER ON)
  endif()
  # The discovered tests get the labels "sanitize" and "as-user" beside their own: this
  # file runs in ctest after the discovery, which leaves the test names in <name>_TESTS.
  get_target_property(sanitized ${name} QX_TEST_SANITIZED)
  get_target_property(as_user ${name} QX_TEST_AS_USER)
  if(sanitized OR as_user)
    get_target_property(labels ${name} QX_TEST_LABEL)
    if(sanitized)
      string(APPEND labels ";sanitize")
    endif()
    if(as_user)
      string(APPEND labels ";as-user")
    endif()
    get_target_property(labels_dir ${name} BINARY_DIR)
    set(labels_file "${labels_dir}/${name}_labels.cmake")
    file(WRITE "${labels_file}"
      "foreach(t IN LISTS ${name}_TESTS)\n"
      "  set_tests_properties(\"\${t}\" PROPERTIES LABELS \"${labels}\")\n"
      "endforeach()\n")
    get_target_property(included ${name} QX_TEST_LABELS_INCLUDED)
    if(NOT included)
      set_target_properties(${name} PROPERTIES QX_TEST_LABELS_INCLUDED ON)
      set_property(DIRECTORY "${labels_dir}" APPEND PROPERTY TEST_INCLUDE_FILES "${labels_file}")
    endif()
  endif()
endfunction()

# qx_discover_tests(name label): ctest asks the GoogleTest program name for its tests
# each time the program is newer than the list it keeps.  A list that came out empty or
# cut short (written on a full disk, or a program that lists nothing) would let the run
# pass without those tests: the run fails instead with a test naming the program, and
# the list is dropped so that the next run asks the program again.
function(qx_discover_tests name label)
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    WORKING_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}"
    PROPERTIES LABELS "${label}" ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 300)
  # Read after the discovery's own file, which ends by setting <name>_TESTS.
  set(check "${CMAKE_CURRENT_BINARY_DIR}/${name}_listed.cmake")
  set(list "${CMAKE_CURRENT_BINARY_DIR}/${name}[1]_tests.cmake")
  file(GENERATE OUTPUT "${check}" CONTENT
"if(EXISTS [==[$<TARGET_FILE:${name}>]==] AND \"\${${name}_TESTS}\" STREQUAL \"\")
  file(REMOVE [==[${list}]==])
  add_test(${name}_LISTS_NO_TESTS [==[${CMAKE_COMMAND}]==] -E echo
           [==[${name} listed no tests: its test list ${list} was empty or cut short; it is dropped, the next run lists the tests again.]==])
  set_tests_properties(${name}_LISTS_NO_TESTS PROPERTIES LABELS [==[${label}]==] FAIL_REGULAR_EXPRESSION \"listed no tests\")
endif()
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${check}")
endfunction()

# qx_test_in_locales(name FILTER gtest-filter LOCALES locale...): the tests of program
# name that FILTER selects run once more in each locale, with LC_ALL set to it as a user
# of that locale has it (the test main takes it for the whole process, as Qt's
# application object does): one ctest test "<name>.<locale>" each, labelled "locale".
# A filter that selects no test fails, and so does a locale the machine lacks.
function(qx_test_in_locales name)
  cmake_parse_arguments(A "" "FILTER" "LOCALES" ${ARGN})
  get_target_property(label ${name} QX_TEST_LABEL)
  foreach(locale IN LISTS A_LOCALES)
    add_test(NAME ${name}.${locale} COMMAND ${name} "--gtest_filter=${A_FILTER}"
             WORKING_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}")
    set_tests_properties(${name}.${locale} PROPERTIES
      LABELS "${label};locale" TIMEOUT 300
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LC_ALL=${locale}"
      FAIL_REGULAR_EXPRESSION "\\[  PASSED  \\] 0 tests")
  endforeach()
endfunction()

# qx_sanitize(target): the sanitizer pass builds this program too (for tests added
# with add_test directly; give them the label "sanitize").
function(qx_sanitize target)
  add_dependencies(qx_sanitized ${target})
endfunction()

# qx_add_fuzzer(name SOURCES ... [DEPS ...] [SEEDS dir-or-file ...] [DICT file] [MAX_LEN bytes])
# With clang the target is a libFuzzer program (a QX_FUZZ build instruments the
# libraries it calls too); with other compilers a replay driver feeds it the seeds and
# deterministic mutations of them.  Either way a test runs it for QX_FUZZ_TEST_SECONDS
# through cmake/fuzzrun.sh, so the sanitizer build exercises every target.  Inputs that
# once crashed it live in the module's fuzz/regressions/<name>/ and are always replayed.
# DICT (relative to the module) is a libFuzzer dictionary of the format's keywords.
# MAX_LEN caps libFuzzer's inputs (seeds are cut to it; 256 KB by default), which keeps a
# target whose seeds are large at many inputs a second.
set(QX_FUZZ_TEST_SECONDS 5 CACHE STRING "Seconds each fuzz target runs as a test")
function(qx_add_fuzzer name)
  cmake_parse_arguments(A "" "DICT;MAX_LEN" "SOURCES;DEPS;SEEDS" ${ARGN})
  if(A_DICT)
    list(APPEND A_SEEDS "--dict=${CMAKE_CURRENT_SOURCE_DIR}/${A_DICT}")
  endif()
  if(A_MAX_LEN)
    list(APPEND A_SEEDS "--max_len=${A_MAX_LEN}")
  endif()
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_DEPS})
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    if(NOT QX_FUZZ)
      target_compile_options(${name} PRIVATE -fsanitize=fuzzer-no-link)
    endif()
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    set(mode libfuzzer)
  else()
    target_link_libraries(${name} PRIVATE qx_fuzzdriver)
    set(mode replay)
  endif()
  file(RELATIVE_PATH rel "${CMAKE_SOURCE_DIR}" "${CMAKE_CURRENT_SOURCE_DIR}")
  # Every fuzz target reads outside input: the sanitizer pass runs them all.
  set(labels "${rel};fuzz;sanitize")
  if(rel MATCHES "^platform/")
    list(APPEND labels platform)
  endif()
  add_dependencies(qx_sanitized ${name})
  set(regressions "${CMAKE_CURRENT_SOURCE_DIR}/fuzz/regressions/${name}")
  # scripts/fuzz finds every target, its regression folder and its seeds in this list.
  string(REPLACE ";" "|" seeds "${A_SEEDS}")
  set_property(GLOBAL APPEND PROPERTY QX_FUZZERS "${name}|${regressions}|${seeds}")
  add_test(NAME ${name}
    COMMAND bash "${CMAKE_SOURCE_DIR}/cmake/fuzzrun.sh" ${mode} $<TARGET_FILE:${name}> ${QX_FUZZ_TEST_SECONDS}
            "${CMAKE_BINARY_DIR}/fuzz/${name}" "${regressions}" ${A_SEEDS})
  set_tests_properties(${name} PROPERTIES LABELS "${labels}" TIMEOUT 600)
endfunction()

# Writes the fuzz targets' list for scripts/fuzz: "name|regressions|seed|seed..." lines.
function(qx_write_fuzzer_list)
  get_property(fuzzers GLOBAL PROPERTY QX_FUZZERS)
  set(out "")
  foreach(f IN LISTS fuzzers)
    string(APPEND out "${f}\n")
  endforeach()
  file(GENERATE OUTPUT "${CMAKE_BINARY_DIR}/fuzzers.txt" CONTENT "${out}")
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

# Writes every library and program of the folders to the file out for the dependency
# check (tools/layers), one "target|L or E|source folder|include folders|printer
# output|sources|compile definitions|left out of a plain build|precompiled header's
# target" line each, as the build sees them (generator expressions evaluated).  The printer output is marked with the target property
# QX_PRINTER_OUTPUT.
# With QX_LAYER_PROBES (the check's own configure) each library without a link line of
# its own (static, object, interface) gets a program that links it alone and is never
# built, qx_link_probe.<library>: its link line in build.ninja is what every program
# linking the library gets, however the links were spelled.
function(qx_write_target_listing out)
  set(lines "")
  if(QX_LAYER_PROBES)
    set(probe_src "${CMAKE_BINARY_DIR}/qx_link_probe.cpp")
    file(WRITE "${probe_src}" "int main() { return 0; }\n")
  endif()
  foreach(dir IN LISTS ARGN)
    if(NOT EXISTS "${CMAKE_SOURCE_DIR}/${dir}/CMakeLists.txt")
      continue()
    endif()
    qx_collect_targets("${CMAKE_SOURCE_DIR}/${dir}" targets)
    foreach(target IN LISTS targets)
      get_target_property(type ${target} TYPE)
      if(type MATCHES "LIBRARY$")
        set(kind L)
      elseif(type STREQUAL "EXECUTABLE")
        set(kind E)
      else()
        continue()
      endif()
      get_target_property(src ${target} SOURCE_DIR)
      get_target_property(printer ${target} QX_PRINTER_OUTPUT)
      if(printer)
        set(printer 1)
      else()
        set(printer 0)
      endif()
      # Its own include folders (not those its links bring), then everything it compiles
      # and the definitions it compiles with, its links' included.
      get_target_property(dirs ${target} INTERFACE_INCLUDE_DIRECTORIES)
      if(NOT dirs)
        set(dirs "")
      endif()
      set(dirs "$<JOIN:${dirs},$<COMMA>>")
      set(sources "$<JOIN:$<TARGET_PROPERTY:${target},SOURCES>,$<COMMA>>")
      set(definitions "$<JOIN:$<TARGET_PROPERTY:${target},COMPILE_DEFINITIONS>,$<COMMA>>")
      # Whether a plain build builds it, and whose precompiled header its sources read.
      get_target_property(excluded ${target} EXCLUDE_FROM_ALL)
      if(excluded)
        set(excluded 1)
      else()
        set(excluded 0)
      endif()
      get_target_property(pch ${target} PRECOMPILE_HEADERS_REUSE_FROM)
      if(NOT pch)
        set(pch ${target})
      endif()
      string(APPEND lines "${target}|${kind}|${src}|${dirs}|${printer}|${sources}|${definitions}|${excluded}|${pch}\n")
      if(QX_LAYER_PROBES AND type MATCHES "^(STATIC|OBJECT|INTERFACE)_LIBRARY$")
        add_executable(qx_link_probe.${target} EXCLUDE_FROM_ALL "${probe_src}")
        target_link_libraries(qx_link_probe.${target} PRIVATE ${target})
      endif()
    endforeach()
  endforeach()
  file(GENERATE OUTPUT "${out}" CONTENT "${lines}")
endfunction()

# Registers the test that fails when an include or a link of the built tree breaks the
# dependency rule: links from CMake's own graph of the targets, includes from the
# compiler's own dependency output (tools/layers); with the test of the check itself.
function(qx_add_layer_check)
  qx_write_target_listing("${CMAKE_BINARY_DIR}/qx_targets.txt" ${ARGN})
  add_test(NAME Layers.NoUpwardIncludeOrLink
    COMMAND ${CMAKE_COMMAND} -DCHECK=$<TARGET_FILE:qxlayers> -DSOURCE_DIR=${CMAKE_SOURCE_DIR}
            -DBUILD_DIR=${CMAKE_BINARY_DIR} -DWORK=${CMAKE_BINARY_DIR}/layers_graph
            "-DOPTIONS=-DQX_PLATFORM_ONLY=${QX_PLATFORM_ONLY}$<SEMICOLON>-DQX_BENCHMARKS=${QX_BENCHMARKS}$<SEMICOLON>-DCMAKE_C_COMPILER=${CMAKE_C_COMPILER}$<SEMICOLON>-DCMAKE_CXX_COMPILER=${CMAKE_CXX_COMPILER}"
            -P ${CMAKE_SOURCE_DIR}/cmake/CheckLayers.cmake)
  set_tests_properties(Layers.NoUpwardIncludeOrLink PROPERTIES LABELS layers TIMEOUT 600)
  # The check itself against a small tree built for it, with one broken rule planted at
  # a time.
  add_test(NAME Layers.CheckCatchesEachKind
    COMMAND ${CMAKE_COMMAND} -DCHECK=$<TARGET_FILE:qxlayers> -DWORK=${CMAKE_BINARY_DIR}/layers_check_test
            -DMODULES=${CMAKE_SOURCE_DIR}/cmake/QxModule.cmake -DQT_DIR=${Qt6_DIR}
            -P ${CMAKE_SOURCE_DIR}/cmake/tests/check_layers_test.cmake)
  set_tests_properties(Layers.CheckCatchesEachKind PROPERTIES LABELS layers TIMEOUT 900)
endfunction()

# Sets out to path (absolute or relative to base) relative to the source tree, or to
# nothing when it is generated, lies outside the tree or is a generator expression.
function(qx_source_path path base out)
  set(${out} "" PARENT_SCOPE)
  if(path MATCHES "^\\$<")
    return()
  endif()
  cmake_path(ABSOLUTE_PATH path BASE_DIRECTORY "${base}" NORMALIZE)
  cmake_path(IS_PREFIX CMAKE_BINARY_DIR "${path}" NORMALIZE generated)
  cmake_path(IS_PREFIX CMAKE_SOURCE_DIR "${path}" NORMALIZE inside)
  if(generated OR NOT inside)
    return()
  endif()
  file(RELATIVE_PATH rel "${CMAKE_SOURCE_DIR}" "${path}")
  string(REGEX REPLACE "/$" "" rel "${rel}")
  set(${out} "${rel}" PARENT_SCOPE)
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

