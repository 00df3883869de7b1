# One INTERFACE target carries the language level, warnings and sanitizer flags for every
# target of the project.
add_library(mg_options INTERFACE)
target_compile_features(mg_options INTERFACE cxx_std_20)
set(CMAKE_CXX_EXTENSIONS OFF)
target_compile_options(mg_options INTERFACE -Wall -Wextra)
target_include_directories(mg_options INTERFACE ${PROJECT_SOURCE_DIR})
target_compile_definitions(mg_options INTERFACE
  MG_VERSION_MAJOR=${MG_VERSION_MAJOR} MG_VERSION_MINOR=${MG_VERSION_MINOR}
  MG_VERSION_RELEASE=${MG_VERSION_RELEASE} MG_VERSION_BUILD=${MG_VERSION_BUILD}
  MG_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
if(MG_WERROR)
  target_compile_options(mg_options INTERFACE -Werror)
endif()
if(MG_SANITIZE)
  target_compile_options(mg_options INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer
                         -fno-sanitize-recover=undefined)
  target_link_options(mg_options INTERFACE -fsanitize=address,undefined)
endif()

find_package(Threads REQUIRED)

# mg_add_test(NAME name SOURCES a_test.cc ... LIBS lib ... [LABELS unit|e2e|slow])
# Each test file is its own executable so that parallel work on different folders never
# touches the same target.
function(mg_add_test)
  cmake_parse_arguments(T "" "NAME" "SOURCES;LIBS;LABELS" ${ARGN})
  if(NOT MG_BUILD_TESTS)
    return()
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE mg_options GTest::gtest GTest::gtest_main GTest::gmock ${T_LIBS})
  if(NOT T_LABELS)
    set(T_LABELS unit)
  endif()
  list(LENGTH T_LABELS label_count)
  if(label_count EQUAL 1)
    gtest_discover_tests(${T_NAME} PROPERTIES LABELS "${T_LABELS}" DISCOVERY_TIMEOUT 60)
  else()
    gtest_discover_tests(${T_NAME} DISCOVERY_TIMEOUT 60)
    mg_label_discovered_tests(${T_NAME}_TESTS LABELS "${T_LABELS}")
  endif()
endfunction()

# mg_label_discovered_tests(TEST_LIST [LABELS labels] [ENVIRONMENT variables]): sets the labels
# and environment of the tests that gtest_discover_tests found and named in the variable TEST_LIST
# (its TEST_LIST option; by default <target>_TESTS), each a list. gtest_discover_tests's own
# PROPERTIES flattens a list value into separate arguments ("LABELS e2e slow" sets LABELS to e2e
# alone), so the properties are set instead by a script that ctest runs after the discovered
# tests are defined.
function(mg_label_discovered_tests test_list)
  cmake_parse_arguments(PARSE_ARGV 1 L "" "LABELS;ENVIRONMENT" "")
  set(script "if(DEFINED ${test_list})\n  set_tests_properties(\${${test_list}} PROPERTIES")
  foreach(name LABELS ENVIRONMENT)
    if(DEFINED L_${name})
      string(APPEND script " ${name} [==[${L_${name}}]==]")
    endif()
  endforeach()
  string(APPEND script ")\nendif()\n")
  set(file "${CMAKE_CURRENT_BINARY_DIR}/${test_list}_properties.cmake")
  file(WRITE "${file}" "${script}")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${file}")
endfunction()
