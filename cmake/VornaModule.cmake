# vorna_module(<name> [QT] [LINK <libs>...] [TEST_LINK <libs>...])
#
# Builds the folder that calls it into one static library <name> from every
# .cpp below it, leaving out its tests/, fuzz/ and ui/ folders (a ui/ folder
# is its own module, <name>_ui). Each fuzz/*.cpp becomes a fuzz target (see
# vorna_fuzz_target below). The folder's tests/*.cpp become one GoogleTest
# executable <name>_tests registered with CTest. QT marks a ui module: it
# gets AUTOMOC and links Qt Widgets, and its tests run on the offscreen
# platform.
function(vorna_module name)
  cmake_parse_arguments(ARG "QT" "" "LINK;TEST_LINK" ${ARGN})
  set(dir ${CMAKE_CURRENT_SOURCE_DIR})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.c ${dir}/*.h)
  list(FILTER srcs EXCLUDE REGEX "^${dir}/(tests|ui|testlib|fuzz)/")
  set(code ${srcs})
  list(FILTER code INCLUDE REGEX "\\.(cpp|c)$")
  if(code)
    add_library(${name} STATIC ${srcs})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARG_LINK} Threads::Threads)
    if(ARG_QT)
      set_target_properties(${name} PROPERTIES AUTOMOC ON)
      target_link_libraries(${name} PUBLIC Qt6::Widgets)
      list(LENGTH code count)
      if(count GREATER 2)
        vorna_precompile(${name} QT)
      endif()
    endif()
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARG_LINK} Threads::Threads)
    if(ARG_QT)
      target_link_libraries(${name} INTERFACE Qt6::Widgets)
    endif()
  endif()

  file(GLOB fuzzers CONFIGURE_DEPENDS ${dir}/fuzz/*.cpp)
  foreach(src ${fuzzers})
    get_filename_component(stem ${src} NAME_WE)
    vorna_fuzz_target(${name}_fuzz_${stem} ${src} CORPUS ${dir}/tests/data/fuzz/${stem}
                      LINK ${name} ${ARG_TEST_LINK})
  endforeach()

  if(VORNA_BUILD_TESTS)
    file(GLOB tests CONFIGURE_DEPENDS ${dir}/tests/*.cpp ${dir}/tests/*.h)
    set(testcode ${tests})
    list(FILTER testcode INCLUDE REGEX "\\.cpp$")
    if(testcode)
      add_executable(${name}_tests ${tests})
      target_link_libraries(${name}_tests PRIVATE ${name} ${ARG_TEST_LINK}
                            GTest::gtest GTest::gmock GTest::gtest_main)
      # Test data is found through the compile definition.
      target_compile_definitions(${name}_tests PRIVATE
                                 VORNA_TEST_DATA="${dir}/tests/data")
      # One entry only: gtest_discover_tests splits a list into separate
      # property words, so a second entry would be lost.
      set(env "VORNA_TEST_DATA=${dir}/tests/data")
      if(ARG_QT)
        set_target_properties(${name}_tests PROPERTIES AUTOMOC ON)
        target_link_libraries(${name}_tests PRIVATE Qt6::Test)
        set(env "QT_QPA_PLATFORM=offscreen")
      endif()
      # The headers pay for their precompiling only where they would be
      # compiled more than once: in more than one unity batch.
      list(LENGTH testcode count)
      if(NOT VORNA_UNITY_TESTS OR count GREATER VORNA_UNITY_BATCH)
        if(ARG_QT)
          vorna_precompile(${name}_tests QT TEST)
        else()
          vorna_precompile(${name}_tests TEST)
        endif()
      endif()
      vorna_unity(${name}_tests)
      gtest_discover_tests(${name}_tests DISCOVERY_MODE PRE_TEST
                           DISCOVERY_TIMEOUT 60
                           PROPERTIES ENVIRONMENT "${env}" TIMEOUT 300)
    endif()
  endif()
endfunction()

# vorna_alloc_test(<name> <source> LINK <libs>...)
#
# A test program that proves a path allocates nothing. It is an executable
# of its own because it replaces the global allocation functions with the
# counting ones of dsp/tests/base_alloccount.cpp.
function(vorna_alloc_test name src)
  cmake_parse_arguments(A "" "" "LINK" ${ARGN})
  add_executable(${name} ${src} ${PROJECT_SOURCE_DIR}/dsp/tests/base_alloccount.cpp)
  target_link_libraries(${name} PRIVATE ${A_LINK} GTest::gtest GTest::gtest_main)
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
endfunction()

# vorna_fuzz_target(<target> <source> CORPUS <dir> [LINK <libs>...])
#
# <source> defines LLVMFuzzerTestOneInput (and may define
# LLVMFuzzerInitialize), calling one of the project's readers on the bytes.
# In the normal build the target is linked with a small replay driver and a
# CTest test runs it over every file of its corpus, so each input that ever
# broke a reader is tried again on every test run. With VORNA_FUZZ (clang,
# scripts/fuzz.sh) it is linked with libFuzzer instead. The corpus holds
# seeds written by the project's own save functions and every reproducer.
function(vorna_fuzz_target target src)
  cmake_parse_arguments(ARG "" "CORPUS" "LINK" ${ARGN})
  if(VORNA_FUZZ)
    add_executable(${target} ${src})
    target_link_options(${target} PRIVATE -fsanitize=fuzzer)
    set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bin-fuzz)
    add_dependencies(vorna_fuzzers ${target})
    set_property(GLOBAL APPEND PROPERTY VORNA_FUZZ_TARGETS "${target}=${ARG_CORPUS}")
  elseif(VORNA_BUILD_TESTS)
    # The replay driver is compiled once for every target.
    if(NOT TARGET vorna_fuzzreplay)
      add_library(vorna_fuzzreplay OBJECT ${PROJECT_SOURCE_DIR}/cmake/fuzzreplay.cpp)
    endif()
    add_executable(${target} ${src} $<TARGET_OBJECTS:vorna_fuzzreplay>)
    add_test(NAME ${target} COMMAND ${target} ${ARG_CORPUS})
    set_tests_properties(${target} PROPERTIES TIMEOUT 300 LABELS fuzzreplay)
  else()
    return()
  endif()
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${target} PRIVATE ${ARG_LINK})
endfunction()

# What a clean build costs is mostly the same headers parsed again for every
# file and the same inline code compiled again in every object. The options
# below share that work; both leave the tests and what they check as they are.
option(VORNA_PCH "Precompile the Qt and GoogleTest headers of the ui and test targets" ON)
# Test files of one program are compiled together, so helpers in their
# anonymous namespaces need names of their own within that program.
option(VORNA_UNITY_TESTS "Compile each test executable's files in batches (unity build)" ON)
set(VORNA_UNITY_BATCH 8 CACHE STRING "Test files compiled together in one unity batch")

# vorna_precompile(<target> [QT] [TEST])
#
# Precompiles the headers most of the target's files include: the standard
# library's common ones, Qt Widgets' for QT, GoogleTest's (and QTest for QT)
# for TEST. Each target builds its own, since the compile definitions that
# Qt's headers read differ between targets.
function(vorna_precompile target)
  cmake_parse_arguments(ARG "QT;TEST" "" "" ${ARGN})
  if(NOT VORNA_PCH)
    return()
  endif()
  set(headers <algorithm> <array> <atomic> <cmath> <cstdint> <cstring> <functional>
              <memory> <mutex> <string> <vector>)
  if(ARG_QT)
    list(APPEND headers <QApplication> <QWidget> <QLabel> <QPushButton> <QVBoxLayout>
                        <QHBoxLayout> <QComboBox> <QCheckBox> <QLineEdit> <QSpinBox>
                        <QDialog> <QMenu> <QPainter> <QImage> <QTimer> <QPointer>)
  endif()
  if(ARG_TEST)
    list(APPEND headers <filesystem> <fstream> <gtest/gtest.h>)
    if(ARG_QT)
      list(APPEND headers <QTest>)
    endif()
  endif()
  target_precompile_headers(${target} PRIVATE ${headers})
endfunction()

# vorna_unity(<target>)
#
# Compiles a test executable's files VORNA_UNITY_BATCH at a time. The files
# of one executable keep their helpers apart by name: an anonymous namespace
# is shared by every file of its batch.
function(vorna_unity target)
  if(VORNA_UNITY_TESTS)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON
                          UNITY_BUILD_BATCH_SIZE ${VORNA_UNITY_BATCH})
    # An included file's test fixtures in an anonymous namespace are what
    # the warning is about in headers; here they are the files' own.
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endif()
endfunction()
