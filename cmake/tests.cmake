# Tests of the installable library beyond the per-folder test programs: the Python binding over
# the built shared library, and an install into a temporary prefix that builds and runs the
# examples of docs/embedding.md against it.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
add_test(NAME python_binding
  COMMAND ${Python3_EXECUTABLE} -m unittest -v test_pagivo
  WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}/bindings/python)
set_tests_properties(python_binding PROPERTIES
  ENVIRONMENT "PAGIVO_LIBRARY=$<TARGET_FILE:pagivo_shared>;PYTHONDONTWRITEBYTECODE=1")
add_test(NAME install_and_embed
  COMMAND bash ${CMAKE_SOURCE_DIR}/tests/install/run.sh ${CMAKE_BINARY_DIR} ${CMAKE_SOURCE_DIR})
