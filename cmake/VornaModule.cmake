# vorna_module(<name> [QT] [LINK <libs>...] [TEST_LINK <libs>...])
#
# Builds the folder that calls it into one static library <name> from every
# .cpp below it, leaving out its tests/ and ui/ folders (a ui/ folder is its
# own module, <name>_ui). The folder's tests/*.cpp become one GoogleTest
# executable <name>_tests registered with CTest. QT marks a ui module: it
# gets AUTOMOC and links Qt Widgets, and its tests run on the offscreen
# platform.
function(vorna_module name)
  cmake_parse_arguments(ARG "QT" "" "LINK;TEST_LINK" ${ARGN})
  set(dir ${CMAKE_CURRENT_SOURCE_DIR})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.c ${dir}/*.h)
  list(FILTER srcs EXCLUDE REGEX "^${dir}/(tests|ui|testlib)/")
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
