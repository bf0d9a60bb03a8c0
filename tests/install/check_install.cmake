# Installs the build as a user does, into ~/.local of a fresh home, and uses it so:
# the C++ example through find_package(graspsim) and through pkg-config, the
# installed batch tool, and the Python package imported by the interpreter with
# nothing set (it looks in the user's site folder below ~/.local by itself).
#   cmake -DBUILD=... -DSOURCE=... -DWORK=... [-DPYTHON=...] -P check_install.cmake
set(ENV{HOME} ${WORK}/home)
set(P $ENV{HOME}/.local)
unset(ENV{PYTHONUSERBASE})
unset(ENV{PYTHONPATH})
unset(ENV{PYTHONNOUSERSITE})
file(REMOVE_RECURSE ${WORK})

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${ARGN}\nstatus ${rc}\n${out}\n${err}")
  endif()
  set(out "${out}" PARENT_SCOPE)
endfunction()

run(${CMAKE_COMMAND} --install ${BUILD} --prefix ${P})

# Nothing outside the prefix.
file(STRINGS ${BUILD}/install_manifest.txt installed)
list(LENGTH installed count)
if(count LESS 20)
  message(FATAL_ERROR "only ${count} files installed")
endif()
foreach(f IN LISTS installed)
  string(FIND "${f}" "${P}/" at)
  if(NOT at EQUAL 0)
    message(FATAL_ERROR "installed outside the prefix: ${f}")
  endif()
endforeach()

# find_package(graspsim), the way examples/cpp does it.
run(${CMAKE_COMMAND} -S ${SOURCE}/examples/cpp -B ${WORK}/example -DCMAKE_PREFIX_PATH=${P}
    -DCMAKE_BUILD_TYPE=Release)
run(${CMAKE_COMMAND} --build ${WORK}/example)
run(${WORK}/example/grasp_one 1)
if(NOT out MATCHES "^work W1  hand 3  contacts 6\n")
  message(FATAL_ERROR "grasp_one 1 printed:\n${out}")
endif()

run(${WORK}/example/engine)
if(NOT out MATCHES "^sphere: contacts 6  force closure yes  epsilon [0-9.]+\ncuboid x -10: contacts ")
  message(FATAL_ERROR "engine printed:\n${out}")
endif()

# pkg-config, with a plain compiler line.
set(ENV{PKG_CONFIG_PATH} ${P}/lib/pkgconfig)
run(pkg-config --cflags --libs graspsim)
separate_arguments(flags UNIX_COMMAND "${out}")
run(c++ -std=c++17 ${SOURCE}/examples/cpp/grasp_one.cpp ${flags} -o ${WORK}/grasp_one_pc)
run(${WORK}/grasp_one_pc 4)
if(NOT out MATCHES "^work W4  hand 3  contacts 6\n")
  message(FATAL_ERROR "grasp_one 4 (pkg-config build) printed:\n${out}")
endif()

run(${P}/bin/graspsim-batch --keys W2Assssss --json --quiet)
if(NOT out MATCHES "\"cntCONTACT\": 6")
  message(FATAL_ERROR "installed graspsim-batch printed:\n${out}")
endif()

if(PYTHON)
  # (a file: a semicolon in an argument would split it into a CMake list)
  file(WRITE ${WORK}/use_module.py
       "import graspsim\n"
       "assert graspsim.__file__.startswith('${P}/'), graspsim.__file__\n"
       "print(graspsim.replay('W1Assssss').cntCONTACT)\n")
  run(${PYTHON} ${WORK}/use_module.py)
  if(NOT out STREQUAL "6\n")
    message(FATAL_ERROR "the installed Python package printed:\n${out}")
  endif()
endif()
