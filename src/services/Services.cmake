# SOAP bindings: each src/services/<Unit>/<Unit>.soap description is turned into C++ by
# codegen/soapgen (Python 3 from Debian) into the build folder; nothing generated is committed.
find_program(VEN124_PYTHON3 python3 PATHS /usr/bin NO_DEFAULT_PATH REQUIRED)
set(SOAPGEN ${CMAKE_SOURCE_DIR}/codegen/soapgen/soapgen.py)
file(GLOB SOAPGEN_PARTS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/codegen/soapgen/*.py)
list(FILTER SOAPGEN_PARTS EXCLUDE REGEX "/test_[^/]*\\.py$")
set(SOAP_OUT ${CMAKE_BINARY_DIR}/services)
set(SOAP_UNITS ${CMAKE_SOURCE_DIR}/src/services/Units.txt)
file(GLOB SOAP_DESCRIPTIONS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/services/*/*.soap)
set(SOAP_GENERATED)
set(SOAP_HEADERS)
set(SOAP_INCLUDED)
foreach(desc IN LISTS SOAP_DESCRIPTIONS)
  # The list of files depends on the description's size (types are split across sources).
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${desc} ${SOAPGEN_PARTS})
  execute_process(COMMAND ${VEN124_PYTHON3} ${SOAPGEN} --list ${desc}
    OUTPUT_VARIABLE outs ERROR_VARIABLE err RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${err}")
  endif()
  execute_process(COMMAND ${VEN124_PYTHON3} ${SOAPGEN} --deps ${desc}
    OUTPUT_VARIABLE deps RESULT_VARIABLE rc)
  string(STRIP "${deps}" deps)
  string(REPLACE "\n" ";" deps "${deps}")
  list(APPEND SOAP_INCLUDED ${deps})
  string(STRIP "${outs}" outs)
  string(REPLACE "\n" ";" outs "${outs}")
  list(TRANSFORM outs PREPEND ${SOAP_OUT}/)
  add_custom_command(OUTPUT ${outs}
    COMMAND ${VEN124_PYTHON3} ${SOAPGEN} --out ${SOAP_OUT} ${desc}
    DEPENDS ${desc} ${deps} ${SOAPGEN_PARTS} COMMENT "Generating SOAP binding from ${desc}" VERBATIM)
  list(APPEND SOAP_GENERATED ${outs})
  list(FILTER outs INCLUDE REGEX "\\.h$")
  list(APPEND SOAP_HEADERS ${outs})
endforeach()
# A file shared by several descriptions is listed once: ninja refuses a file named twice there.
list(REMOVE_DUPLICATES SOAP_INCLUDED)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${SOAP_UNITS} ${SOAP_INCLUDED})
add_custom_command(OUTPUT ${SOAP_OUT}/ServiceUnits.cpp
  COMMAND ${VEN124_PYTHON3} ${SOAPGEN} --out ${SOAP_OUT} --units ${SOAP_UNITS}
  DEPENDS ${SOAP_UNITS} ${SOAPGEN_PARTS} ${SOAP_HEADERS} COMMENT "Generating SOAP unit list" VERBATIM)
list(APPEND SOAP_GENERATED ${SOAP_OUT}/ServiceUnits.cpp)
set_source_files_properties(${SOAP_GENERATED} PROPERTIES SKIP_AUTOGEN ON)
target_sources(ven124core PRIVATE ${SOAP_GENERATED})
# Only the code that uses the generated headers sees their folder: adding it to every target's
# flags would recompile the whole project.
file(GLOB SOAP_CLIENTS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/soap/*.cpp)
set_source_files_properties(${SOAP_CLIENTS} PROPERTIES INCLUDE_DIRECTORIES ${SOAP_OUT})
# The generator's own tests (Python's unittest).
add_test(NAME soapgen_tst_generator COMMAND ${VEN124_PYTHON3} -B -m unittest test_soapgen
  WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}/codegen/soapgen)
