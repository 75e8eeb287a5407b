// Loaded by the dynamic library tests.
extern "C" int rq270_platform_test_answer() {
    return 42;
}
