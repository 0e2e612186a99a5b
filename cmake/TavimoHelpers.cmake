# tavimo_library(NAME LIBS... [PRIVATE_LIBS...]): a library of every .cpp/.h under
# the folder, except those under a subfolder with a CMakeLists.txt of its own (that one
# makes its own library). Files are picked up by glob so that adding a unit needs no
# edit here. It is shared or static as TAVIMO_SHARED_LIBS says.
function(tavimo_library name)
  cmake_parse_arguments(ARG "" "" "LIBS;PRIVATE_LIBS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  file(GLOB_RECURSE own_lists ${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt)
  foreach(list_file ${own_lists})
    get_filename_component(sub ${list_file} DIRECTORY)
    list(FILTER srcs EXCLUDE REGEX "^${sub}/")
  endforeach()
  if(NOT srcs)
    set(stub ${CMAKE_CURRENT_BINARY_DIR}/${name}_empty.cpp)
    file(WRITE ${stub} "// this library has no units yet\n")
    set(srcs ${stub})
  endif()
  add_library(${name} ${TAVIMO_LIBRARY_TYPE} ${srcs})
  tavimo_library_settings(${name})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_LIBS} PRIVATE tavimo_config ${ARG_PRIVATE_LIBS})
  tavimo_moc_follows_sources(${name} "${srcs}")
endfunction()

# Settings of every project library. A shared one compiles exactly as the static one does, so
# that one compiler cache serves both kinds of build tree: no <name>_EXPORTS definition (every
# symbol is visible anyway), and no -fPIC of CMake's own, since Qt's targets already add -fPIC
# to everything that uses them (every library of the project does).
function(tavimo_library_settings name)
  set_target_properties(${name} PROPERTIES DEFINE_SYMBOL "" POSITION_INDEPENDENT_CODE OFF)
endfunction()

# With Ninja, automoc only re-runs when a file it already scanned changed, so a header
# added to an existing build tree would never be scanned. When the globbed file list of
# a library changes, drop the automoc stamp so that the next build scans again.
function(tavimo_moc_follows_sources target sources)
  string(SHA1 list_hash "${sources}")
  set(stamp_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_sources.sha1)
  set(old_hash "")
  if(EXISTS ${stamp_file})
    file(READ ${stamp_file} old_hash)
  endif()
  if(NOT old_hash STREQUAL list_hash)
    file(REMOVE ${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/timestamp)
    file(WRITE ${stamp_file} "${list_hash}")
  endif()
endfunction()

# tavimo_moc_only_if_needed(target sources...): test, benchmark and fuzz programs rarely declare a
# QObject of their own (the support libraries do). Without automoc such a program skips a moc
# scan and one more compile, which adds up over more than a hundred programs.
function(tavimo_moc_only_if_needed target)
  foreach(src ${ARGN})
    file(STRINGS ${src} declares REGEX "Q_OBJECT|Q_GADGET|Q_NAMESPACE" LIMIT_COUNT 1)
    if(declares)
      return()
    endif()
  endforeach()
  set_target_properties(${target} PROPERTIES AUTOMOC OFF)
endfunction()

# tavimo_test_definitions(NAME=value ...): definitions for the test programs of the folder
# (before tavimo_tests). Each one reaches only the sources that name it, themselves or through
# a header of the folder that they include. Such values are mostly paths of this checkout or
# build: a definition that differs between two clones on every program's command line would keep
# the shared compiler cache from serving any program of the folder to the other clone.
function(tavimo_test_definitions)
  set_property(DIRECTORY APPEND PROPERTY TAVIMO_TEST_DEFINITIONS ${ARGN})
endfunction()

# The test definitions of the folder (tavimo_test_definitions, and TAVIMO_BIN_DIR: where the
# built programs and their data files lie) that the source src names, in out.
function(tavimo_test_definitions_of src out)
  get_property(definitions DIRECTORY PROPERTY TAVIMO_TEST_DEFINITIONS)
  list(APPEND definitions "TAVIMO_BIN_DIR=\"${TAVIMO_BIN_DIR}\"")
  file(READ ${src} text)
  file(GLOB headers ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  set(used "")
  foreach(definition ${definitions})
    string(REGEX REPLACE "=.*" "" name "${definition}")
    set(named OFF)
    string(FIND "${text}" "${name}" at)
    if(at GREATER -1)
      set(named ON)
    endif()
    foreach(header ${headers})
      if(NOT named)
        file(STRINGS ${header} mentions REGEX "${name}" LIMIT_COUNT 1)
        get_filename_component(header_name ${header} NAME)
        string(FIND "${text}" "${header_name}\"" included)
        if(mentions AND included GREATER -1)
          set(named ON)
        endif()
      endif()
    endforeach()
    if(named)
      list(APPEND used "${definition}")
    endif()
  endforeach()
  set(${out} "${used}" PARENT_SCOPE)
endfunction()

# tavimo_tests(LIBS... [MAIN target]): one test program per test_*.cpp in the folder. MAIN is
# the test entry point, tavimo_testmain (a QApplication) unless given. Each program is one test
# of CTest that runs all its cases in one process (the sanitizer runs start them so as well):
# starting a program that loads the window libraries costs about half a second of processor
# time, as much as a typical case, so a process per case doubled the run, and listing the cases
# after each link cost a further start per program. -DTAVIMO_TEST_EACH_CASE=ON makes each case a
# test of its own (a process each), for `ctest -R <case>`.
function(tavimo_tests)
  cmake_parse_arguments(ARG "" "MAIN" "LIBS" ${ARGN})
  if(NOT ARG_MAIN)
    set(ARG_MAIN tavimo_testmain)
  endif()
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/test_*.cpp)
  get_filename_component(folder ${CMAKE_CURRENT_SOURCE_DIR} NAME)
  foreach(src ${tests})
    get_filename_component(base ${src} NAME_WE)
    set(target ${folder}_${base})
    add_executable(${target} ${src})
    set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
    tavimo_moc_only_if_needed(${target} ${src})
    target_link_libraries(${target} PRIVATE tavimo_config ${ARG_LIBS} ${ARG_MAIN} GTest::gtest GTest::gmock)
    # Qt widget code inlined into test bodies gives false "potential null pointer" reports.
    set_source_files_properties(${src} PROPERTIES COMPILE_OPTIONS -Wno-null-dereference)
    tavimo_test_definitions_of(${src} definitions)
    target_compile_definitions(${target} PRIVATE ${definitions})
    if(TAVIMO_TEST_EACH_CASE)
      gtest_discover_tests(${target}
        PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
        DISCOVERY_TIMEOUT 60)
    else()
      add_test(NAME ${target} COMMAND ${target})
      set_tests_properties(${target} PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
    endif()
  endforeach()
endfunction()

# tavimo_benchmarks(LIBS...): one benchmark program per bench_*.cpp in the folder.
function(tavimo_benchmarks)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB benches CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/bench_*.cpp)
  find_package(benchmark REQUIRED)
  foreach(src ${benches})
    get_filename_component(base ${src} NAME_WE)
    add_executable(${base} ${src})
    set_target_properties(${base} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
    tavimo_moc_only_if_needed(${base} ${src})
    target_link_libraries(${base} PRIVATE tavimo_config ${ARG_LIBS} benchmark::benchmark)
  endforeach()
endfunction()
