# The POSIX module is linked statically against musl, so that an installer runs on any Linux of its
# architecture (3.2 and later) whatever C library and version that system has, and starts without a dynamic
# loader. quz and the tests stay normal programs of this system; only the module's own copy of the engine is
# compiled against musl's headers.
#
# musl comes from Debian's musl-dev (for the architecture of the compiler: musl-dev:arm64 for the aarch64 cross
# compiler). The C++ parts the module uses are header-only templates plus the allocation operators the engine
# defines itself, so no C++ runtime library is linked: the compiler's own libstdc++ headers serve, adapted to
# musl by the few headers in cmake/musl-cxx.
#
# QUZ_STATIC_MODULE: AUTO (static when musl is installed, else the dynamic module with a notice), ON (musl
# required) or OFF.
set(QUZ_STATIC_MODULE AUTO CACHE STRING "Link the POSIX module statically against musl: AUTO, ON or OFF")

function(quz_find_musl out_specs out_include_dirs)
  set(${out_specs} "" PARENT_SCOPE)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -dumpmachine OUTPUT_VARIABLE machine
                  OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE failed)
  if(failed)
    return()
  endif()
  string(REGEX REPLACE "-linux-gnu.*$" "-linux-musl" musl_triple "${machine}")
  set(specs /usr/lib/${musl_triple}/musl-gcc.specs)
  if(NOT EXISTS ${specs})
    return()
  endif()
  # The compiler's C++ header folders, in its own order; musl's specs drop every standard folder.
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -xc++ -E -v /dev/null OUTPUT_QUIET ERROR_VARIABLE listing)
  string(REGEX MATCH "#include <\\.\\.\\.> search starts here:\n(.*)End of search list" _ "${listing}")
  string(REPLACE "\n" ";" lines "${CMAKE_MATCH_1}")
  set(dirs)
  foreach(line ${lines})
    string(STRIP "${line}" dir)
    if(dir MATCHES "/c\\+\\+/")
      list(APPEND dirs ${dir})
    endif()
  endforeach()
  set(${out_specs} ${specs} PARENT_SCOPE)
  set(${out_include_dirs} ${dirs} PARENT_SCOPE)
endfunction()

set(QUZ_MODULE_IS_STATIC OFF)
if(NOT WIN32 AND NOT QUZ_STATIC_MODULE STREQUAL "OFF")
  quz_find_musl(QUZ_MUSL_SPECS QUZ_MUSL_CXX_INCLUDE_DIRS)
  if(QUZ_MUSL_SPECS)
    set(QUZ_MODULE_IS_STATIC ON)
    message(STATUS "POSIX module: static, musl (${QUZ_MUSL_SPECS})")
  elseif(QUZ_STATIC_MODULE STREQUAL "ON")
    message(FATAL_ERROR "QUZ_STATIC_MODULE=ON needs musl for this compiler (Debian: musl-dev, or musl-dev:arm64 "
                        "for the aarch64 cross compiler)")
  else()
    message(STATUS "POSIX module: dynamic, linked to this system's C library (install musl-dev for the portable one)")
  endif()
endif()

# Compiles a library's sources against musl: the engine and terminal front end as the static module uses them.
function(quz_compile_for_musl target)
  # libstdc++'s headers are configured for glibc: cmake/musl-cxx, searched first, adapts them to musl.
  set(options -specs=${QUZ_MUSL_SPECS} "SHELL:-isystem ${CMAKE_SOURCE_DIR}/cmake/musl-cxx")
  foreach(dir ${QUZ_MUSL_CXX_INCLUDE_DIRS})
    list(APPEND options "SHELL:-isystem ${dir}")
  endforeach()
  target_compile_options(${target} PRIVATE ${options})
endfunction()

# Links the module with musl's start files and C library and the compiler's helper library, nothing else.
function(quz_link_static_module target)
  quz_compile_for_musl(${target})
  target_compile_definitions(${target} PRIVATE QUZ_OWN_CXX_RUNTIME=1)
  target_link_options(${target} PRIVATE -specs=${QUZ_MUSL_SPECS} -static -nodefaultlibs -Wl,--gc-sections)
  if(CMAKE_BUILD_TYPE STREQUAL "Release")
    target_link_options(${target} PRIVATE -s)
  endif()
  if(CMAKE_SYSTEM_PROCESSOR MATCHES "aarch64|arm64")
    # aarch64 aligns segments to 64 KiB pages; the read-only-after-start part of the data would pad the file by
    # up to 64 KiB of zeros to end on such a page. The module runs no code but its own and reads only the
    # archive appended to itself, so that protection is not worth a third of its size.
    target_link_options(${target} PRIVATE -Wl,-z,norelro)
  endif()
  target_link_libraries(${target} PRIVATE -Wl,--start-group c gcc -Wl,--end-group)
endfunction()
