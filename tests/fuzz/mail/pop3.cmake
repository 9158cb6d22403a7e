# POP3 response parser (src/mail/pop3).
tesk_add_fuzzer(fuzz_pop3_parser)
target_link_libraries(fuzz_pop3_parser PRIVATE teskmail_pop3)
