# Qt 6 Widgets for the window layers (gui/widgets, admin, gui, setup). Only those folders and the
# executables above them link Qt.
find_package(Qt6 6.4 REQUIRED COMPONENTS Core Gui Widgets Network Concurrent Test)

# mg_qt_library(NAME SOURCES ... LIBS ...): a static library of windows, with moc.
function(mg_qt_library)
  cmake_parse_arguments(L "" "NAME" "SOURCES;LIBS" ${ARGN})
  add_library(${L_NAME} STATIC ${L_SOURCES})
  set_target_properties(${L_NAME} PROPERTIES AUTOMOC ON AUTORCC ON)
  target_link_libraries(${L_NAME} PUBLIC mg_options Qt6::Widgets ${L_LIBS})
endfunction()

# mg_add_qt_test(NAME name SOURCES a_test.cc ... LIBS lib ...): one GoogleTest executable per
# folder (moc and linking are the slow part of a Qt build), run on Qt's offscreen platform with
# the application's look, Spanish translations included. ctest label `gui` unless LABELS says
# otherwise.
function(mg_add_qt_test)
  cmake_parse_arguments(T "" "NAME" "SOURCES;LIBS;LABELS" ${ARGN})
  if(NOT MG_BUILD_TESTS)
    return()
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  set_target_properties(${T_NAME} PROPERTIES AUTOMOC ON)
  target_link_libraries(${T_NAME} PRIVATE mg_options mg_qt_test_main GTest::gtest GTest::gmock
                        Qt6::Test ${T_LIBS})
  if(NOT T_LABELS)
    set(T_LABELS gui)
  endif()
  list(LENGTH T_LABELS label_count)
  if(label_count EQUAL 1)
    gtest_discover_tests(${T_NAME} PROPERTIES LABELS "${T_LABELS}"
                         ENVIRONMENT "QT_QPA_PLATFORM=offscreen" DISCOVERY_TIMEOUT 60)
  else()
    # Several labels ("gui;e2e;slow") go through mg_label_discovered_tests, which keeps the list.
    gtest_discover_tests(${T_NAME} DISCOVERY_TIMEOUT 60)
    mg_label_discovered_tests(${T_NAME}_TESTS LABELS "${T_LABELS}"
                              ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
  endif()
endfunction()
