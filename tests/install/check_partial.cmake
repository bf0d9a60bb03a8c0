# cmake --install on a build that made nothing yet: it stops before copying a
# file, and its message names what to run.
#   cmake -DSOURCE=... -DWORK=... -DGENERATOR=... -DCXX=... -P check_partial.cmake
file(REMOVE_RECURSE ${WORK})
execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE} -B ${WORK}/build -G ${GENERATOR}
                        -DCMAKE_CXX_COMPILER=${CXX} -DGRASPSIM_GUI=OFF -DGRASPSIM_PYTHON=OFF
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "configure: status ${rc}\n${out}\n${err}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --install ${WORK}/build --prefix ${WORK}/prefix
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(rc EQUAL 0)
  message(FATAL_ERROR "the install of an unbuilt tree succeeded:\n${out}")
endif()
string(REGEX REPLACE "[ \n]+" " " err "${err}")  # (CMake wraps its messages)
if(NOT err MATCHES "only partly built .*graspsim-batch.*build everything first: cmake --build ${WORK}/build")
  message(FATAL_ERROR "no word on what to do:\n${err}")
endif()
if(EXISTS ${WORK}/prefix)
  message(FATAL_ERROR "something was installed:\n${out}")
endif()
file(REMOVE_RECURSE ${WORK})
