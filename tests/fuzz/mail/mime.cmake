# The incoming-message parser and the header decoder, linked with the instrumented teskmail_mime.
foreach(target fuzz_mime_message fuzz_mime_header)
  add_executable(${target} ${CMAKE_CURRENT_SOURCE_DIR}/${target}.cpp)
  target_link_libraries(${target} PRIVATE teskmail_mime)
  target_compile_options(${target} PRIVATE ${TESK_FUZZ_FLAGS} -Wall -Wextra)
  target_link_options(${target} PRIVATE ${TESK_FUZZ_FLAGS})
endforeach()
