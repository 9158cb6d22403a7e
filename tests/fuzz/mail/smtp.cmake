# The SMTP reply parser (and the DATA encoder beside it).
add_executable(fuzz_smtp_parser ${CMAKE_CURRENT_LIST_DIR}/../fuzz_smtp_parser.cpp)
target_link_libraries(fuzz_smtp_parser PRIVATE teskmail_smtp)
target_compile_options(fuzz_smtp_parser PRIVATE ${TESK_FUZZ_FLAGS} -Wall -Wextra)
target_link_options(fuzz_smtp_parser PRIVATE ${TESK_FUZZ_FLAGS})
