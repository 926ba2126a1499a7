# Release builds (the package, the tests, the benchmarks) get the hardening of
# Debian's own packages: fortified libc calls, stack protector, read-only
# relocations bound at start, position-independent executables. Sanitizer and
# fuzzing builds keep their own instrumentation instead.
set(KIT_HARDENED OFF)
if(NOT KIT_SANITIZE AND NOT KIT_FUZZ AND CMAKE_BUILD_TYPE MATCHES "^(Release|RelWithDebInfo|MinSizeRel)$")
  set(KIT_HARDENED ON)
  # -U first: a compiler that defines a level of its own would warn of the redefinition.
  add_compile_options(-U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=2 -fstack-protector-strong)
  add_link_options(-Wl,-z,relro,-z,now)
  include(CheckPIESupported)
  check_pie_supported()
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
endif()
