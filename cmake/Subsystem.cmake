# tarv_library(<name> [DIRS dir...] [DEPS target...])
# A static library made of every .cpp in src/<name> (or the given folders below src/).
# New source files are picked up at the next build without editing any CMake file.
function(tarv_library name)
  cmake_parse_arguments(ARG "" "" "DIRS;DEPS" ${ARGN})
  if(NOT ARG_DIRS)
    set(ARG_DIRS ${name})
  endif()
  set(sources)
  foreach(dir ${ARG_DIRS})
    file(GLOB found CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/${dir}/*.cpp)
    list(APPEND sources ${found})
  endforeach()
  string(REPLACE "/" "_" target "tarv_${name}")
  if(sources)
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${target} PUBLIC ${ARG_DEPS})
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${target} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

include(GoogleTest)

# tarv_test(<name> DEPS target... [SHARED_RUNS filter...])
# One GoogleTest binary made of every .cpp in tests/<name>. Each of its cases is a CTest test of its own,
# named test_<name>.<Suite>.<Case>, so that a failure names the case and cases run in parallel. The cases
# are listed when CTest starts (the binary is run with --gtest_list_tests, which opens no window and no
# audio device), again only after the binary was rebuilt.
# The cases that a SHARED_RUNS filter (a GoogleTest filter) selects share a costly set-up that their
# process makes once, such as a whole game played through: they run together as one CTest test named
# test_<name>.<filter>, whose output names the case that failed.
function(tarv_test name)
  cmake_parse_arguments(ARG "" "" "DEPS;SHARED_RUNS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/${name}/*.cpp)
  if(NOT sources)
    return()
  endif()
  string(REPLACE "/" "_" target "test_${name}")
  add_executable(${target} ${sources})
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${target} PRIVATE ${ARG_DEPS} tarv_test_support GTest::gtest GTest::gtest_main GTest::gmock)
  # Every case starts a process of its own. Linked position-dependent, the program needs no relocation by
  # the loader at start, which in a sanitizer build was a third of the start of each case.
  target_link_options(${target} PRIVATE -no-pie)
  set(environment "SDL_VIDEODRIVER=dummy;SDL_AUDIODRIVER=dummy;TARV_TEST_ASSETS=${PROJECT_SOURCE_DIR}/tests/assets;ASAN_OPTIONS=detect_leaks=1;UBSAN_OPTIONS=print_stacktrace=1")
  set(timeout 600)

  set(single_cases "")
  if(ARG_SHARED_RUNS)
    list(JOIN ARG_SHARED_RUNS ":" shared)
    set(single_cases "-${shared}")
  endif()
  gtest_discover_tests(${target}
    TEST_PREFIX "${target}."
    TEST_FILTER "${single_cases}"
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}/tests
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    NO_PRETTY_TYPES NO_PRETTY_VALUES
    TEST_LIST ${target}_cases
    PROPERTIES TIMEOUT ${timeout})
  # The environment of every case. ENVIRONMENT holds a list, which the PROPERTIES above would break apart,
  # so it is set by a script that CTest reads after the list of cases.
  set(script ${CMAKE_CURRENT_BINARY_DIR}/${target}_environment.cmake)
  file(WRITE ${script}
    "if(${target}_cases)\n"
    "  set_tests_properties(\${${target}_cases} PROPERTIES ENVIRONMENT [==[${environment}]==])\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${script})

  foreach(filter ${ARG_SHARED_RUNS})
    add_test(NAME ${target}.${filter} COMMAND ${target} --gtest_filter=${filter}
      WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}/tests)
    set_tests_properties(${target}.${filter} PROPERTIES ENVIRONMENT "${environment}" TIMEOUT ${timeout})
  endforeach()
endfunction()
