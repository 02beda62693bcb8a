# Cross build for the 32-bit ARMv7 hard-float controller (armhf: long and Net-SNMP's oid are 32 bits)
# with Debian's arm-linux-gnueabihf toolchain, through the armhf and armhf-package presets
# (CMakePresets.json) that scripts/build-armhf.sh, test-armhf.sh and package.sh use:
#   cmake --preset armhf
#
# Headers and libraries other than libc and libstdc++ (which come with the toolchain) are taken from
# the sysroot that scripts/armhf-sysroot.sh assembles: build/armhf-sysroot, or -DARMHF_SYSROOT=DIR
# (or $ARMHF_SYSROOT, which the script honours too). -DARMHF_QEMU_CPU picks the emulated core.
# --sysroot replaces the build machine's /usr/include on the compiler's search path, so its
# net-snmp-config.h (SIZEOF_LONG 8) can never be picked up.
#
# A controller's own SDK: -DARMHF_SYSROOT names its sysroot, -DARMHF_TOOLCHAIN_PREFIX its compilers
# (a path and prefix, "/opt/sdk/bin/arm-vendor-linux-gnueabi-" for ...-gcc and ...-g++),
# -DARMHF_LIBRARY_ARCHITECTURE the folder below usr/lib its libraries are in ("" for usr/lib itself)
# and -DARMHF_TARGET_FLAGS the flags its compilers want ("-mfloat-abi=hard -mfpu=neon"); each may
# also come from the environment variable of that name.

set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)

# Kept in the cache so that a later re-run of cmake (and every try_compile) uses the same sysroot
# whatever the environment is then.
if(NOT ARMHF_SYSROOT)
  if(DEFINED ENV{ARMHF_SYSROOT} AND NOT "$ENV{ARMHF_SYSROOT}" STREQUAL "")
    get_filename_component(ARMHF_SYSROOT "$ENV{ARMHF_SYSROOT}" ABSOLUTE)
  else()
    get_filename_component(ARMHF_SYSROOT "${CMAKE_CURRENT_LIST_DIR}/../build/armhf-sysroot" ABSOLUTE)
  endif()
endif()
set(ARMHF_SYSROOT "${ARMHF_SYSROOT}" CACHE PATH "armhf sysroot made by scripts/armhf-sysroot.sh")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES ARMHF_SYSROOT)
set(_armhf_sysroot "${ARMHF_SYSROOT}")
if(NOT EXISTS "${_armhf_sysroot}/usr/include/net-snmp/net-snmp-config.h")
  message(FATAL_ERROR "No armhf sysroot with Net-SNMP's headers at ${_armhf_sysroot}: run scripts/armhf-sysroot.sh "
                      "first, or name the controller's SDK sysroot with -DARMHF_SYSROOT")
endif()

# A setting of the SDK's: the cache's value, else the environment's, else Debian's.
macro(armhf_setting name default description)
  if(NOT DEFINED ${name})
    if(DEFINED ENV{${name}})
      set(${name} "$ENV{${name}}")
    else()
      set(${name} "${default}")
    endif()
  endif()
  set(${name} "${${name}}" CACHE STRING "${description}")
  list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES ${name})
endmacro()
armhf_setting(ARMHF_TOOLCHAIN_PREFIX arm-linux-gnueabihf- "the cross compilers' path and prefix (PREFIXgcc, PREFIXg++)")
armhf_setting(ARMHF_LIBRARY_ARCHITECTURE arm-linux-gnueabihf "the folder below the sysroot's usr/lib of its libraries")
armhf_setting(ARMHF_TARGET_FLAGS "" "flags the cross compilers want for the controller's core and ABI")

set(CMAKE_C_COMPILER ${ARMHF_TOOLCHAIN_PREFIX}gcc)
set(CMAKE_CXX_COMPILER ${ARMHF_TOOLCHAIN_PREFIX}g++)
set(CMAKE_LIBRARY_ARCHITECTURE "${ARMHF_LIBRARY_ARCHITECTURE}")
set(CMAKE_SYSROOT "${_armhf_sysroot}")
# GCC notes on ARM that argument passing of some types changed in GCC 7.1; everything here is
# built by a later GCC, so the notes only bury real warnings.
set(CMAKE_C_FLAGS_INIT "${ARMHF_TARGET_FLAGS}")
set(CMAKE_CXX_FLAGS_INIT "${ARMHF_TARGET_FLAGS} -Wno-psabi")

set(CMAKE_FIND_ROOT_PATH "${_armhf_sysroot}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config reads only the sysroot's .pc files and prefixes their paths with it.
set(ENV{PKG_CONFIG_LIBDIR}
    "${_armhf_sysroot}/usr/lib/${ARMHF_LIBRARY_ARCHITECTURE}/pkgconfig:${_armhf_sysroot}/usr/lib/pkgconfig:${_armhf_sysroot}/usr/share/pkgconfig")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "${_armhf_sysroot}")
unset(ENV{PKG_CONFIG_PATH})

# Test binaries (and gtest_discover_tests' listing at build time) run under user-mode emulation, the
# armhf loader and libraries coming from the sysroot. Given as environment rather than options so
# that armhf programs a test starts itself inherit them (they reach qemu-arm through binfmt_misc:
# scripts/test-armhf.sh). Cortex-A9 by default: a plain ARMv7-A core without integer divide or VFPv4,
# so code that needs a newer core fails here too.
if(NOT ARMHF_QEMU_CPU)
  if(DEFINED ENV{ARMHF_QEMU_CPU} AND NOT "$ENV{ARMHF_QEMU_CPU}" STREQUAL "")
    set(ARMHF_QEMU_CPU "$ENV{ARMHF_QEMU_CPU}")
  else()
    set(ARMHF_QEMU_CPU cortex-a9)
  endif()
endif()
set(ARMHF_QEMU_CPU "${ARMHF_QEMU_CPU}" CACHE STRING "CPU that qemu-arm emulates for the tests")
find_program(ARMHF_QEMU qemu-arm)
if(ARMHF_QEMU)
  set(CMAKE_CROSSCOMPILING_EMULATOR
      /usr/bin/env "QEMU_LD_PREFIX=${_armhf_sysroot}" "QEMU_CPU=${ARMHF_QEMU_CPU}" "${ARMHF_QEMU}")
endif()
