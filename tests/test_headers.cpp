// The translation unit that compiles the test programs' shared precompiled headers
// (qiraoid_test_headers in tests/CMakeLists.txt); it holds nothing of its own.
