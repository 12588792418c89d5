# One static library per subsystem, built from every source file in its folder.
# Files ending in _avx2.cpp are compiled for AVX2 and files ending in _sse2.cpp
# for SSE2; the choice between them is made at run time.
function(vnrun_subsystem name)
  cmake_parse_arguments(ARG "" "" "DEPS;PKGS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  if(NOT sources)
    set(stub ${CMAKE_CURRENT_BINARY_DIR}/${name}_empty.cpp)
    file(WRITE ${stub} "// empty subsystem\n")
    set(sources ${stub})
  endif()
  add_library(vnrun_${name} STATIC ${sources})
  target_include_directories(vnrun_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(vnrun_${name} PUBLIC ${ARG_DEPS})
  foreach(pkg ${ARG_PKGS})
    target_link_libraries(vnrun_${name} PUBLIC PkgConfig::${pkg})
  endforeach()
  # Message texts are written in UTF-8 (<path>/<name>.h.in) and included as
  # "<subsystem>/<path>/<name>.h", converted to Shift-JIS when built.
  file(GLOB_RECURSE templates CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h.in)
  foreach(template ${templates})
    file(RELATIVE_PATH relative ${CMAKE_CURRENT_SOURCE_DIR} ${template})
    string(REGEX REPLACE "\\.in$" "" header ${relative})
    set(out ${PROJECT_BINARY_DIR}/generated/${name}/${header})
    add_custom_command(OUTPUT ${out}
      COMMAND ${CMAKE_COMMAND} -DIN=${template} -DOUT=${out} -P ${PROJECT_SOURCE_DIR}/cmake/SjisHeader.cmake
      DEPENDS ${template} ${PROJECT_SOURCE_DIR}/cmake/SjisHeader.cmake
      COMMENT "Converting ${header} to Shift-JIS")
    target_sources(vnrun_${name} PRIVATE ${out})
  endforeach()
  target_include_directories(vnrun_${name} PUBLIC ${PROJECT_BINARY_DIR}/generated)
  foreach(src ${sources})
    if(src MATCHES "_avx2\\.cpp$")
      # No contraction: a product and a sum written apart stay two roundings,
      # as in the scalar code the kernels are checked against; the kernels
      # that want a fused multiply-add say so with its intrinsic.
      set_source_files_properties(${src} PROPERTIES COMPILE_OPTIONS "-mavx2;-mfma;-ffp-contract=off")
    elseif(src MATCHES "_sse2\\.cpp$")
      set_source_files_properties(${src} PROPERTIES COMPILE_OPTIONS "-msse2")
    endif()
  endforeach()
endfunction()

# A test executable per subsystem: every *_test.cpp under tests/<subsystem>/.
function(vnrun_subsystem_tests name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${name}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(vnrun_tests_${name} ${sources})
  target_link_libraries(vnrun_tests_${name} PRIVATE ${ARG_DEPS} vnrun_testsupport GTest::gtest_main GTest::gmock)
  target_include_directories(vnrun_tests_${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  gtest_discover_tests(vnrun_tests_${name}
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    PROPERTIES ENVIRONMENT "VNRUN_TOOLS_DIR=${PROJECT_BINARY_DIR}/tools"
    DISCOVERY_TIMEOUT 60
    NO_PRETTY_VALUES NO_PRETTY_TYPES)
endfunction()
