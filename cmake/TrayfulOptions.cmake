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
if(TRAYFUL_SANITIZE)
  target_compile_options(trayful_options INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_link_options(trayful_options INTERFACE -fsanitize=address,undefined)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # The sanitizers' instrumentation makes g++ 12 report maybe-uninitialized reads inside
    # std::variant and std::string that are not there.
    target_compile_options(trayful_options INTERFACE -Wno-maybe-uninitialized)
  endif()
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
