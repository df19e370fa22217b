# lrk_embed(TARGET MODE NAMESPACE NAME INPUT): compiles INPUT into TARGET as a C++ definition
# (see cmake/embed.py for the modes).
function(lrk_embed target mode namespace name input)
  set(output ${CMAKE_CURRENT_BINARY_DIR}/embedded_${name}.cpp)
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/cmake/embed.py ${mode} ${namespace} ${name}
            ${input} ${output}
    DEPENDS ${input} ${PROJECT_SOURCE_DIR}/cmake/embed.py
    COMMENT "Embedding ${name}"
    VERBATIM)
  target_sources(${target} PRIVATE ${output})
endfunction()
