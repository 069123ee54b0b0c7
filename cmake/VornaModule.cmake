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
      gtest_discover_tests(${name}_tests DISCOVERY_MODE PRE_TEST
                           DISCOVERY_TIMEOUT 60
                           PROPERTIES ENVIRONMENT "${env}" TIMEOUT 300)
    endif()
  endif()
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
    add_executable(${target} ${src} ${PROJECT_SOURCE_DIR}/cmake/fuzzreplay.cpp)
    add_test(NAME ${target} COMMAND ${target} ${ARG_CORPUS})
    set_tests_properties(${target} PROPERTIES TIMEOUT 300 LABELS fuzzreplay)
  else()
    return()
  endif()
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${target} PRIVATE ${ARG_LINK})
endfunction()
