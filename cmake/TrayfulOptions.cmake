# Compiler settings shared by every Trayful target: warnings, sanitizers.
add_library(trayful_options INTERFACE)
add_library(trayful::options ALIAS trayful_options)
target_compile_options(trayful_options INTERFACE -Wall -Wextra -Wpedantic -Wno-missing-field-initializers)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  # g++ 12 reports false -Wrestrict overlaps inside std::string at -O2 and above (GCC bug 105329).
  target_compile_options(trayful_options INTERFACE -Wno-restrict)
endif()
if(TRAYFUL_WARNINGS_AS_ERRORS)
  target_compile_options(trayful_options INTERFACE -Werror)
endif()
if((TRAYFUL_SANITIZE OR TRAYFUL_FUZZ) AND TRAYFUL_SANITIZE_THREAD)
  message(FATAL_ERROR "ThreadSanitizer (TRAYFUL_SANITIZE_THREAD) cannot be combined with TRAYFUL_SANITIZE or TRAYFUL_FUZZ")
endif()
if(TRAYFUL_FUZZ AND NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  message(FATAL_ERROR "TRAYFUL_FUZZ needs clang (libFuzzer); configure with the 'fuzz' preset")
endif()
# Float-to-integer conversions out of range are undefined but outside g++'s "undefined" group;
# clang adds the implicit-conversion checks (truncating and sign-changing integer conversions).
set(TRAYFUL_UB_CHECKS undefined,float-cast-overflow)
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  string(APPEND TRAYFUL_UB_CHECKS ",implicit-conversion")
  if(TRAYFUL_SANITIZE OR TRAYFUL_FUZZ)
    target_compile_options(trayful_options INTERFACE
      -fsanitize-ignorelist=${CMAKE_CURRENT_LIST_DIR}/ubsan-ignorelist.txt)
  endif()
endif()
if(TRAYFUL_FUZZ)
  # Every library is instrumented for coverage; only the harnesses link libFuzzer's main. The
  # "function" check (calls through a mistyped function pointer) is left out: with coverage
  # instrumentation clang 14 cannot assemble its prologue data for coroutine functions.
  target_compile_options(trayful_options INTERFACE -fsanitize=fuzzer-no-link,address,${TRAYFUL_UB_CHECKS}
    -fno-sanitize=function -fno-omit-frame-pointer -fno-sanitize-recover=all)
  target_link_options(trayful_options INTERFACE -fsanitize=address,${TRAYFUL_UB_CHECKS})
elseif(TRAYFUL_SANITIZE)
  target_compile_options(trayful_options INTERFACE -fsanitize=address,${TRAYFUL_UB_CHECKS} -fno-omit-frame-pointer
    -fno-sanitize-recover=all)
  target_link_options(trayful_options INTERFACE -fsanitize=address,${TRAYFUL_UB_CHECKS})
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # The sanitizers' instrumentation makes g++ 12 report maybe-uninitialized reads inside
    # std::variant and std::string that are not there.
    target_compile_options(trayful_options INTERFACE -Wno-maybe-uninitialized)
  endif()
elseif(TRAYFUL_SANITIZE_THREAD)
  target_compile_options(trayful_options INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
  target_link_options(trayful_options INTERFACE -fsanitize=thread)
endif()
target_compile_definitions(trayful_options INTERFACE
  TRAYFUL_VERSION="${PROJECT_VERSION}"
  TRAYFUL_PLATFORM_$<UPPER_CASE:${TRAYFUL_PLATFORM}>=1
  TRAYFUL_PLATFORM_NAME="${TRAYFUL_PLATFORM}"
  TRAYFUL_SOURCE_DIR="${PROJECT_SOURCE_DIR}")

# Adds a GoogleTest executable made of SOURCES, registered with CTest under LABELS.
function(trayful_add_tests name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  set(present)
  foreach(src ${ARG_SOURCES})
    if(IS_ABSOLUTE ${src})
      set(path ${src})
    else()
      set(path ${CMAKE_CURRENT_SOURCE_DIR}/${src})
    endif()
    if(EXISTS ${path})
      list(APPEND present ${src})
    else()
      message(WARNING "${name}: test source ${src} does not exist; left out")
    endif()
  endforeach()
  set(ARG_SOURCES ${present})
  if(NOT TRAYFUL_BUILD_TESTS OR NOT ARG_SOURCES)
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main trayful::options)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES LABELS "${ARG_LABELS}")
endfunction()
