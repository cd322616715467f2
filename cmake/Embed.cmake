# embed_resources(target file...): a static library holding each file as a byte array
#   extern const unsigned char <name>_data[]; extern const unsigned long <name>_size;
# where <name> is the file name with every non-alphanumeric character replaced by '_'.
function(embed_resources target)
  set(outputs)
  foreach(file ${ARGN})
    get_filename_component(name ${file} NAME)
    string(MAKE_C_IDENTIFIER ${name} id)
    set(out ${CMAKE_CURRENT_BINARY_DIR}/embed/${id}.cpp)
    add_custom_command(OUTPUT ${out}
      COMMAND ${CMAKE_COMMAND} -DIN=${file} -DOUT=${out} -DID=${id}
              -P ${CMAKE_SOURCE_DIR}/cmake/EmbedFile.cmake
      DEPENDS ${file} ${CMAKE_SOURCE_DIR}/cmake/EmbedFile.cmake
      VERBATIM)
    list(APPEND outputs ${out})
  endforeach()
  add_library(${target} STATIC ${outputs})
  # The files it holds, for the include check (tests/layering): their folder is the library's.
  set_property(TARGET ${target} PROPERTY EMBEDDED_FILES ${ARGN})
endfunction()
