# One library per subsystem folder: every .cpp in the folder belongs to it, so adding a type is adding its
# two files. PUBLIC names what the folder's headers expose, PRIVATE what only its sources use. Static for
# the program; shared under MV_SHARED, so that a hundred test programs do not each carry a copy of the
# whole program with its sanitizer and debug data.
function(mv_add_library name dir)
  cmake_parse_arguments(ARG "" "" "PUBLIC;PRIVATE" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp"
       "${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.h")
  if(MV_SHARED)
    add_library(${name} SHARED ${sources})
  else()
    add_library(${name} STATIC ${sources})
  endif()
  target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}/src")
  target_link_libraries(${name} PUBLIC ${ARG_PUBLIC} PRIVATE ${ARG_PRIVATE})
endfunction()

# A Qt Test executable tests/<subsystem>/<name>.cpp registered with CTest under a label
# (unit, integration or ui). COST is a long suite's usual seconds in the sanitized build: a clean build has no
# timings of its own yet, so CTest would start the suites in the order they are declared and the whole run
# would wait on a long one started last.
function(mv_add_test name)
  cmake_parse_arguments(ARG "" "LABEL;TIMEOUT;COST" "LIBS" ${ARGN})
  if(NOT ARG_LABEL MATCHES "^(unit|integration|ui)$")
    message(FATAL_ERROR "test ${name}: LABEL must be unit, integration or ui")
  endif()
  add_executable(${name} ${name}.cpp)
  target_link_libraries(${name} PRIVATE mv_testsupport ${ARG_LIBS})
  add_test(NAME ${name} COMMAND ${name})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  set_tests_properties(${name} PROPERTIES LABELS ${ARG_LABEL} TIMEOUT ${ARG_TIMEOUT}
    ENVIRONMENT "MV_BUILD_DIR=${CMAKE_BINARY_DIR};MV_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
  if(ARG_COST)
    set_tests_properties(${name} PROPERTIES COST ${ARG_COST})
  endif()
endfunction()

# The text file <dir>/<file> of src/ built into the library `name` as the constant `NAME` of the header
# `header` (included by that name), in the namespace NAMESPACE: a script the program hands to another program
# stays a file one can read and check, and the program carries it, with no file beside it.
function(mv_embed_text name file header)
  cmake_parse_arguments(ARG "" "NAMESPACE;NAME" "" ${ARGN})
  set(input "${PROJECT_SOURCE_DIR}/src/${file}")
  set(folder "${CMAKE_CURRENT_BINARY_DIR}/${name}_embedded")
  add_custom_command(OUTPUT "${folder}/${header}"
    COMMAND "${CMAKE_COMMAND}" "-DINPUT=${input}" "-DOUTPUT=${folder}/${header}" "-DNAMESPACE=${ARG_NAMESPACE}"
      "-DNAME=${ARG_NAME}" -P "${PROJECT_SOURCE_DIR}/cmake/EmbedText.cmake"
    DEPENDS "${input}" "${PROJECT_SOURCE_DIR}/cmake/EmbedText.cmake"
    COMMENT "Building ${file} into ${name}" VERBATIM)
  target_sources(${name} PRIVATE "${folder}/${header}")
  target_include_directories(${name} PRIVATE "${folder}")
endfunction()
