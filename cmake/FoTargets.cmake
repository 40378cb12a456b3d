# One static library per source folder; a folder's ui/ subfolder becomes <name>_ui so that
# logic stays testable without widgets.

# Precompiled headers of Qt and GoogleTest, on with -DFO_PCH=ON (see the README's measurements).
option(FO_PCH "Precompile the Qt and GoogleTest headers" OFF)
set(FO_PCH_CORE <QByteArray> <QDateTime> <QDir> <QFile> <QHash> <QList> <QObject> <QString> <QStringList>
    <QVariant> <functional> <memory> <optional> <vector>)
set(FO_PCH_WIDGETS <QApplication> <QLabel> <QLineEdit> <QPushButton> <QWidget>)

# Files kept out of the unity batches: their file-wide using-directives of the field index
# namespaces would leak into the files batched after them; the last one has a file-local helper
# named as one in a file of its batch; a test file batched would move its neighbours into batches
# whose helpers clash.
set(FO_UNITY_SKIP
  src/receivables/ui/FrmEchMaj.cpp
  src/receivables/ui/FrmRglMaj.cpp
  src/lists/ListQueryServices.cpp
  tests/admin/BackupDoorsTest.cpp)

function(fo_unity_skip srcs)
  foreach(src ${srcs})
    file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${src})
    if(rel IN_LIST FO_UNITY_SKIP)
      set_source_files_properties(${src} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
  endforeach()
endfunction()

# fo_library(<name> [QT_WIDGETS] [GROUPS <subfolders...>] DEPS <targets...>): the folder's files, and
# those of the subfolders it is grouped into by concern.
function(fo_library name)
  cmake_parse_arguments(ARG "QT_WIDGETS" "" "GROUPS;DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  foreach(g ${ARG_GROUPS})
    file(GLOB gsrcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${g}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/${g}/*.h)
    list(APPEND srcs ${gsrcs})
  endforeach()
  set(qt Qt6::Core)
  if(ARG_QT_WIDGETS)
    list(APPEND qt Qt6::Widgets Qt6::PrintSupport)
  endif()
  if(NOT srcs)
    # An empty folder still passes its dependencies on, so the chain above it links.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} INTERFACE ${qt} ${ARG_DEPS})
    return()
  endif()
  add_library(${name} STATIC ${srcs})
  fo_unity_skip("${srcs}")
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${qt} ${ARG_DEPS})
  if(FO_PCH)
    target_precompile_headers(${name} PRIVATE ${FO_PCH_CORE})
    if(ARG_QT_WIDGETS)
      target_precompile_headers(${name} PRIVATE ${FO_PCH_WIDGETS})
    endif()
  endif()
endfunction()

# Tests of one suite run in one process, this many at most (0: the whole suite): each process start
# costs about 0.1 s of CPU. 1 runs each test in a process of its own.
set(FO_TEST_GROUP 0 CACHE STRING "Tests of one GoogleTest suite run in one process at most (0: all)")

# fo_test(<name> DEPS <targets...>): every *.cpp of the current tests folder in one executable.
function(fo_test name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  if(NOT srcs)
    return()
  endif()
  foreach(dep ${ARG_DEPS})
    if(NOT TARGET ${dep})
      return()
    endif()
  endforeach()
  add_executable(${name} ${srcs})
  fo_unity_skip("${srcs}")
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock fo_testsupport)
  target_compile_definitions(${name} PRIVATE
    FO_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/data"
    FO_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  if(FO_PCH)
    target_precompile_headers(${name} PRIVATE <gtest/gtest.h> ${FO_PCH_CORE} ${FO_PCH_WIDGETS})
  endif()
  fo_test_groups(${name})
endfunction()

# The tests of an executable, listed when ctest starts (cmake/FoTestGroups.cmake), in groups of one
# suite.
function(fo_test_groups name)
  set(groups ${CMAKE_CURRENT_BINARY_DIR}/${name}_groups.cmake)
  file(GENERATE OUTPUT ${groups} CONTENT
"set(FO_TEST_EXE \"$<TARGET_FILE:${name}>\")
set(FO_TEST_NAME ${name})
set(FO_GROUP_SIZE ${FO_TEST_GROUP})
set(FO_TEST_TIMEOUT 300)
set(FO_HEAVY_TEST_TIMEOUT 1800)
include(\"${PROJECT_SOURCE_DIR}/cmake/FoTestGroups.cmake\")
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${groups})
endfunction()

# Qt's moc only for targets that declare a Qt meta-object: each moc step and its compiled output
# cost a few seconds of a clean build, and a target's moc step waits for the libraries it links.
function(fo_moc_where_needed dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(t ${targets})
    get_target_property(type ${t} TYPE)
    get_target_property(automoc ${t} AUTOMOC)
    if(NOT automoc OR NOT type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|EXECUTABLE)$")
      continue()
    endif()
    get_target_property(srcs ${t} SOURCES)
    get_target_property(srcdir ${t} SOURCE_DIR)
    set(needed OFF)
    foreach(src ${srcs})
      cmake_path(ABSOLUTE_PATH src BASE_DIRECTORY ${srcdir})
      # moc also reads the header beside a source file.
      cmake_path(REPLACE_EXTENSION src LAST_ONLY .h OUTPUT_VARIABLE header)
      foreach(f ${src} ${header})
        if(EXISTS ${f})
          file(STRINGS ${f} hits REGEX "Q_OBJECT|Q_GADGET|Q_NAMESPACE|Q_PLUGIN_METADATA" LIMIT_COUNT 1)
          if(hits)
            set(needed ON)
            break()
          endif()
        endif()
      endforeach()
      if(needed)
        break()
      endif()
    endforeach()
    if(NOT needed)
      set_target_properties(${t} PROPERTIES AUTOMOC OFF)
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub ${subdirs})
    fo_moc_where_needed(${sub})
  endforeach()
endfunction()
