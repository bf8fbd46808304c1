if(QUILL_SANITIZE)
    set(QUILL_SANITIZER_FLAGS -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    target_compile_options(quill_options INTERFACE ${QUILL_SANITIZER_FLAGS})
    target_link_options(quill_options INTERFACE ${QUILL_SANITIZER_FLAGS})
endif()

if(QUILL_FUZZ)
    # Libraries get coverage instrumentation; each fuzz target links the libFuzzer driver.
    set(QUILL_FUZZ_FLAGS -fsanitize=address,undefined,fuzzer-no-link -fno-omit-frame-pointer)
    target_compile_options(quill_options INTERFACE ${QUILL_FUZZ_FLAGS})
    target_link_options(quill_options INTERFACE -fsanitize=address,undefined)
endif()
