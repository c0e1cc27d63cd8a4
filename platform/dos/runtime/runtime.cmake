# runtime.cmake -- the DOS program's C and C++ runtime: its sources and how they are compiled.
# Included by the real PC's build (which links them into the image) and by the native tests
# (which compile the portable cores under their rt_ names).
set(MODE13_DOS_RUNTIME_DIR ${CMAKE_CURRENT_LIST_DIR})

# Cores that compile natively as well: the tests take these.
set(MODE13_DOS_RUNTIME_CORE
    ${MODE13_DOS_RUNTIME_DIR}/rt_atomic.cpp
    ${MODE13_DOS_RUNTIME_DIR}/rt_cxx.cpp
    ${MODE13_DOS_RUNTIME_DIR}/rt_format.cpp
    ${MODE13_DOS_RUNTIME_DIR}/rt_heap.cpp
    ${MODE13_DOS_RUNTIME_DIR}/rt_libgcc.cpp
    ${MODE13_DOS_RUNTIME_DIR}/rt_start.cpp
    ${MODE13_DOS_RUNTIME_DIR}/rt_stdio.cpp
    ${MODE13_DOS_RUNTIME_DIR}/rt_string.cpp)

# The image's runtime: the same files; MODE13_DOS_RUNTIME gives them their C library names
# (memcpy, fopen, __udivdi3, operator new, ...). rt_sys.h's functions come from the real PC.
# The maths (math.cpp) has native tests of its own.
set(MODE13_DOS_RUNTIME_SOURCES ${MODE13_DOS_RUNTIME_CORE} ${MODE13_DOS_RUNTIME_DIR}/math.cpp)

# Flags for the runtime's own files in the image, after the image's common flags (-m32
# -march=i486 -mno-sse -mno-mmx -fcf-protection=none -fno-pie -fno-stack-protector
# -fno-exceptions -fno-rtti -O2): no loop may become a call of the memcpy it is part of.
set(MODE13_DOS_RUNTIME_FLAGS -ffreestanding -fno-tree-loop-distribute-patterns
    -DMODE13_DOS_RUNTIME)
