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
  gtest_discover_tests(${T_NAME} PROPERTIES LABELS "${T_LABELS}" DISCOVERY_TIMEOUT 60)
endfunction()
