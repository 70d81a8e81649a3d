# Cross build of the Windows console programs with Debian's mingw-w64
# (packages g++-mingw-w64-x86-64 and binutils-mingw-w64-x86-64).
#
# The programs are linked statically: the C++ runtime, libgcc and winpthread
# go into the .exe, which then imports only Windows system DLLs and runs on a
# bare Windows.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(RANVEK_MINGW_TRIPLE x86_64-w64-mingw32)
if(NOT CMAKE_CXX_COMPILER)
  set(CMAKE_CXX_COMPILER ${RANVEK_MINGW_TRIPLE}-g++)
endif()
set(CMAKE_RC_COMPILER ${RANVEK_MINGW_TRIPLE}-windres)

# Headers and libraries come from the target's sysroot only; programs
# (compilers, Python for the tests) from the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${RANVEK_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
