# Paths the cross toolchain files take from the compilers themselves rather than naming them.

# The target tree a cross compiler was built for: the folder above the "lib" that holds $file.
function(glokson_compiler_root out compiler file)
  execute_process(COMMAND ${compiler} -print-file-name=${file}
                  OUTPUT_VARIABLE found OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE failed)
  if(failed OR NOT IS_ABSOLUTE "${found}" OR NOT EXISTS "${found}")
    message(FATAL_ERROR "${compiler} does not know where its ${file} is (is it installed?)")
  endif()
  file(REAL_PATH "${found}" found)
  get_filename_component(lib_dir "${found}" DIRECTORY)
  get_filename_component(root "${lib_dir}" DIRECTORY)
  set(${out} "${root}" PARENT_SCOPE)
endfunction()

# The host's Qt serves moc, rcc and uic: its prefix is the host compiler's, and its CMake
# packages sit in that prefix's library folder for the host's multiarch triplet.
if(NOT QT_HOST_PATH)
  find_program(GLOKSON_HOST_CXX NAMES c++ g++ REQUIRED)
  execute_process(COMMAND ${GLOKSON_HOST_CXX} -print-multiarch
                  OUTPUT_VARIABLE host_multiarch OUTPUT_STRIP_TRAILING_WHITESPACE)
  file(REAL_PATH "${GLOKSON_HOST_CXX}" host_cxx)
  get_filename_component(host_bin "${host_cxx}" DIRECTORY)
  get_filename_component(QT_HOST_PATH "${host_bin}" DIRECTORY)
  set(QT_HOST_PATH_CMAKE_DIR "${QT_HOST_PATH}/lib/${host_multiarch}/cmake")
endif()
