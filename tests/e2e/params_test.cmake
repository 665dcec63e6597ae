# zc-host render --param: parameters by name or display name, options by label or number, in
# any letter case; anything else refused with the valid choices listed.

include(${CMAKE_CURRENT_LIST_DIR}/HostTest.cmake)

file(REMOVE_RECURSE "${WORK}")

# Each accepted spelling and the setting the host reports for it.
set(accepted
  "Material=Corvas|Material = Corvas \\(9\\)"
  "material=CORVAS|Material = Corvas \\(9\\)"
  "Material=9|Material = Corvas \\(9\\)"
  "Render Scale=50%|Render_Scale = 50% \\(3\\)"
  "Render_Scale=3|Render_Scale = 50% \\(3\\)"
  "Mask Source=Alpha (ZemAlpha)|Mask_Source = Alpha \\(ZemAlpha\\) \\(0\\)"
  "Motion Boost=1|Motion_Boost = 1"
  "Motion_Boost=0.25|Motion_Boost = 0.25"
  " intensity = 2 |Intensity = 2")
set(arguments)
set(report "^rendered [^\n]*\n")
foreach(case ${accepted})
  string(REPLACE "|" ";" case "${case}")
  list(GET case 0 assignment)
  list(GET case 1 line)
  list(APPEND arguments --param "${assignment}")
  string(APPEND report "parameter ${line}\n")
endforeach()
run_host(render --frames 1 --size 32x18 ${arguments} --out ${WORK}/accepted ${PLUGIN})
expect_status(0 "every spelling")
expect_match("${out}" "${report}" "every spelling, reported in order")

# A label and its number set the same value, and it reaches the plugin: the luma key changes
# the picture.
foreach(case default "label;--param;Mask Source=Luma Key" "number;--param;Mask_Source=1")
  list(POP_FRONT case name)
  run_host(render --frames 1 --size 64x36 ${case} --raw --out ${WORK}/${name} ${PLUGIN})
  expect_status(0 "render with ${name}")
endforeach()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${WORK}/label/frame_0000.rgba
  ${WORK}/number/frame_0000.rgba RESULT_VARIABLE differs)
if(differs)
  message(SEND_ERROR "\"Mask Source=Luma Key\" and Mask_Source=1 render differently")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${WORK}/label/frame_0000.rgba
  ${WORK}/default/frame_0000.rgba RESULT_VARIABLE differs)
if(NOT differs)
  message(SEND_ERROR "\"Mask Source=Luma Key\" renders as the default does")
endif()

set(out_dir --out ${WORK}/refused)
expect_refusal(1 "no parameter 'Materal'; its parameters are: Intensity, Reach, .*, Render_Scale \\(Render Scale\\)"
  render --param Materal=Corvas ${out_dir} ${PLUGIN})
expect_refusal(1 "Material has no option 'Corvass'; its options are: \"None\", \"Auto\", .*, \"Digital\" \\(or their numbers 0 to 11\\)"
  render --param Material=Corvass ${out_dir} ${PLUGIN})
expect_refusal(1 "Material has no option '12'" render --param Material=12 ${out_dir} ${PLUGIN})
expect_refusal(1 "Intensity takes a number from 0 to 4, not '9'"
  render --param Intensity=9 ${out_dir} ${PLUGIN})
expect_refusal(1 "Motion_Boost takes a number from 0 to 1, not 'lots'"
  render --param "Motion Boost=lots" ${out_dir} ${PLUGIN})
