# QUENDA.COM: the program's own sources and the DOS layer (src/dos), compiled as 16-bit
# real-mode code by the host's compiler (-m16: 386 instructions with size prefixes), linked
# with a script of its own into one 64 KB segment and copied out as a flat .COM image. Made
# only when a compiler that takes -m16 is there. Included after src/, whose libraries give
# each DOS object its include roots.
option(QUENDA_DOS "Build the DOS executable QUENDA.COM when the toolchain is there" ON)

set(QUENDA_DOS_AVAILABLE FALSE)
if(QUENDA_DOS)
  # g++: clang++ 14 emits bswap and lock cmpxchg, which a 386 lacks, even with -march=i386.
  find_program(QUENDA_DOS_CXX NAMES g++)
  find_program(QUENDA_DOS_LD NAMES ld.bfd ld)
  find_program(QUENDA_DOS_OBJCOPY NAMES objcopy)
  find_program(QUENDA_DOS_OBJDUMP NAMES objdump)
  if(QUENDA_DOS_CXX AND QUENDA_DOS_LD AND QUENDA_DOS_OBJCOPY AND QUENDA_DOS_OBJDUMP)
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
    message(STATUS "QUENDA.COM is not built: no compiler that takes -m16 (g++ with g++-multilib), or no binutils")
  endif()
endif()

if(QUENDA_DOS_AVAILABLE)
  set(dos_flags -std=c++20 -m16 -march=i386 -ffreestanding -fno-exceptions -fno-rtti
      -fno-asynchronous-unwind-tables -fno-pic -fno-stack-protector -nostdlib -Os
      -fno-threadsafe-statics -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wno-sign-conversion
      -Wold-style-cast -Wcast-align -Wnull-dereference -Wformat=2 -Wimplicit-fallthrough -Werror)

  # --- Include roots: each object sees what the Linux build's library for its folder sees
  # (src/CMakeLists.txt: its own root and those its libraries give on), so an include against
  # the layers fails here too. The DOS layer's versions of platform headers (src/dos/include)
  # come first for every object.
  set(include_tree ${PROJECT_BINARY_DIR}/include)

  # The roots LIBRARIES give to what links them, through the libraries they give on in turn.
  function(quenda_dos_given_roots out)
    set(roots)
    foreach(library ${ARGN})
      if(NOT TARGET ${library})
        continue()
      endif()
      get_target_property(dirs ${library} INTERFACE_INCLUDE_DIRECTORIES)
      if(dirs)
        list(APPEND roots ${dirs})
      endif()
      get_target_property(passed_on ${library} INTERFACE_LINK_LIBRARIES)
      if(passed_on)
        quenda_dos_given_roots(more ${passed_on})
        list(APPEND roots ${more})
      endif()
    endforeach()
    set(${out} ${roots} PARENT_SCOPE)
  endfunction()

  # -I flags for ROOTS: the DOS versions of platform headers first, for what sees the platform,
  # then the roots in the include tree (a system library's are not the program's).
  function(quenda_dos_include_flags out)
    set(roots ${ARGN})
    list(FILTER roots INCLUDE REGEX "^${include_tree}/")
    list(REMOVE_DUPLICATES roots)
    set(flags)
    if(${include_tree}/quenda_platform IN_LIST roots)
      set(flags -I${PROJECT_SOURCE_DIR}/src/dos/include)
    endif()
    foreach(root ${roots})
      list(APPEND flags -I${root})
    endforeach()
    set(${out} ${flags} PARENT_SCOPE)
  endfunction()

  # The roots a library's own sources see, as -I flags: its own, and those its libraries give.
  function(quenda_dos_roots target out)
    get_target_property(roots ${target} INCLUDE_DIRECTORIES)
    get_target_property(libraries ${target} LINK_LIBRARIES)
    quenda_dos_given_roots(given ${libraries})
    quenda_dos_include_flags(flags ${roots} ${given})
    set(${out} ${flags} PARENT_SCOPE)
  endfunction()

  # The DOS layer is the platform of its own: it sees itself, the platform interface and the
  # text core its console and output are made with, and its start-up, the process entry, the
  # driver it runs.
  set(dos_root ${include_tree}/quenda_dos)
  file(REMOVE_RECURSE ${dos_root})
  file(MAKE_DIRECTORY ${dos_root})
  file(CREATE_LINK ${PROJECT_SOURCE_DIR}/src/dos ${dos_root}/dos SYMBOLIC)
  quenda_dos_given_roots(platform_roots quenda_platform quenda_text)
  quenda_dos_given_roots(driver_roots quenda_driver)
  quenda_dos_include_flags(roots_dos ${dos_root} ${platform_roots})
  quenda_dos_include_flags(roots_dos_startup ${dos_root} ${platform_roots} ${driver_roots})
  foreach(folder config driver loader hardware player screen text)
    quenda_dos_roots(quenda_${folder} roots_${folder})
  endforeach()

  # The roots must refuse what the layers refuse: a header of a layer above (or of the DOS
  # layer) is a missing header for each folder, while a header of a layer below is found.
  # FOLDER|HEADER IT MUST NOT SEE
  set(refused config|hardware/register_access.h hardware|loader/song.h loader|player/player_state.h
      player|screen/status_screen.h screen|driver/run_sequence.h driver|dos/system_call.h
      dos|driver/run_sequence.h text|platform/console.h)
  set(probe ${CMAKE_BINARY_DIR}/dos-include-probe.cpp)
  foreach(entry ${refused} player|loader/song.h)
    string(REPLACE "|" ";" pair ${entry})
    list(GET pair 0 folder)
    list(GET pair 1 header)
    file(WRITE ${probe} "#include \"${header}\"\n")
    execute_process(COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C
                            ${QUENDA_DOS_CXX} ${dos_flags} ${roots_${folder}} -fsyntax-only ${probe}
                    RESULT_VARIABLE probe_result OUTPUT_QUIET ERROR_VARIABLE probe_errors)
    if(entry IN_LIST refused)
      if(probe_result EQUAL 0 OR NOT probe_errors MATCHES "No such file|file not found")
        message(FATAL_ERROR "the DOS build lets src/${folder} include ${header}: its include roots are wrong")
      endif()
    elseif(NOT probe_result EQUAL 0)
      message(FATAL_ERROR "the DOS build's include roots hide ${header} from src/${folder}:\n${probe_errors}")
    endif()
  endforeach()

  # The same program sources as the Linux build, the text core (the same code on both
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
  # The DOS versions of platform headers: a new one hides the interface's header from objects
  # whose dependency files still name that one, so every object depends on the set.
  file(GLOB dos_platform_headers CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/dos/include/platform/*.h)
  set(dos_script ${PROJECT_SOURCE_DIR}/cmake/dos_com.ld)
  # Compiled for speed (-O2), the rest for size (-Os): the console's printers and the voice
  # writes, where the tick spends most; elsewhere -O2 made the tick no faster and the image
  # larger (it must leave a DOS machine with 40 KB free able to load it).
  set(dos_speed_sources dos/console_printf.cpp player/voice_programming.cpp)
  set(opcode_check ${PROJECT_SOURCE_DIR}/scripts/check-386-code.sh)

  # One image: TARGET, its folder, NAME (the .COM's), SOURCES, FLAGS (further compiler flags).
  # The linked code is checked for instructions a 386 lacks before the .COM is written. A source
  # of the tests (tests/dos) sees what the start-up sees and its own folder.
  function(quenda_dos_image target dir)
    cmake_parse_arguments(image "" "NAME" "SOURCES;FLAGS" ${ARGN})
    file(MAKE_DIRECTORY ${dir})
    set(objects)
    foreach(source ${image_SOURCES})
      file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR}/src ${source})
      get_filename_component(folder ${relative} DIRECTORY)
      set(roots ${roots_${folder}})
      if(relative STREQUAL "dos/startup.cpp")
        set(roots ${roots_dos_startup})
      elseif(relative MATCHES "^\\.\\./tests/dos/")
        set(roots ${roots_dos_startup} -I${PROJECT_SOURCE_DIR}/tests/dos)
        string(REPLACE "../tests/" "tests_" relative ${relative})
      endif()
      string(REPLACE "/" "_" object ${relative})
      set(object ${dir}/${object}.o)
      set(speed)
      if(relative IN_LIST dos_speed_sources)
        set(speed -O2)
      endif()
      add_custom_command(OUTPUT ${object}
        COMMAND ${QUENDA_DOS_CXX} ${dos_flags} ${speed} ${image_FLAGS} ${roots} -MD -MF ${object}.d -c ${source} -o ${object}
        DEPFILE ${object}.d
        DEPENDS ${source} ${dos_platform_headers}
        COMMENT "DOS (${target}): compiling ${relative}"
        VERBATIM)
      list(APPEND objects ${object})
    endforeach()
    add_custom_command(OUTPUT ${dir}/${image_NAME} ${dir}/quenda-dos.map
      COMMAND ${QUENDA_DOS_LD} -m elf_i386 --no-warn-rwx-segments -T ${dos_script}
              -Map ${dir}/quenda-dos.map -o ${dir}/quenda-dos.elf ${objects}
      COMMAND bash ${opcode_check} --objdump ${QUENDA_DOS_OBJDUMP} ${dir}/quenda-dos.elf
      COMMAND ${QUENDA_DOS_OBJCOPY} -O binary ${dir}/quenda-dos.elf ${dir}/${image_NAME}
      DEPENDS ${objects} ${dos_script} ${opcode_check}
      COMMENT "DOS (${target}): linking ${image_NAME}, checking its code for instructions a 386 lacks"
      VERBATIM)
    add_custom_target(${target} ALL DEPENDS ${dir}/${image_NAME})
  endfunction()

  # QUENDA.COM, and a checking build of it that stops at any far access outside its block
  # (DOSBox and the emulator do not enforce the 64 KB limits; the linker script asserts the
  # image's end).
  quenda_dos_image(quenda-dos ${CMAKE_BINARY_DIR}/dos NAME QUENDA.COM SOURCES ${dos_sources})
  quenda_dos_image(quenda-dos-checked ${CMAKE_BINARY_DIR}/dos-checked NAME QUENDA.COM SOURCES ${dos_sources}
                   FLAGS -DQUENDA_DOS_CHECKED)

  # The console's cases (tests/dos) printed by the DOS layer and the text core alone, and by the
  # emulated PC's console, for tests/scripts/dos_console.sh to compare cell for cell.
  file(GLOB dos_layer_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/text/*.cpp ${PROJECT_SOURCE_DIR}/src/dos/*.cpp)
  quenda_dos_image(quenda-dos-console-cases ${CMAKE_BINARY_DIR}/dos-console-cases NAME CASES.COM
                   SOURCES ${dos_layer_sources} ${PROJECT_SOURCE_DIR}/tests/dos/console_cases.cpp
                           ${PROJECT_SOURCE_DIR}/tests/dos/console_cases_dos.cpp)
  add_executable(quenda-console-cases ${PROJECT_SOURCE_DIR}/tests/dos/console_cases.cpp
                                      ${PROJECT_SOURCE_DIR}/tests/dos/console_cases_linux.cpp)
  target_link_libraries(quenda-console-cases PRIVATE quenda_pc quenda_warnings)
  set(QUENDA_DOS_IMAGE ${CMAKE_BINARY_DIR}/dos/QUENDA.COM)
endif()
