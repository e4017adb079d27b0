# QUENDA.COM: the program's own sources and the DOS layer (src/dos), compiled as 16-bit
# real-mode code by the host's compiler (-m16: 386 instructions with size prefixes), linked
# with a script of its own into one 64 KB segment and copied out as a flat .COM image. Made
# only when a compiler that takes -m16 is there.
option(QUENDA_DOS "Build the DOS executable QUENDA.COM when the toolchain is there" ON)

set(QUENDA_DOS_AVAILABLE FALSE)
if(QUENDA_DOS)
  find_program(QUENDA_DOS_CXX NAMES g++)
  find_program(QUENDA_DOS_LD NAMES ld.bfd ld)
  find_program(QUENDA_DOS_OBJCOPY NAMES objcopy)
  if(QUENDA_DOS_CXX AND QUENDA_DOS_LD AND QUENDA_DOS_OBJCOPY)
    # The compiler must take -m16 and find the headers the program includes.
    set(probe ${CMAKE_BINARY_DIR}/dos-probe.cpp)
    file(WRITE ${probe} "#include <cstdint>\n#include <cstdarg>\nstd::uint16_t f(std::uint16_t p) { return p; }\n")
    execute_process(COMMAND ${QUENDA_DOS_CXX} -std=c++20 -m16 -march=i386 -ffreestanding -c ${probe}
                            -o ${CMAKE_BINARY_DIR}/dos-probe.o
                    RESULT_VARIABLE probe_result OUTPUT_QUIET ERROR_QUIET)
    if(probe_result EQUAL 0)
      set(QUENDA_DOS_AVAILABLE TRUE)
    endif()
  endif()
  if(NOT QUENDA_DOS_AVAILABLE)
    message(STATUS "QUENDA.COM is not built: no compiler that takes -m16 (clang++-14, or g++ with g++-multilib)")
  endif()
endif()

if(QUENDA_DOS_AVAILABLE)
  set(dos_flags -std=c++20 -m16 -march=i386 -ffreestanding -fno-exceptions -fno-rtti
      -fno-asynchronous-unwind-tables -fno-pic -fno-stack-protector -nostdlib -Os
      -fno-threadsafe-statics -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wno-sign-conversion
      -Wold-style-cast -Wcast-align -Wnull-dereference -Wformat=2 -Wimplicit-fallthrough -Werror
      -I${PROJECT_SOURCE_DIR}/src/dos/include -I${PROJECT_SOURCE_DIR}/src)

  # The same program sources as the Linux build, the formatted text (the same code on both
  # platforms) and the DOS layer.
  file(GLOB dos_sources CONFIGURE_DEPENDS
    ${PROJECT_SOURCE_DIR}/src/config/*.cpp
    ${PROJECT_SOURCE_DIR}/src/driver/*.cpp
    ${PROJECT_SOURCE_DIR}/src/loader/*.cpp
    ${PROJECT_SOURCE_DIR}/src/hardware/*.cpp
    ${PROJECT_SOURCE_DIR}/src/player/*.cpp
    ${PROJECT_SOURCE_DIR}/src/screen/*.cpp
    ${PROJECT_SOURCE_DIR}/src/text/*.cpp
    ${PROJECT_SOURCE_DIR}/src/dos/*.cpp)
  set(dos_script ${PROJECT_SOURCE_DIR}/cmake/dos_com.ld)

  # One image: TARGET, its folder, further compiler flags.
  function(quenda_dos_image target dir)
    file(MAKE_DIRECTORY ${dir})
    set(objects)
    foreach(source ${dos_sources})
      file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR}/src ${source})
      string(REPLACE "/" "_" object ${relative})
      set(object ${dir}/${object}.o)
      add_custom_command(OUTPUT ${object}
        COMMAND ${QUENDA_DOS_CXX} ${dos_flags} ${ARGN} -MD -MF ${object}.d -c ${source} -o ${object}
        DEPFILE ${object}.d
        DEPENDS ${source}
        COMMENT "DOS (${target}): compiling ${relative}"
        VERBATIM)
      list(APPEND objects ${object})
    endforeach()
    add_custom_command(OUTPUT ${dir}/QUENDA.COM ${dir}/quenda-dos.map
      COMMAND ${QUENDA_DOS_LD} -m elf_i386 --no-warn-rwx-segments -T ${dos_script}
              -Map ${dir}/quenda-dos.map -o ${dir}/quenda-dos.elf ${objects}
      COMMAND ${QUENDA_DOS_OBJCOPY} -O binary ${dir}/quenda-dos.elf ${dir}/QUENDA.COM
      DEPENDS ${objects} ${dos_script}
      COMMENT "DOS (${target}): linking QUENDA.COM"
      VERBATIM)
    add_custom_target(${target} ALL DEPENDS ${dir}/QUENDA.COM)
  endfunction()

  # QUENDA.COM, and a checking build of it that stops at any far access outside its block
  # (DOSBox and the emulator do not enforce the 64 KB limits; the linker script asserts the
  # image's end).
  quenda_dos_image(quenda-dos ${CMAKE_BINARY_DIR}/dos)
  quenda_dos_image(quenda-dos-checked ${CMAKE_BINARY_DIR}/dos-checked -DQUENDA_DOS_CHECKED)
  set(QUENDA_DOS_IMAGE ${CMAKE_BINARY_DIR}/dos/QUENDA.COM)
endif()
