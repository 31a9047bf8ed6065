# Helpers that keep every folder's CMakeLists.txt short and alike.

# pawpalio_library(NAME SOURCES ... LIBS ...): one static library for one source folder.
function(pawpalio_library name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    add_library(${name} STATIC ${ARG_SOURCES})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARG_LIBS})
endfunction()

# pawpalio_test(NAME LABEL unit|gui|integration SOURCES ... LIBS ... [ENVIRONMENT ...]):
# a Qt Test program run by CTest. Every test runs on Qt's offscreen platform with a
# settings folder of its own (tests/support/TestConfigHome.cpp). A test function that hangs (a
# dialog nobody answers) is ended by Qt Test's watchdog after two minutes.
function(pawpalio_test name)
    cmake_parse_arguments(ARG "" "LABEL;TIMEOUT" "SOURCES;LIBS;ENVIRONMENT" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} pawpalio_test_config_home
        pawpalio_test_support Qt6::Test)
    add_test(NAME ${name} COMMAND ${name})
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 300)
    endif()
    set_tests_properties(${name} PROPERTIES
        LABELS "${ARG_LABEL}"
        TIMEOUT ${ARG_TIMEOUT}
        ENVIRONMENT
            "QT_QPA_PLATFORM=offscreen;SDL_AUDIODRIVER=dummy;QTEST_FUNCTION_TIMEOUT=120000;${ARG_ENVIRONMENT}")
endfunction()
