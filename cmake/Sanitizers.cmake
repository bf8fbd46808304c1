# Neither sanitizer build lets undefined behaviour recover: a report that is printed and then lets
# the run pass hides the fault from CI.
if(QUILL_SANITIZE)
    set(QUILL_SANITIZER_FLAGS -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    target_compile_options(quill_options INTERFACE ${QUILL_SANITIZER_FLAGS})
    target_link_options(quill_options INTERFACE ${QUILL_SANITIZER_FLAGS})
endif()

if(QUILL_FUZZ)
    # Libraries get coverage instrumentation; each fuzz target links the libFuzzer driver.
    set(QUILL_FUZZ_FLAGS -fsanitize=address,undefined,fuzzer-no-link -fno-omit-frame-pointer
                         -fno-sanitize-recover=all)
    target_compile_options(quill_options INTERFACE ${QUILL_FUZZ_FLAGS})
    target_link_options(quill_options INTERFACE -fsanitize=address,undefined -fno-sanitize-recover=all)
endif()

if(QUILL_TSAN)
    set(QUILL_TSAN_FLAGS -fsanitize=thread -fno-omit-frame-pointer)
    target_compile_options(quill_options INTERFACE ${QUILL_TSAN_FLAGS})
    target_link_options(quill_options INTERFACE ${QUILL_TSAN_FLAGS})
endif()
