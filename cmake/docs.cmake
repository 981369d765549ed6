# The manual's pictures and tables (docs/manual/ and the volts table of docs/manual.md),
# made again from the native build by scripts/manual-pictures.sh:
#   cmake --build --preset native-release --target docs
# and the tests that keep the committed ones equal to what the script makes and the
# controls table equal to what the editor does.
if(CMAKE_CROSSCOMPILING OR FUZZING)
  return()
endif()

find_program(BASH_PROGRAM bash REQUIRED)
add_custom_target(docs
  COMMAND ${BASH_PROGRAM} ${PROJECT_SOURCE_DIR}/scripts/manual-pictures.sh $<TARGET_FILE_DIR:modhost>
  WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
  COMMENT "Making the manual's pictures in docs/manual/"
  USES_TERMINAL VERBATIM)
add_dependencies(docs modhost Velmora Module)

if(BUILD_TESTING)
  find_program(GNUPLOT_PROGRAM gnuplot REQUIRED)
  add_test(NAME manual_pictures
    COMMAND ${BASH_PROGRAM} ${PROJECT_SOURCE_DIR}/tests/docs/manual_pictures_test.sh ${PROJECT_SOURCE_DIR}
            $<TARGET_FILE_DIR:modhost> ${CMAKE_CURRENT_BINARY_DIR}/manual_pictures)
  add_test(NAME manual_controls
    COMMAND ${BASH_PROGRAM} ${PROJECT_SOURCE_DIR}/tests/docs/manual_gestures_test.sh $<TARGET_FILE:modhost>
            $<TARGET_FILE:Velmora> ${PROJECT_SOURCE_DIR}/docs/manual.md
            ${PROJECT_SOURCE_DIR}/docs/manual/data/gestures-start.txt)
endif()
